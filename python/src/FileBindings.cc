/// @file FileBindings.cc
/// @brief eyet3.read and eyet3.write: event files of either form, read event by event and written canonically.

#include <deque>
#include <memory>
#include <string>

#include "Bindings.h"
#include "EventWriter.h"
#include "ReaderErrors.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

/// The events of one file, handed out one at a time; damaged ones raise or warn, as chosen.
class EventFile {
 public:
  // OpenReader throws when the file cannot be opened, so fReader is null only after Close.
  EventFile(const std::string& path, bool raise) : fReader(OpenReader(path)), fRaise(raise) {
    // The handler runs inside the reader's Next, with the interpreter lock released, so it only
    // queues a C++ copy and makes no Python object. It captures this, which stays valid because
    // the std::mutex member makes EventFile neither copyable nor movable.
    fReader->SetErrorHandler([this](const ReadError& damaged) { fDamaged.push_back(damaged); });
  }

  // Reads ahead by at most one event. With errors "raise" and a file of A, a damaged event and B,
  // the first call returns A, the second reads B into fPending but raises for the damage, and the
  // third returns B without reading. Two damaged events before B raise in two calls, one each,
  // before B comes.
  std::unique_ptr<TEyeEvent> Next() {
    // Checked first, so that after Close neither a waiting event nor queued damage is handed out.
    if (!fReader) throw py::stop_iteration();
    // Damage left from an earlier call is raised before anything more is read, which keeps the
    // errors in file order.
    if (fRaise && !fDamaged.empty()) RaiseFirst();
    // An event still waiting from a call that threw must be delivered before the reader moves on,
    // or it would be lost.
    if (!fPending) {
      auto event = std::make_unique<TEyeEvent>();
      bool read = false;
      {
        // Declared before the mutex guard, so the mutex is unlocked before the interpreter lock is
        // taken back. A thread never waits for the interpreter lock while holding fMutex, which
        // would deadlock with one that holds them the other way round.
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(fMutex);  // one reader, possibly iterated from several threads
        read = fReader->Next(*event);
      }
      // At the end of the file nothing is stored, but damage found on the way there is still
      // reported below before iteration stops.
      if (read) fPending = std::move(event);
    }
    if (fRaise && !fDamaged.empty()) RaiseFirst();  // the valid event after it stays for the next call
    while (!fDamaged.empty()) {
      // Copied and removed before the warning is issued: a Python filter that turns warnings into
      // errors makes WarnSkipped throw. The next call then goes on with the rest of the queue and
      // the event kept in fPending, and does not repeat this one.
      const ReadError damaged = fDamaged.front();
      fDamaged.pop_front();
      WarnSkipped(damaged);
    }
    if (!fPending) throw py::stop_iteration();
    // Moving out leaves fPending null, which is what makes the next call read again.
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
};

// The match is exact, case included.
bool RaiseOnDamage(const std::string& errors) {
  if (errors == "raise") return true;
  if (errors == "warn") return false;
  throw py::value_error("errors: expected 'raise' or 'warn', got '" + errors + "'");
}

// An explicit format wins over the name. The suffix test is case-sensitive, and the size check
// comes first because the unsigned subtraction would wrap for a name shorter than ".jsonl". For
// "a.jsonl" (7 characters) the comparison starts at position 1.
EventFormat WriteFormat(const std::string& path, const py::object& format) {
  if (format.is_none()) {
    const std::string suffix = ".jsonl";
    const bool json =
        path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    return json ? EventFormat::kJsonLines : EventFormat::kEventStream;
  }
  if (!py::isinstance<py::str>(format)) throw py::type_error("format: expected 'json', 'binary' or None");
  const std::string name = format.cast<std::string>();
  if (name == "json") return EventFormat::kJsonLines;
  if (name == "binary") return EventFormat::kEventStream;
  throw py::value_error("format: expected 'json' or 'binary', got '" + name + "'");
}

// Takes the events one by one, so a generator is written without holding the whole sample in
// memory. An error midway comes after the earlier events have already gone to the writer.
uint64_t WriteEvents(const std::string& path, const py::iterable& events, const py::object& format) {
  const EventFormat form = WriteFormat(path, format);
  std::string error;
  std::unique_ptr<EventWriter> writer = EventWriter::Create(path, form, error);
  if (!writer) throw py::value_error(error);
  uint64_t index = 0;
  for (py::handle item : events) {
    if (!py::isinstance<TEyeEvent>(item)) {
      throw py::type_error("events[" + std::to_string(index) + "]: expected an eyet3.Event, got " +
                           py::str(item.get_type().attr("__name__")).cast<std::string>());
    }
    // A reference, not a copy: the Python iterator holds the item until the next step, so the
    // event stays alive while the interpreter lock is released.
    const TEyeEvent& event = item.cast<const TEyeEvent&>();
    bool written = false;
    {
      py::gil_scoped_release release;
      // Setters change events under this same mutex, so another Python thread cannot alter the
      // event halfway through the write.
      std::lock_guard<std::mutex> lock(LibraryMutex());
      written = writer->Write(event);
    }
    if (!written) {
      // Copied before Close, so that the message is the one for the failed event.
      const std::string why = writer->Error();
      writer->Close();
      throw py::value_error(path + ": event " + std::to_string(index) + ": " + why);
    }
    ++index;
  }
  bool closed = false;
  {
    py::gil_scoped_release release;
    // Closing can fail too, so a count is returned only after it has succeeded.
    closed = writer->Close();
  }
  if (!closed) throw py::value_error(path + ": " + writer->Error());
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

format is "json" (JSON Lines) or "binary" (event stream); by default a name ending in .jsonl gets
JSON Lines, any other the event stream. An event the files cannot hold raises ValueError naming
it (the events before it are written).
)doc");
}

}  // namespace eyet3::python
