#pragma once
/// @file Arguments.h
/// @brief What Python hands in, checked: integer arrays and numbers in the range their field holds, dicts, tuples.

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace eyet3::python {

/// The values of a one-dimensional array of integers (any sequence numpy turns into one) in [low, high];
/// TypeError for anything but integers, ValueError for another shape or a value outside.
std::vector<int64_t> IntegerValues(pybind11::handle values, int64_t low, int64_t high, const std::string& what);

/// The same for an array of exactly `rows` x `cols` integers, in row order.
std::vector<int64_t> IntegerTable(pybind11::handle values, std::size_t rows, std::size_t cols, int64_t low,
                                  int64_t high, const std::string& what);

/// One integer in [low, high]; TypeError for anything but an integer (bool included), ValueError outside.
int64_t IntegerArgument(pybind11::handle value, int64_t low, int64_t high, const std::string& what);

/// The object as a dict; TypeError naming the part otherwise.
pybind11::dict Dict(pybind11::handle value, const std::string& what);

/// The object as a sequence of n items; TypeError or ValueError naming the part otherwise.
pybind11::sequence Items(pybind11::handle value, std::size_t n, const std::string& what);

/// A real number; TypeError naming it otherwise.
double Real(pybind11::handle value, const std::string& what);

/// A one-dimensional numpy array holding a copy of `n` values.
template <class T>
pybind11::array_t<T> CopyToArray(const T* values, std::size_t n) {
  pybind11::array_t<T> out(static_cast<pybind11::ssize_t>(n));
  if (n > 0) std::copy(values, values + n, out.mutable_data());
  return out;
}

}  // namespace eyet3::python
