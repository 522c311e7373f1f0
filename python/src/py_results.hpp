// plumex.Results from Python: a job's results as one value (plumex/results.hpp),
// made by plumex.evaluate, plumex.read_results and plumex.read_results_file,
// written by Results.write, its values as read-only numpy views of the value's
// own storage, and as an xarray.Dataset laid out as the results file.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "plumex/results.hpp"

namespace plumex::python {

namespace py = pybind11;

/// Adds ResultsError, Results, Quantity and the functions that make and read
/// results to the module (after the job's bindings: ResultsError derives from
/// InputError).
void bindResults(py::module_& m);

/// `values` with `shape` as a read-only float64 array that uses their storage
/// and keeps `owner` (the Python object holding them) alive.
py::array readOnlyView(const std::vector<double>& values, std::vector<py::ssize_t> shape, py::handle owner);

/// The results held by the Python object `results` as an xarray.Dataset with
/// the names, dimensions, attributes and decoding that xarray.open_dataset
/// gives the results file of the same results. ImportError naming the package
/// when xarray is not installed.
py::object resultsDataset(py::handle results);

/// A job's results for Job.evaluate: resultsDataset's Dataset when xarray can
/// be imported, with `dischargeUnit` (when not empty) as the units of each
/// NAME_discharge; else a dict of the same variables as numpy arrays, with
/// "dims", "units" (by variable name) and "attrs" (the Dataset's attributes).
py::object labelledResults(py::handle results, const std::string& dischargeUnit);

}  // namespace plumex::python
