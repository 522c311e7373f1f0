// plumex.Results: the library's Results held by Python. A Results is a value
// that Python cannot change, so its arrays are views of its own storage (no
// copy of a grid that may hold millions of nodes), read-only so that what they
// show stays what write() writes and to_xarray() gives.
#include "py_results.hpp"

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "py_job.hpp"

namespace plumex::python {
namespace {

using OptionalText = std::optional<std::string>;
using OptionalNames = std::optional<std::vector<std::string>>;
using OptionalUnits = std::optional<py::dict>;

// Created once with the module and kept for its lifetime.
PyObject* resultsErrorType = nullptr;

// Gives the text stored in error.kind. Kind::failed breaks out of the switch to the final return,
// so it yields "failed", and so does any value that is not one of the three cases.
const char* kindName(ResultsError::Kind kind) {
  switch (kind) {
    case ResultsError::Kind::unusable: return "unusable";
    case ResultsError::Kind::refused: return "refused";
    case ResultsError::Kind::failed: break;
  }
  return "failed";
}

// The new class is a subclass of the module's InputError, so m.attr("InputError") must already
// exist when this runs. The class attribute kind set to None is what an instance shows when it is
// raised without going through the translator below.
void registerResultsError(py::module_& m) {
  const py::object inputError = m.attr("InputError");
  resultsErrorType =
      PyErr_NewExceptionWithDoc("plumex.ResultsError",
                                "Results that cannot be read or written; str(error) is one line naming the file.\n"
                                "error.kind: 'unusable' (a file missing or no regular file, files that do not belong\n"
                                "together), 'refused' (not the set the run recorded, not a results file of plumex,\n"
                                "larger than any run writes) or 'failed' (a read or write the system failed): the\n"
                                "plumex command's exit statuses 2, 1 and 4.",
                                inputError.ptr(), nullptr);
  // PyErr_NewExceptionWithDoc returns null with a Python error already set; error_already_set
  // carries that error out unchanged.
  if (resultsErrorType == nullptr) throw py::error_already_set();
  PyObject_SetAttrString(resultsErrorType, "kind", Py_None);
  m.add_object("ResultsError", py::handle(resultsErrorType));
  // Only ResultsError is caught. Any other exception leaves the lambda when it is rethrown, and
  // pybind11 then offers it to the next translator.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const ResultsError& e) {
      // The instance is built first so that kind can be set on it. PyErr_SetObject with an
      // instance raises that very object, with its message and kind.
      py::object error = py::reinterpret_borrow<py::object>(resultsErrorType)(e.what());
      error.attr("kind") = kindName(e.kind());
      PyErr_SetObject(resultsErrorType, error.ptr());
    }
  });
}

// The labels given by keyword over `labels`: units as a dict of 'length',
// 'time' and 'concentration', as Job.units gives them.
JobLabels withLabels(JobLabels labels, const OptionalText& title, const OptionalUnits& units,
                     const OptionalText& timeOrigin, const OptionalNames& wellNames) {
  // Each keyword that is given replaces only its own part. Every part not named by a keyword keeps
  // the value from `labels`.
  if (title) labels.title = *title;
  if (timeOrigin) labels.timeOrigin = *timeOrigin;
  if (wellNames) labels.wellNames = *wellNames;
  if (units) {
    // The dict may name only some of the units. For example, {'time': 'd'} changes timeUnit and
    // leaves the length and concentration units as they were.
    for (auto [key, value] : *units) {
      const std::string name = py::str(key);
      std::string* unit = name == "length"          ? &labels.lengthUnit
                          : name == "time"          ? &labels.timeUnit
                          : name == "concentration" ? &labels.concentrationUnit
                                                    : nullptr;
      // An unknown key raises ValueError. Keys already handled were written only to this local
      // copy, which is dropped with the exception.
      if (unit == nullptr) {
        throw py::value_error("units has no '" + name + "': its keys are 'length', 'time' and 'concentration'");
      }
      // A value that is not a str is refused with TypeError rather than converted, so a number
      // such as 5 is not turned into "5".
      if (!py::isinstance<py::str>(value)) throw py::type_error("units['" + name + "'] must be a str");
      *unit = value.cast<std::string>();
    }
  }
  return labels;
}

// A site job's labels come with its results; the keywords replace them.
Results evaluateSiteJob(PyJob& job, const OptionalText& title, const OptionalUnits& units,
                        const OptionalText& timeOrigin, const OptionalNames& wellNames) {
  // The count is checked before evaluating, so a mismatch costs no evaluation. This is reached
  // only through evaluateJob when site() holds a value. For example, 2 names for 3 wells raises
  // "the labels name 2 wells, the job has 3".
  if (wellNames && wellNames->size() != job.site()->wells.size()) {
    throw py::value_error("the labels name " + std::to_string(wellNames->size()) + " wells, the job has " +
                          std::to_string(job.site()->wells.size()));
  }
  // evaluateSite releases the GIL itself. The labels it returns are then overlaid by the keywords.
  Results r = job.evaluateSite();
  r.labels = withLabels(std::move(r.labels), title, units, timeOrigin, wellNames);
  // A quantity's unit follows the concentration label only when the caller's units dict names
  // 'concentration'. Otherwise each quantity keeps the unit that evaluateSite gave it.
  for (Quantity& q : r.quantities) {
    if (units && units->contains("concentration")) q.unit = r.labels.concentrationUnit;
  }
  return r;
}

// A TOML job's labels, less its well names once the job holds other wells.
Results evaluateJob(PyJob& job, const OptionalText& title, const OptionalUnits& units, const OptionalText& timeOrigin,
                    const OptionalNames& wellNames) {
  // Site jobs take their own path, with labels that come from their results.
  if (job.site()) return evaluateSiteJob(job, title, units, timeOrigin, wellNames);
  JobLabels own = job.labels();
  // The stored well names stand only while their count equals NOBS, and a negative NOBS counts as
  // 0. If the wells were changed, say from 3 to 4, the names are cleared, so the evaluation gets
  // none from the job.
  const std::int32_t nobs = job.job().values.NOBS;
  if (own.wellNames.size() != static_cast<std::size_t>(nobs > 0 ? nobs : 0)) own.wellNames.clear();
  JobLabels labels = withLabels(std::move(own), title, units, timeOrigin, wellNames);
  // The thread count and the labels are read while the GIL is still held. Nothing inside the
  // lambda below touches a Python object.
  const EvaluationOptions options{.threads = job.threads()};
  py::gil_scoped_release released;
  // withJob holds the job's mutex for the whole evaluation, so another thread changing the job
  // through withJob waits until it ends.
  return job.withJob([&](const Job& j) { return plumex::evaluate(j, std::move(labels), options); });
}

Results readResultsAt(const std::filesystem::path& stem, const OptionalText& title, const OptionalUnits& units,
                      const OptionalText& timeOrigin, const OptionalNames& wellNames) {
  // The labels start empty and come from the keywords alone.
  JobLabels labels = withLabels({}, title, units, timeOrigin, wellNames);
  py::gil_scoped_release released;
  return plumex::readResults(stem, std::move(labels));
}

// A missing file raises FileNotFoundError, as Job.read does.
Results readResultsFileAt(const std::filesystem::path& file) {
  // The existence check runs while the GIL is held, so a missing file raises FileNotFoundError
  // with errno ENOENT, its message and the filename, as OSError(errno, strerror, filename) sets
  // them. Any other failure comes from readResultsFile as ResultsError.
  if (!std::filesystem::exists(file)) {
    py::object error =
        py::module_::import("builtins").attr("FileNotFoundError")(ENOENT, std::strerror(ENOENT), file.string());
    // The prepared instance is set as the pending error, and error_already_set throws it
    // unchanged.
    PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
    throw py::error_already_set();
  }
  py::gil_scoped_release released;
  return plumex::readResultsFile(file);
}

/// One quantity of a Python Results, which it keeps alive.
struct PyQuantity {
  // Holding the Python Results keeps the C++ Results, and so the storage the views use, alive. The
  // index stays valid because Python cannot change a Results.
  py::object results;
  std::size_t index;
  // The Results is found again on each access from the held object; no pointer is cached.
  const Results& owner() const { return results.cast<const Results&>(); }
  const Quantity& quantity() const { return owner().quantities[index]; }
};

void bindQuantity(py::module_& m) {
  py::class_<PyQuantity> cls(m, "Quantity",
                             "One named quantity of a Results ('concentration'): its values at the wells and on\n"
                             "the grid as read-only float64 views of the Results.");
  cls.def_property_readonly("name", [](const PyQuantity& q) { return q.quantity().name; });
  cls.def_property_readonly(
      "unit", [](const PyQuantity& q) { return q.quantity().unit; },
      "Its unit, the job's concentration unit; '' when not known.");
  cls.def_property_readonly(
      "wells",
      [](const PyQuantity& q) -> py::object {
        const Results& r = q.owner();
        const std::vector<double>& v = q.quantity().wells;
        // A quantity with no values at the wells gives None rather than a zero-size array.
        if (v.empty()) return py::none();
        // The values are read row-major by well. For example, 2 wells and 5 times need 10 values,
        // and well 1 at time 3 sits at 1*5+3 = 8.
        return readOnlyView(v, {py::ssize_t(r.wells.size()), py::ssize_t(r.wellTimes.size())}, q.results);
      },
      "Values [well, time] at the wells and well_times; None when it has none there.");
  cls.def_property_readonly(
      "grid",
      [](const PyQuantity& q) -> py::object {
        const Results& r = q.owner();
        const std::vector<double>& v = q.quantity().grid;
        if (v.empty()) return py::none();
        // x varies fastest. With nz, ny and nx nodes, the value at (t, k, j, i) is at
        // ((t*nz+k)*ny+j)*nx+i.
        return readOnlyView(v,
                            {py::ssize_t(r.gridTimes.size()), py::ssize_t(r.grid.z.size()),
                             py::ssize_t(r.grid.y.size()), py::ssize_t(r.grid.x.size())},
                            q.results);
      },
      "Values [time, z, y, x] at the grid_times and the grid's nodes; None when it has none there.");
  cls.def("__repr__", [](const PyQuantity& q) { return "plumex.Quantity('" + q.quantity().name + "')"; });
}

// A new dict is built on each access, so changing it does not change the Results. Its 'units'
// entry has the shape withLabels accepts, so it can be passed back as units=.
py::dict labelsOf(const JobLabels& l) {
  return py::dict(py::arg("title") = l.title,
                  py::arg("units") = py::dict(py::arg("length") = l.lengthUnit, py::arg("time") = l.timeUnit,
                                              py::arg("concentration") = l.concentrationUnit),
                  py::arg("time_origin") = l.timeOrigin, py::arg("well_names") = l.wellNames);
}

// The new PyJob has its own workspace and mutex, and takes the constructor's default stem and
// thread count. setSite is not called, so the copy's site() is empty.
std::unique_ptr<PyJob> jobOf(const Results& r) {
  auto job = std::make_unique<PyJob>(r.job);
  job->setUnits({r.labels.lengthUnit, r.labels.timeUnit, r.labels.concentrationUnit});
  job->setLabels(r.labels);
  return job;
}

py::array wellsOf(const Results& r) {
  // The wells are copied row by row into a new (n, 3) array rather than viewed. They are then made
  // read-only like the other arrays.
  py::array_t<double> wells({py::ssize_t(r.wells.size()), py::ssize_t(3)});
  double* out = wells.mutable_data();
  for (const Point& p : r.wells) *out++ = p.x, *out++ = p.y, *out++ = p.z;
  wells.attr("setflags")(py::arg("write") = false);
  return wells;
}

std::string describe(const Results& r) {
  // The title goes through Python's repr, so its quotes and escapes are Python's. The grid sizes
  // are listed in x, y, z order, while the grid arrays are shaped z, y, x.
  return "plumex.Results(title=" + std::string(py::repr(py::str(r.labels.title))) +
         ", wells=" + std::to_string(r.wells.size()) + ", well_times=" + std::to_string(r.wellTimes.size()) +
         ", grid=(" + std::to_string(r.grid.x.size()) + ", " + std::to_string(r.grid.y.size()) + ", " +
         std::to_string(r.grid.z.size()) + "), grid_times=" + std::to_string(r.gridTimes.size()) + ", precision='" +
         (r.precision == Precision::full ? "full" : "printed") + "')";
}

void bindAxes(py::class_<Results>& cls) {
  // self is taken as an object so that each view keeps the Python Results alive. A shape of {-1}
  // means the vector's own length.
  cls.def_property_readonly(
      "well_times", [](py::object self) { return readOnlyView(self.cast<const Results&>().wellTimes, {-1}, self); },
      "The curves' output times (tMIN, tMAX, DELt).");
  cls.def_property_readonly(
      "grid",
      [](py::object self) {
        const GridAxes& g = self.cast<const Results&>().grid;
        return py::make_tuple(readOnlyView(g.x, {-1}, self), readOnlyView(g.y, {-1}, self),
                              readOnlyView(g.z, {-1}, self));
      },
      "The grid's axes (x, y, z).");
  cls.def_property_readonly(
      "grid_times", [](py::object self) { return readOnlyView(self.cast<const Results&>().gridTimes, {-1}, self); },
      "The distribution times (TIMES).");
}

void bindQuantities(py::class_<Results>& cls) {
  cls.def_property_readonly(
      "quantities",
      [](const Results& r) {
        py::list names;
        for (const Quantity& q : r.quantities) names.append(q.name);
        return py::tuple(names);
      },
      "The names of the quantities, ('concentration',) today.");
  cls.def(
      "quantity",
      [](py::object self, const std::string& name) {
        const Results& r = self.cast<const Results&>();
        for (std::size_t i = 0; i < r.quantities.size(); ++i) {
          if (r.quantities[i].name == name) return PyQuantity{self, i};
        }
        throw py::key_error("the results hold no quantity '" + name + "'");
      },
      py::arg("name"), "The quantity of this name; KeyError when there is none.");
}

void bindResultsClass(py::module_& m) {
  py::class_<Results> cls(m, "Results",
                          "A job's results as one value: the job, its labels, the wells and their curves\n"
                          "[well, time], the grid and its distributions [time, z, y, x], for one or more named\n"
                          "quantities. Made by plumex.evaluate, plumex.read_results, plumex.read_results_file;\n"
                          "it does not change. Arrays are read-only views of it (np.array(a) for a copy).");
  cls.def_property_readonly("job", &jobOf, "The job, as a plumex.Job of its own (a copy).");
  cls.def_property_readonly(
      "labels", [](const Results& r) { return labelsOf(r.labels); },
      "The job's names: a dict of 'title', 'units' (a dict of 'length', 'time' and\n"
      "'concentration'), 'time_origin' and 'well_names'.");
  cls.def_property_readonly("wells", &wellsOf, "The wells as an (n, 3) array of x, y, z.");
  bindAxes(cls);
  cls.def_property_readonly(
      "precision", [](const Results& r) { return r.precision == Precision::full ? "full" : "printed"; },
      "'full' (doubles as computed) or 'printed' (values as the programs printed them).");
  bindQuantities(cls);
  cls.def(
      "write",
      [](const Results& r, const std::filesystem::path& file) {
        // The GIL is released while the file is written. A ResultsError thrown here reaches Python
        // through the translator registered above.
        py::gil_scoped_release released;
        writeResultsFile(r, file);
      },
      py::arg("path"),
      "Writes the results file (NetCDF-4, CF-1.8; docs/library.md), replacing it. Raises\n"
      "ResultsError (kind 'failed') naming the file when it cannot be written; none is left then.");
  cls.def("to_xarray", &resultsDataset,
          "The results as an xarray.Dataset with the names, dimensions, units and attributes of\n"
          "the results file, as xarray.open_dataset gives them. Needs xarray.");
  cls.def("__repr__", &describe);
}

}  // namespace

py::array readOnlyView(const std::vector<double>& values, std::vector<py::ssize_t> shape, py::handle owner) {
  // A shape of {-1} becomes the length of the values, so 7 values give {7}. Any other shape must
  // multiply out to the number of values.
  if (shape.size() == 1 && shape[0] < 0) shape[0] = static_cast<py::ssize_t>(values.size());
  // numpy takes a null pointer for "allocate": an empty vector gets an empty array of its own.
  py::array view = values.empty() ? py::array(py::dtype::of<double>(), shape)
                                  : py::array(py::dtype::of<double>(), shape, {}, values.data(), owner);
  // Writing is switched off so that an assignment through numpy raises instead of changing the
  // Results' storage.
  view.attr("setflags")(py::arg("write") = false);
  return view;
}

void bindResults(py::module_& m) {
  // ResultsError is registered first; it needs the module's InputError, set up by the job's
  // bindings.
  registerResultsError(m);
  bindQuantity(m);
  bindResultsClass(m);
  m.def("evaluate", &evaluateJob, py::arg("job"), py::kw_only(), py::arg("title") = py::none(),
        py::arg("units") = py::none(), py::arg("time_origin") = py::none(), py::arg("well_names") = py::none(),
        "The job's own outputs computed in memory as a Results: its wells at its output times and\n"
        "its grid at TIMES, the quantity 'concentration', each value the double job.breakthrough()\n"
        "and job.distribution() give. Labels: a TOML job's title, units and well names, the\n"
        "title line otherwise, wells '1', '2', ...; the keywords replace them (units a dict as\n"
        "Job.units, time_origin an ISO 8601 date of time 0). Raises JobError as job.validate() does.");
  // The Job class is already registered by the job's bindings; borrowing it here adds evaluate to
  // that same class.
  py::class_<PyJob> job = py::reinterpret_borrow<py::class_<PyJob>>(m.attr("Job"));
  job.def(
      "evaluate",
      [](PyJob& self, std::optional<bool> labelled) -> py::object {
        // The Results is cast to a Python object first so that labelledResults can make its views
        // owned by it.
        py::object results = py::cast(evaluateJob(self, {}, {}, {}, {}));
        // With labelled=None, the default follows the job: site jobs are labelled and other jobs
        // return the Results. For example, None on a job without a site gives value_or(false), so
        // the Results itself is returned.
        if (!labelled.value_or(self.site().has_value())) return results;
        return labelledResults(results, self.dischargeUnit());
      },
      py::arg("labelled") = py::none(),
      "The job's outputs as labelled arrays. For a site job (a TOML job with [[species]],\n"
      "[[sources]], a screened well or [[control_planes]]), and for any job with labelled=True:\n"
      "an xarray.Dataset laid out as the results file, one variable per species and part:\n"
      "NAME_at_wells [well, well_time] (a screened well: the screen's mean), NAME [time, z, y, x]\n"
      "on the grid, NAME_discharge and NAME_plane_mean [plane, plane_time] across the control\n"
      "planes, with the well and plane names, times and axes as coordinates and units as\n"
      "attributes. Without xarray: a dict of the same variables as numpy arrays, with 'dims'\n"
      "and 'units' by variable name and 'attrs'. Other jobs (labelled None or False):\n"
      "plumex.evaluate(job), a Results. Raises JobError as plumex.evaluate does.");
  m.def("read_results", &readResultsAt, py::arg("stem"), py::kw_only(), py::arg("title") = py::none(),
        py::arg("units") = py::none(), py::arg("time_origin") = py::none(), py::arg("well_names") = py::none(),
        "The results of a run from the files it wrote beside stem ('out/LAGOON'): the results file\n"
        "STEM.nc at full precision when the run recorded it, the programs' files (values as\n"
        "printed) otherwise, named then by the keywords. Raises ResultsError naming the file.");
  m.def("read_results_file", &readResultsFileAt, py::arg("path"),
        "A results file read on its own. Raises FileNotFoundError, ResultsError naming the file.");
}

}  // namespace plumex::python
