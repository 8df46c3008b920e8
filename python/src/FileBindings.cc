/// @file FileBindings.cc
/// @brief eyet3.read and eyet3.write: event files of either form, read event by event and written canonically.

#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "Bindings.h"
#include "Run/CompressionChoice.h"
#include "EventIO/EventWriter.h"
#include "Run/FormatChoice.h"
#include "LibraryLog.h"
#include "Run/OutputFile.h"
#include "ReaderErrors.h"
#include "SignalPoll.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

/// The events of one file, handed out one at a time; damaged ones raise or warn, as chosen.
class EventFile {
 public:
  EventFile(const std::string& path, bool raise) : fReader(OpenReader(path)), fRaise(raise) {
    fReader->SetErrorHandler([this](const ReadError& damaged) { fDamaged.push_back(damaged); });
    fReader->SetInterruptCheck([this] { return fSignals.Poll(); });
  }

  std::unique_ptr<TEyeEvent> Next() {
    if (!fReader) throw py::stop_iteration();
    if (fRaise && !fDamaged.empty()) RaiseFirst();
    if (!fPending) {
      auto event = std::make_unique<TEyeEvent>();
      bool read = false;
      {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(fMutex);  // one reader, possibly iterated from several threads
        read = fReader->Next(*event);
      }
      if (read) fPending = std::move(event);
    }
    if (fReader->WasInterrupted()) {
      // The reader stops for good at an interrupt: the file is closed, the interrupt raised.
      Close();
      fSignals.RaiseIfAny();
    }
    if (fRaise && !fDamaged.empty()) RaiseFirst();  // the valid event after it stays for the next call
    while (!fDamaged.empty()) {
      const ReadError damaged = fDamaged.front();
      fDamaged.pop_front();
      WarnSkipped(damaged);
    }
    EmitLibraryLines();
    if (!fPending) throw py::stop_iteration();
    return std::move(fPending);
  }

  // A second call does nothing, as resetting a null pointer has no effect.
  void Close() { fReader.reset(); }
  // The way the Python properties reach the reader, so after Close they raise ValueError instead
  // of following a null pointer.
  const EventReader& Reader() const {
    if (!fReader) throw py::value_error("the event file is closed");
    return *fReader;
  }

 private:
  // The entry is taken off the queue before the throw, so each damaged event is raised once and
  // iteration can go on.
  [[noreturn]] void RaiseFirst() {
    const ReadError damaged = fDamaged.front();
    fDamaged.pop_front();
    RaiseEventError(damaged);
  }

  std::unique_ptr<EventReader> fReader;
  bool fRaise;
  std::mutex fMutex;
  std::deque<ReadError> fDamaged;
  std::unique_ptr<TEyeEvent> fPending;
  SignalPoll fSignals;
};

// The match is exact, case included.
bool RaiseOnDamage(const std::string& errors) {
  if (errors == "raise") return true;
  if (errors == "warn") return false;
  throw py::value_error("errors: expected 'raise' or 'warn', got '" + errors + "'");
}

/// The form `format` names ("json", "binary", None for the name's), checked against the name as the tool checks it.
EventFormat WriteFormat(const std::string& path, const py::object& format) {
  std::string named;
  if (!format.is_none()) {
    if (!py::isinstance<py::str>(format)) throw py::type_error("format: expected 'json', 'binary' or None");
    named = format.cast<std::string>();
    if (named != run::kJsonName && named != run::kBinaryName) {
      throw py::value_error("format: expected 'json' or 'binary', got '" + named + "'");
    }
  }
  EventFormat form = EventFormat::kEventStream;
  std::string error;
  if (!run::ChooseFormat(path, named, EventFormat::kEventStream, form, error)) throw py::value_error(error);
  return form;
}

/// The writer's messages with the temporary file's name replaced by the one the caller gave.
std::string Named(std::string message, const run::OutputFile& file, const std::string& path) {
  const std::string& temporary = file.WritePath();
  if (temporary == path) return message;
  for (std::size_t at = message.find(temporary); at != std::string::npos; at = message.find(temporary, at + 1)) {
    message.replace(at, temporary.size(), path);
  }
  return message;
}

/// Closes the writer and gives the file its name; ValueError when either fails (and then nothing is left).
void Finish(EventWriter& writer, run::OutputFile& file, const std::string& path) {
  bool closed = false;
  {
    py::gil_scoped_release release;
    closed = writer.Close();
  }
  std::string error;
  if (!closed) {
    file.Abandon();
    throw py::value_error(path + ": " + Named(writer.Error(), file, path));
  }
  if (!file.Commit(error)) throw py::value_error(error);
}

/// On the way out of a write that did not finish: the temporary file loses its name at once, and its descriptors
/// (the writer's and the lock's) are closed on a thread of their own: the first close after writing flushes what
/// was written, a tenth of a second per GB here, which Ctrl-C should not wait for. Nothing of it has a name then.
class AbandonedWrite {
 public:
  AbandonedWrite(std::string path, std::unique_ptr<run::OutputFile>& file, std::unique_ptr<EventWriter>& writer)
      : fPath(std::move(path)), fFile(file), fWriter(writer) {}
  ~AbandonedWrite() {
    if (!fArmed) return;
    if (fFile->WritePath() != fPath) std::remove(fFile->WritePath().c_str());  // not a device written directly
    try {
      std::thread([file = std::move(fFile), writer = std::move(fWriter)]() mutable {
        writer.reset();
        file.reset();
      }).detach();
    } catch (const std::system_error&) {
      fWriter.reset();  // no thread to be had: closed here
      fFile.reset();
    }
  }
  AbandonedWrite(const AbandonedWrite&) = delete;
  AbandonedWrite& operator=(const AbandonedWrite&) = delete;

  void Disarm() { fArmed = false; }

 private:
  std::string fPath;
  std::unique_ptr<run::OutputFile>& fFile;
  std::unique_ptr<EventWriter>& fWriter;
  bool fArmed = true;
};

/// Writes the events to a temporary file beside `path` and renames it when all are written: an exception (the
/// caller's iterator, Ctrl-C, an item that is no event) leaves nothing under the name, and an older file as it was.
uint64_t WriteEvents(const std::string& path, const py::iterable& events, const py::object& format) {
  const EventFormat form = WriteFormat(path, format);
  std::string error;
  EventCompression compression = EventCompression::kNone;
  if (!run::ChooseCompression(path, "", compression, error)) throw py::value_error(error);
  RefuseDirectory(path);
  // Removes the temporary file unless committed; outlives the writer.
  auto file = std::make_unique<run::OutputFile>(path);
  if (!file->Begin(error)) throw py::value_error(error);
  std::unique_ptr<EventWriter> writer = EventWriter::Create(file->WritePath(), form, compression, error);
  if (!writer) throw py::value_error(Named(error, *file, path));
  AbandonedWrite unfinished(path, file, writer);
  uint64_t index = 0;
  for (py::handle item : events) {
    CheckSignals();  // a native iterator (eyet3.simulate) runs no Python code that would
    if (!py::isinstance<TEyeEvent>(item)) {
      throw py::type_error("events[" + std::to_string(index) + "]: expected an eyet3.Event, got " +
                           py::str(item.get_type().attr("__name__")).cast<std::string>());
    }
    const TEyeEvent& event = item.cast<const TEyeEvent&>();
    bool written = false;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(LibraryMutex());
      written = writer->Write(event);
    }
    if (!written) {
      const std::string why = Named(writer->Error(), *file, path);
      // A refused event: the events before it are kept, whole; a failed write keeps nothing.
      if (!writer->Failed()) {
        Finish(*writer, *file, path);
        unfinished.Disarm();
      }
      throw py::value_error(path + ": index " + std::to_string(index) + ": " + why);
    }
    ++index;
  }
  Finish(*writer, *file, path);
  unfinished.Disarm();
  return index;
}

}  // namespace

void BindFiles(py::module_& m) {
  // No constructor is bound, so Python gets these objects only from read. __iter__ returns the
  // object itself: a second loop goes on where the first stopped. __exit__ returns None, so an
  // exception raised in the with block is passed on.
  py::class_<EventFile>(m, "EventFile", R"doc(
The events of one file, in order: iterate it, or use it in a with block.

Made by eyet3.read. The file's form (JSON Lines or event stream) is told by its content.
)doc")
      .def("__iter__", [](EventFile& f) -> EventFile& { return f; })
      .def("__next__", &EventFile::Next)
      .def("__enter__", [](EventFile& f) -> EventFile& { return f; })
      .def("__exit__", [](EventFile& f, const py::args&) { f.Close(); })
      .def("close", &EventFile::Close, "close()\n\nCloses the file; iteration then ends.")
      .def_property_readonly(
          "name", [](const EventFile& f) { return f.Reader().FileName(); }, "The file as named.")
      .def_property_readonly(
          "format", [](const EventFile& f) { return std::string(GetEventFormatName(f.Reader().Format())); },
          "'JSON Lines' or 'event stream'.")
      .def_property_readonly(
          "events_read", [](const EventFile& f) { return f.Reader().EventsRead(); }, "Valid events handed out so far.")
      .def_property_readonly(
          "events_skipped", [](const EventFile& f) { return f.Reader().EventsSkipped(); },
          "Damaged events (or stretches) skipped so far.")
      .def_property_readonly(
          "index", [](const EventFile& f) { return f.Reader().Index(); },
          "Position in the file of the event last handed out, from 0.")
      .def_property_readonly(
          "line",
          [](const EventFile& f) -> py::object {
            if (!f.Reader().Line()) return py::none();
            return py::int_(f.Reader().Line());
          },
          "Line (from 1) of the event last handed out in a JSON Lines file; None in an event stream.")
      .def_property_readonly(
          "byte", [](const EventFile& f) { return f.Reader().Offset(); }, "Byte offset of the event last handed out.")
      .def_property_readonly(
          "summary", [](const EventFile& f) { return f.Reader().Summary(); }, "'N events read, M skipped'.");

  m.def(
      "read",
      [](const std::string& path, const std::string& errors) {
        // Checked before the file is opened, so a wrong errors value is reported even for a path
        // that does not exist.
        const bool raise = RaiseOnDamage(errors);
        return std::make_unique<EventFile>(path, raise);
      },
      py::arg("path"), py::arg("errors") = "raise", R"doc(read(path, errors="raise")

Iterates the events of a file of either form (told by its content); "-" is standard input.

A damaged event raises eyet3.EventError (naming file, line and byte); iteration may go on after it
with the next valid event. errors="warn" skips damaged events with an eyet3.EventWarning instead, as
`t3 classify` does. A file that cannot be opened raises OSError, one that is no event file ValueError.
)doc");
  m.def("write", &WriteEvents, py::arg("path"), py::arg("events"), py::arg("format") = py::none(),
        R"doc(write(path, events, format=None)

Writes events to a file, canonically; returns the number written.

The name chooses as `t3 simulate -o` does: .jsonl JSON Lines, any other the event stream, and .gz or
.zst after it (run.jsonl.gz) compresses; format ("json" or "binary") must agree with a .jsonl or .evs
name. The file appears under its name when all events are written: an exception meanwhile (the
iterator's, Ctrl-C) leaves an older file of that name as it was. An event the files cannot hold
raises ValueError naming it (the events before it are written).
)doc");
}

}  // namespace eyet3::python
