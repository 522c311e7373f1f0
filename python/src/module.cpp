// The Python module plumex: jobs of the four programs in memory, their
// breakthrough curves and distributions as numpy arrays, bit for bit the
// values of the C++ library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "fields.hpp"
#include "jobs/job_definition.hpp"
#include "py_job.hpp"
#include "py_results.hpp"

namespace plumex::python {
namespace {

// The exception types, created once with the module and kept for its lifetime.
PyObject* jobErrorType = nullptr;
PyObject* inputErrorType = nullptr;
PyObject* jobFileErrorType = nullptr;

// Creates the three Python exception classes. JobError and JobFileError derive from ValueError and
// InputError from OSError, so code that catches those built-ins also catches them. These must
// exist before the translator below can raise them.
void registerExceptions(py::module_& m) {
  jobErrorType =
      PyErr_NewExceptionWithDoc("plumex.JobError",
                                "A job refused by one of the programs' checks. str(error) is the programs' message;\n"
                                "error.check names the value the check is about ('RETARD', 'NGAUSS', 'XOBS', ...).",
                                PyExc_ValueError, nullptr);
  inputErrorType = PyErr_NewExceptionWithDoc(
      "plumex.InputError",
      "A job file that cannot be read (a value that is not a number, a file that ends early)\n"
      "or written. The message names the file and, where there is one, the record.",
      PyExc_OSError, nullptr);
  jobFileErrorType =
      PyErr_NewExceptionWithDoc("plumex.JobFileError",
                                "A TOML job that is refused: one line naming the file, the line and the key, e.g.\n"
                                "'SITE.toml:14: aquifer.porosity = 1.3 must be > 0 and <= 1'.",
                                PyExc_ValueError, nullptr);
  // Tested once after all three calls; a failed call has left its Python error set, which
  // error_already_set raises.
  if (jobErrorType == nullptr || inputErrorType == nullptr || jobFileErrorType == nullptr) {
    throw py::error_already_set();
  }
  // Sets a class attribute check = None, so a JobError raised without a check (from Python code,
  // say) still has the attribute and reads None.
  PyObject_SetAttrString(jobErrorType, "check", Py_None);
  m.add_object("JobError", py::handle(jobErrorType));
  m.add_object("InputError", py::handle(inputErrorType));
  m.add_object("JobFileError", py::handle(jobFileErrorType));

  // One translator for the library's three exception types. Any other exception leaves the lambda
  // uncaught, so pybind11 goes on to its other translators.
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const JobError& e) {
      // Builds the instance, sets its check, and raises that instance itself. PyErr_SetString
      // would create a new instance without the attribute.
      py::object error = py::reinterpret_borrow<py::object>(jobErrorType)(e.what());
      error.attr("check") = e.check();
      PyErr_SetObject(jobErrorType, error.ptr());
    } catch (const InputError& e) {
      PyErr_SetString(inputErrorType, e.what());
    } catch (const jobs::JobFileError& e) {
      PyErr_SetString(jobFileErrorType, e.what());
    }
  });
}

// Calls FileNotFoundError with errno, the strerror text and the path, the way open() raises it, so
// error.errno and error.filename are set.
[[noreturn]] void throwFileNotFound(const std::filesystem::path& path) {
  py::object error =
      py::module_::import("builtins").attr("FileNotFoundError")(ENOENT, std::strerror(ENOENT), path.string());
  PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
  throw py::error_already_set();
}

std::unique_ptr<PyJob> readJobFile(const std::filesystem::path& path, int program) {
  // Tested before reading, so a missing file raises FileNotFoundError rather than the library's
  // InputError. The file's stem ("LAGOON" for LAGOON.INP) becomes the default stem of run.
  if (!std::filesystem::exists(path)) throwFileNotFound(path);
  Job job = readJob(path, program);
  return std::make_unique<PyJob>(std::move(job), path.stem().string());
}

// derive gives the Job with the TOML's values. Units and labels are copied onto the PyJob. Only a
// site job also keeps its SiteJob and discharge unit, for evaluateSite.
std::unique_ptr<PyJob> readTomlJob(const std::filesystem::path& path) {
  if (!std::filesystem::exists(path)) throwFileNotFound(path);
  const jobs::JobDefinition definition = jobs::JobDefinition::fromToml(path);
  auto job = std::make_unique<PyJob>(definition.derive(), path.stem().string());
  const jobs::JobUnits& units = definition.units();
  job->setUnits({units.length, units.time, units.concentration});
  job->setLabels(definition.labels());
  if (definition.isSiteJob()) job->setSite(definition.siteJob(), definition.dischargeUnit());
  return job;
}

// Shared by the constructor and the program setter, so both refuse values outside 1 to 4 with the
// same ValueError.
int checkedProgram(int program) {
  if (program < 1 || program > 4) {
    throw py::value_error("program must be 1, 2, 3 or 4, not " + std::to_string(program));
  }
  return program;
}

// plumex.Job(program=1, **values): a value left out is 0 (TITLE blank); a count
// left out is taken from its list (NHIST from HTIME, NOBS from the wells,
// NTIMES from TIMES).
std::unique_ptr<PyJob> makeJob(int program, const py::kwargs& values) {
  Job job;
  job.program = checkedProgram(program);
  // Keywords are applied in the order given. "wells" sets XOBS, YOBS, ZOBS and NOBS together, so
  // an XOBS given after it replaces the x values it set.
  for (auto [key, value] : values) {
    const std::string name = py::str(key);
    if (name == "wells") {
      setWells(job.values, value);
    } else if (const Field* field = findField(name)) {
      setField(job.values, *field, value);
    } else {
      // Same wording as Python's own message for an unknown keyword.
      throw py::type_error("Job() got an unexpected keyword argument '" + name + "'");
    }
  }
  ProblemData& p = job.values;
  // A count is filled in only when it is left out and its list is given. Job(HTIME=[0, 10, 20])
  // gives NHIST = 3, while Job(NHIST=2, HTIME=[0, 10, 20]) keeps 2. A job built through "wells"
  // already has NOBS from setWells.
  if (!values.contains("NHIST") && values.contains("HTIME")) p.NHIST = static_cast<std::int32_t>(p.HTIME.size());
  if (!values.contains("NOBS") && values.contains("XOBS")) p.NOBS = static_cast<std::int32_t>(p.XOBS.size());
  if (!values.contains("NTIMES") && values.contains("TIMES")) p.NTIMES = static_cast<std::int32_t>(p.TIMES.size());
  return std::make_unique<PyJob>(std::move(job));
}

// One property per table row. The lambdas capture rows of the static table by reference, and those
// rows outlive the class. Changes go through withJob.
void bindValues(py::class_<PyJob>& cls) {
  for (const Field& field : fields()) {
    cls.def_property(
        field.name, [&field](const PyJob& self) { return getField(self.job().values, field); },
        [&field](PyJob& self, py::handle value) {
          self.withJob([&](Job& job) { setField(job.values, field, value); });
        },
        field.doc);
  }
  // Unlike the per-list properties, assigning wells sets NOBS as well.
  cls.def_property(
      "wells", [](const PyJob& self) { return getWells(self.job().values); },
      [](PyJob& self, py::handle wells) { self.withJob([&](Job& job) { setWells(job.values, wells); }); },
      "The observation wells as an (n, 3) array of x, y, z (XOBS, YOBS, ZOBS); setting them sets NOBS.");
}

std::string describe(const PyJob& self) {
  // Strips the padding blanks from the title, and repr quotes it, e.g. plumex.Job(program=1,
  // TITLE='LAGOON').
  const py::object title = getField(self.job().values, *findField("TITLE")).attr("rstrip")();
  return "plumex.Job(program=" + std::to_string(self.job().program) + ", TITLE=" + std::string(py::repr(title)) + ")";
}

void bindEvaluation(py::class_<PyJob>& cls) {
  using Optional = std::optional<py::object>;
  cls.def(
      "validate",
      [](const PyJob& self) {
        // checkAsCalled runs first, so the dispersion sums and the wells are reported, with their
        // values, before the library's validate runs its checks.
        checkAsCalled(self.job().values, true);
        validate(self.job());
      },
      "Applies the programs' checks in their order; raises JobError for the first that fails.");
  cls.def(
      "output_times", [](const PyJob& self) { return py::array(py::cast(jobOutputTimes(self.job()))); },
      "The output times of the breakthrough curves (tMIN, tMAX, DELt) as the programs count them;\n"
      "empty when NOBS <= 0.");
  cls.def(
      "grid",
      [](const PyJob& self) {
        const GridAxes axes = jobGrid(self.job());
        return py::make_tuple(py::array(py::cast(axes.x)), py::array(py::cast(axes.y)), py::array(py::cast(axes.z)));
      },
      "The axes (x, y, z) of the job's distribution grid, node for node as the programs build them;\n"
      "empty when NTIMES <= 0.");
  cls.def("breakthrough", &PyJob::breakthrough, py::arg("wells") = Optional(), py::arg("times") = Optional(),
          "Concentrations at wells and times as a float64 array [well, time].\n\n"
          "wells: (x, y, z) triples, shape (n, 3) (default: the job's wells).\n"
          "times: times >= 0 in any order (default: the job's output times).\n"
          "Units are the job's own. Raises JobError for a job, well or time a check refuses.");
  cls.def("distribution", &PyJob::distribution, py::arg("x") = Optional(), py::arg("y") = Optional(),
          py::arg("z") = Optional(), py::arg("times") = Optional(),
          "Concentrations at every node of the axes x, y, z and every time, as a float64 array\n"
          "[time, z, y, x] (default: the job's grid axes and distribution times TIMES).\n"
          "Units are the job's own. Raises JobError for a job, node or time a check refuses.");
}

void bindJob(py::module_& m) {
  py::class_<PyJob> cls(m, "Job",
                        "A job of program 1 (constant source), 2 (decaying source), 3 (constructed\n"
                        "histogram) or 4 (specified histogram) with every value of its input file as an\n"
                        "attribute named as in the file (V, ALPHAL, RETARD, ...), in the job's own units.");
  // py::init takes the factory returning unique_ptr, so keyword values are checked and counts
  // filled in before the object exists.
  cls.def(py::init(&makeJob), py::arg("program") = 1,
          "Job(program=1, **values): values by name (V=0.3, ...); counts left out follow their lists.");
  cls.def_static("read", &readJobFile, py::arg("path"), py::arg("program"),
                 "Reads a job's input file as program 1 .. 4 reads it (every distribution time kept).\n"
                 "Raises FileNotFoundError, InputError for a value that cannot be read.");
  cls.def_static("from_toml", &readTomlJob, py::arg("path"),
                 "Reads a TOML job: its values in its own units, site parameters turned into V, RETARD\n"
                 "and DECAY as the job's input file would hold them. Raises FileNotFoundError, JobFileError.");
  cls.def_property_readonly(
      "units",
      [](const PyJob& self) {
        const JobUnits& u = self.units();
        return py::dict(py::arg("length") = u.length, py::arg("time") = u.time,
                        py::arg("concentration") = u.concentration);
      },
      "The job's units as a dict of 'length', 'time' and 'concentration' (a TOML job's;\n"
      "empty texts for an input file, whose units are not written down).");
  cls.def_property(
      "program", [](const PyJob& self) { return self.job().program; },
      [](PyJob& self, int program) { self.withJob([&](Job& job) { job.program = checkedProgram(program); }); },
      "The program, 1 .. 4.");
  cls.def_property("threads", &PyJob::threads, &PyJob::setThreads,
                   "Threads of an evaluation; 0 (the default): PLUMEX_THREADS or one per processor.\n"
                   "The values do not depend on it.");
  bindValues(cls);
  bindEvaluation(cls);
  // A stem of None falls back to self.stem(), the name of the file the job was read from.
  cls.def(
      "run",
      [](PyJob& self, const std::filesystem::path& folder, const std::optional<std::string>& stem) {
        self.run(folder, stem ? *stem : self.stem());
      },
      py::arg("folder"), py::arg("stem") = py::none(),
      "Runs the job as its program would and writes the program's files, STEM.INP, STEM.LST and\n"
      "as the job asks for them .OBS, .CNF, .MSH, .ASC, .UCN, into folder (made if missing),\n"
      "byte for byte as the program writes them. stem: by default the name of the file the job\n"
      "was read from, else 'JOB'. Raises JobError when a check refuses the job (the listing is\n"
      "left as the program leaves it), InputError for a failed write.");
  // copy, __copy__ and __deepcopy__ all return PyJob::copy. The memo of __deepcopy__ is not used.
  cls.def("copy", &PyJob::copy, "A copy of the job with a workspace of its own.");
  cls.def("__copy__", &PyJob::copy);
  cls.def(
      "__deepcopy__", [](PyJob& self, const py::dict&) { return self.copy(); }, py::arg("memo"));
  cls.def("__repr__", &describe);
}

}  // namespace
}  // namespace plumex::python

// Exceptions are registered before the classes are bound, so the translator is in place for any
// call made through them.
PYBIND11_MODULE(plumex, m) {
  m.doc() = "Plumex: 3-D transport of a dissolved contaminant from a rectangular patch source.";
  m.attr("__version__") = plumex::version();
  plumex::python::registerExceptions(m);
  plumex::python::bindJob(m);
  plumex::python::bindResults(m);
}
