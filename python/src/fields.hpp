// The values of a job as Python attributes: one table row per value of the
// input file, named as in ProblemData, and the conversions between Python
// objects and those values.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plumex/plumex.hpp"

namespace plumex::python {

namespace py = pybind11;

/// Any array-like of numbers, converted to contiguous doubles if it is not already.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

/// One value of ProblemData: a number, a count, a list or the title.
using Member = std::variant<double ProblemData::*, std::int32_t ProblemData::*, std::vector<double> ProblemData::*,
                            std::string ProblemData::*>;

struct Field {
  const char* name;
  Member member;
  const char* doc;
};

/// Every value of the input file, in file order.
std::span<const Field> fields();

/// The row named `name`, or nullptr.
const Field* findField(std::string_view name);

/// The value as a Python object: float, int, str, or a read-only float64 array
/// (a copy: assign a whole list to change one).
py::object getField(const ProblemData& values, const Field& field);

/// Sets the value from a Python object. TypeError or ValueError naming the
/// field for a value that does not fit it: ValueError "V = nan is not a finite
/// number", "HTIME[1] = inf is not a finite number" (counted from 0) for a
/// value that is not finite.
void setField(ProblemData& values, const Field& field, py::handle value);

/// The job's wells as an (n, 3) array of x, y, z, and setting them with NOBS
/// (ValueError "wells[1].y = nan is not a finite number").
py::array_t<double> getWells(const ProblemData& values);
void setWells(ProblemData& values, py::handle wells);

/// `value` as contiguous doubles of `ndim` dimensions; ValueError naming
/// `what` otherwise.
DoubleArray toDoubles(py::handle value, int ndim, const char* what);

}  // namespace plumex::python
