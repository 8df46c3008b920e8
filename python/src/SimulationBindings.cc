/// @file SimulationBindings.cc
/// @brief eyet3.simulate (simulated events with their truth) and the columns of eyet3.geometry.

#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Arguments.h"
#include "Bindings.h"
#include "Simulation/EventSimulator.h"
#include "Kestrel/FdGeometry.h"
#include "LibraryLog.h"

namespace py = pybind11;

namespace eyet3::python {

namespace {

/// Events 0..n-1 of a simulated sample, made one at a time as they are asked for.
class Simulation {
 public:
  Simulation(SimOptions options, uint64_t count) : fSimulator(std::move(options)), fCount(count) {}

  std::unique_ptr<TEyeEvent> Next() {
    // The position stays at the end, so each further call raises StopIteration again.
    if (fNext >= fCount) throw py::stop_iteration();
    auto event = std::make_unique<TEyeEvent>();
    {
      // The interpreter lock is let go before fMutex is taken, and taken back only after fMutex is
      // free. In the other order a thread waiting for fMutex would hold the interpreter lock that
      // its owner needs to finish.
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(fMutex);  // one simulator, possibly iterated from several threads
      fSimulator.Generate(fNext, *event);
    }
    ++fNext;
    EmitLibraryLines();
    return event;
  }
  // Serves as len(), which shrinks during iteration: of 10 events, 7 remain after 3 were made.
  uint64_t Remaining() const { return fCount - fNext; }
  const SimOptions& Options() const { return fSimulator.GetOptions(); }

 private:
  EventSimulator fSimulator;
  uint64_t fCount;
  uint64_t fNext = 0;
  std::mutex fMutex;
};

// None gives an empty mix. Text goes through the simulator's own parser, while a dict is copied in
// its order with only the types of kinds and weights checked; the result reaches CheckOptions with
// the other options.
SimMix ToMix(const py::object& mix) {
  SimMix out;
  if (mix.is_none()) return out;
  if (py::isinstance<py::str>(mix)) {
    std::string error;
    if (!EventSimulator::ParseMix(mix.cast<std::string>(), out, error)) throw py::value_error("mix: " + error);
    return out;
  }
  if (!py::isinstance<py::dict>(mix)) {
    throw py::type_error("mix: expected {kind: weight}, 'kind=weight,...' or None");
  }
  for (auto item : mix.cast<py::dict>()) {
    if (!py::isinstance<py::str>(item.first)) throw py::type_error("mix: kinds are names, e.g. 'shower'");
    if (!py::isinstance<py::float_>(item.second) && !py::isinstance<py::int_>(item.second)) {
      throw py::type_error("mix: the weight of " + item.first.cast<std::string>() + " is not a number");
    }
    out.emplace_back(item.first.cast<std::string>(), item.second.cast<double>());
  }
  return out;
}

std::unique_ptr<Simulation> Simulate(const py::object& n, const py::object& seed, const py::object& mix,
                                     const py::object& resolution, const py::object& eye, const py::object& run) {
  const auto count = static_cast<uint64_t>(IntegerArgument(n, 0, INT64_MAX, "n"));
  SimOptions options;
  // The seed's whole 64-bit range is valid.
  if (PyBool_Check(seed.ptr()) || !PyIndex_Check(seed.ptr())) throw py::type_error("seed: expected an integer");
  py::int_ seedValue = py::reinterpret_steal<py::int_>(PyNumber_Index(seed.ptr()));
  // The value returned on failure, 2**64 - 1, is also a valid seed, so only PyErr_Occurred tells
  // the two apart. For -1 or 2**64 Python's OverflowError is cleared and replaced by a ValueError
  // that names the argument.
  options.seed = PyLong_AsUnsignedLongLong(seedValue.ptr());
  if (PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error("seed: expected 0 to 2**64 - 1");
  }
  options.mix = ToMix(mix);
  options.resolution = static_cast<unsigned>(IntegerArgument(resolution, 0, 2, "resolution"));
  options.eye = static_cast<unsigned>(IntegerArgument(eye, 1, 5, "eye"));
  options.run = static_cast<uint32_t>(IntegerArgument(run, 0, UINT32_MAX, "run"));
  std::string error;
  // Runs last because it judges the options together, after each was converted on its own.
  if (!EventSimulator::CheckOptions(options, error)) throw py::value_error(error);
  // Held by pointer because the mutex inside makes a Simulation neither copyable nor movable.
  return std::make_unique<Simulation>(std::move(options), count);
}

// Builds one row per pixel of the eye, as parallel arrays that share the index i.
py::dict GeometryColumns(const py::object& eyeValue) {
  const auto eye = static_cast<unsigned>(IntegerArgument(eyeValue, 1, 5, "eye"));
  const unsigned mirrors = Kestrel::CameraGrid::MirrorsOfEye(eye);
  // The loops below fill exactly this many rows only while kNColumns times kNRows equals kNPixels.
  const std::size_t n = mirrors * Kestrel::CameraGrid::kNPixels;
  py::array_t<uint32_t> eyes(n), mirror(n), telescope(n), col(n), row(n);
  py::array_t<double> azimuth(n), elevation(n);
  std::size_t i = 0;
  for (unsigned m = 1; m <= mirrors; ++m) {
    const Kestrel::FdGeometry& geometry = Kestrel::FdGeometry::GetInstance(eye, m);
    for (unsigned c = 1; c <= Kestrel::CameraGrid::kNColumns; ++c) {
      // Rows vary fastest, then columns, then mirrors: pixel (m, c, r) lands at (m-1)*kNPixels +
      // (c-1)*kNRows + (r-1). i is stepped here and never reset, so it runs on across columns and
      // mirrors.
      for (unsigned r = 1; r <= Kestrel::CameraGrid::kNRows; ++r, ++i) {
        eyes.mutable_at(i) = eye;
        mirror.mutable_at(i) = m;
        // Numbers telescopes through all eyes in blocks of six: eye 1 mirror 1 gives 1, eye 2
        // mirror 3 gives 9, eye 5 mirror 1 gives 25.
        telescope.mutable_at(i) = 6 * (eye - 1) + m;
        col.mutable_at(i) = c;
        row.mutable_at(i) = r;
        azimuth.mutable_at(i) = geometry.GetPixelAzimuth(c, r);
        elevation.mutable_at(i) = geometry.GetPixelElevation(c, r);
      }
    }
  }
  py::dict out;
  out["eye"] = eyes;
  out["mirror"] = mirror;
  out["telescope"] = telescope;
  out["col"] = col;
  out["row"] = row;
  out["azimuth"] = azimuth;
  out["elevation"] = elevation;
  return out;
}

}  // namespace

void BindSimulation(py::module_& m) {
  // __iter__ hands back the object itself, so a simulation is a single pass: a second loop goes on
  // where the first stopped.
  py::class_<Simulation>(m, "Simulation", "Simulated events, made one at a time as they are iterated.")
      .def("__iter__", [](Simulation& s) -> Simulation& { return s; })
      .def("__next__", &Simulation::Next)
      .def("__len__", &Simulation::Remaining)
      .def_property_readonly(
          "mix", [](const Simulation& s) { return EventSimulator::FormatMix(s.Options().mix); },
          "The mix in use, as 'kind=weight,...'.");

  // Simulate takes plain Python objects, so its own checks word the errors instead of pybind11's
  // overload message. Everything after n must be given by keyword.
  m.def("simulate", &Simulate, py::arg("n"), py::kw_only(), py::arg("seed") = 1, py::arg("mix") = py::none(),
        py::arg("resolution") = 0, py::arg("eye") = 1, py::arg("run") = 1,
        R"doc(simulate(n, *, seed=1, mix=None, resolution=0, eye=1, run=1)

Iterates n simulated events with their truth: the events `t3 simulate -n N --seed S ...` writes.

mix: {kind: weight} or "kind=weight,..." over the kinds shower, close_shower, horizontal_shower,
muon, noise, large, empty (None: the default mix). resolution: 0 (100 ns bins), 1 (50 ns), 2 (25 ns).
eye: 1 to 5. Event i is event number i + 1 and depends only on the options and i.
)doc");
  m.def("kinds", &EventSimulator::Kinds, "kinds()\n\nThe kinds of event the simulator makes.");
  m.def("_geometry_columns", &GeometryColumns, py::arg("eye"));
}

}  // namespace eyet3::python
