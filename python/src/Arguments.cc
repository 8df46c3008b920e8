/*
 * Turns Python values into checked C++ ones, raising TypeError for the wrong kind of object and
 * ValueError for a wrong shape or range; messages composed here start with `what`. Arrays take two
 * steps: numpy makes an int64 array of the wanted shape, then each value is compared with the
 * bounds and copied into a vector that no longer depends on the Python object. Single numbers go
 * through the CPython number calls instead. All of it works on Python objects, so the caller must
 * hold the GIL.
 */
#include "Arguments.h"

#include <pybind11/numpy.h>

namespace py = pybind11;

namespace eyet3::python {

namespace {

std::string Range(int64_t low, int64_t high) { return std::to_string(low) + " to " + std::to_string(high); }

/// The values as a contiguous int64 array of the given dimensions (none checked when `shape` is empty).
py::array_t<int64_t> AsIntegers(py::handle values, const std::vector<py::ssize_t>& shape, const std::string& what) {
  py::array array = py::module_::import("numpy").attr("asarray")(values);
  const char kind = array.dtype().kind();
  // Boolean and float arrays are refused here, not converted, so 1.5 is never cut to 1.
  if (kind != 'i' && kind != 'u') {
    // An empty sequence has no integers to look at: numpy makes it float64, and it is still a valid empty array.
    if (!(array.size() == 0 && array.ndim() == 1)) {
      throw py::type_error(what + ": expected integers, got an array of " + py::str(array.dtype()).cast<std::string>());
    }
  }
  // Must come before the loop below, which reads one extent per entry of `shape`. An empty list
  // passed as a table gets this far but has one dimension, so it is refused here.
  if (static_cast<std::size_t>(array.ndim()) != shape.size()) {
    throw py::value_error(what + ": expected " + std::to_string(shape.size()) + " dimension(s), got " +
                          std::to_string(array.ndim()));
  }
  for (std::size_t d = 0; d < shape.size(); ++d) {
    // A negative entry accepts any extent.
    if (shape[d] >= 0 && array.shape(static_cast<py::ssize_t>(d)) != shape[d]) {
      throw py::value_error(what + ": expected shape (" + std::to_string(shape[0]) +
                            (shape.size() > 1 ? ", " + std::to_string(shape[1]) : std::string()) + ")");
    }
  }
  // uint64 values above int64's range would wrap: check them before the conversion.
  if (kind == 'u' && array.itemsize() == 8 && array.size() > 0) {
    const uint64_t top = array.attr("max")().cast<uint64_t>();
    if (top > static_cast<uint64_t>(INT64_MAX))
      throw py::value_error(what + ": value " + std::to_string(top) + " too large");
  }
  // A transposed table can keep its column order through astype; c_style lays it out by rows,
  // which Checked relies on when it walks the data linearly.
  return py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(array.attr("astype")("int64"));
}

// Both bounds are allowed values. The position reported counts in row order from 0: in a table of
// 3 columns, row 1, column 2 is position 5.
std::vector<int64_t> Checked(const py::array_t<int64_t>& array, int64_t low, int64_t high, const std::string& what) {
  const int64_t* data = array.data();
  const std::size_t n = static_cast<std::size_t>(array.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] < low || data[i] > high) {
      throw py::value_error(what + ": value " + std::to_string(data[i]) + " at position " + std::to_string(i) +
                            " is outside " + Range(low, high));
    }
  }
  return std::vector<int64_t>(data, data + n);
}

}  // namespace

std::vector<int64_t> IntegerValues(py::handle values, int64_t low, int64_t high, const std::string& what) {
  return Checked(AsIntegers(values, {-1}, what), low, high, what);
}

std::vector<int64_t> IntegerTable(py::handle values, std::size_t rows, std::size_t cols, int64_t low, int64_t high,
                                  const std::string& what) {
  return Checked(AsIntegers(values, {static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)}, what), low, high,
                 what);
}

int64_t IntegerArgument(py::handle value, int64_t low, int64_t high, const std::string& what) {
  // Python's bool is a kind of int and would pass the index test, so it is refused by name. Floats
  // have no __index__ and fail the second test.
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
    throw py::type_error(what + ": expected an integer, got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  // PyNumber_Index returns a new reference, hence the steal; null means __index__ raised, and that
  // Python error is passed on.
  py::int_ number = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // For 2**70 the call returns -1 and sets `overflow`; without the flag, that -1 would pass any
  // range that includes it.
  if (overflow != 0 || v < low || v > high) {
    throw py::value_error(what + ": " + py::str(number).cast<std::string>() + " is outside " + Range(low, high));
  }
  return v;
}

py::dict Dict(py::handle value, const std::string& what) {
  if (!py::isinstance<py::dict>(value)) {
    throw py::type_error(what + ": expected a dict, got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  // Refers to the caller's own dict, not a copy.
  return py::reinterpret_borrow<py::dict>(value);
}

py::sequence Items(py::handle value, std::size_t n, const std::string& what) {
  // A string is a sequence too: "ab" would otherwise pass as two items. Lists are accepted, and
  // the items themselves are not checked.
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value)) {
    throw py::type_error(what + ": expected a tuple of " + std::to_string(n) + ", got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  py::sequence items = py::reinterpret_borrow<py::sequence>(value);
  if (py::len(items) != n) throw py::value_error(what + ": expected " + std::to_string(n) + " values");
  return items;
}

double Real(py::handle value, const std::string& what) {
  if (PyBool_Check(value.ptr()) || !(PyFloat_Check(value.ptr()) || PyIndex_Check(value.ptr()))) {
    throw py::type_error(what + ": expected a number, got " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>());
  }
  // Integers are converted here; one too large for a double raises Python's OverflowError. NaN and
  // infinities pass through.
  return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

}  // namespace eyet3::python
