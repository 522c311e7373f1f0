// The table of a job's values and the conversions of each kind.
#include "fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

namespace plumex::python {
namespace {

using P = ProblemData;

// One row per value of the input file, in file order. The type of each member pointer decides how
// getField and setField convert the value. bindValues makes every row a Job attribute, so a new
// row needs no other change. Names are compared exactly, so "tMIN" and "DELt" keep their case.
const std::array kFields{
    Field{"TITLE", &P::TITLE, "title line of the job (80 characters, padded with blanks)"},
    Field{"V", &P::V, "average linear groundwater velocity (length/time)"},
    Field{"ALPHAL", &P::ALPHAL, "longitudinal dispersivity (length)"},
    Field{"ALPHATH", &P::ALPHATH, "horizontal transverse dispersivity (length)"},
    Field{"ALPHATV", &P::ALPHATV, "vertical transverse dispersivity (length)"},
    Field{"DSTAR", &P::DSTAR, "effective molecular diffusion coefficient (length^2/time)"},
    Field{"THICK", &P::THICK, "aquifer thickness (length)"},
    Field{"DECAY", &P::DECAY, "first-order decay constant of the dissolved contaminant (1/time)"},
    Field{"RETARD", &P::RETARD, "retardation factor (dimensionless)"},
    Field{"NGAUSS", &P::NGAUSS, "Gauss-Legendre points of the time integral (4, 5, 6, 10, 15, 20, 60, 104, 256)"},
    Field{"NTERMS", &P::NTERMS, "terms of the vertical cosine series (partial patches)"},
    Field{"WIDTH", &P::WIDTH, "width of the source patch, centred on y = 0 (length)"},
    Field{"Z1", &P::Z1, "bottom of the source patch above the aquifer base (length)"},
    Field{"Z2", &P::Z2, "top of the source patch above the aquifer base (length)"},
    Field{"CO", &P::CO, "source concentration (program 1), initial source concentration (program 2)"},
    Field{"SRCDECAY", &P::SRCDECAY, "decay constant of the source concentration, program 2 (1/time)"},
    Field{"NHIST", &P::NHIST, "number of history points (program 3) or intervals (program 4)"},
    Field{"HTIME", &P::HTIME, "history times (program 3) or interval starts (program 4) (time)"},
    Field{"HCONC", &P::HCONC, "history concentrations, one per HTIME (concentration)"},
    Field{"NOBS", &P::NOBS, "number of observation wells; 0 or less: no breakthrough curves"},
    Field{"XOBS", &P::XOBS, "x of the observation wells, along the flow (length)"},
    Field{"YOBS", &P::YOBS, "y of the observation wells, across the flow (length)"},
    Field{"ZOBS", &P::ZOBS, "z of the observation wells, above the aquifer base (length)"},
    Field{"tMIN", &P::tMIN, "first output time of the breakthrough curves (time)"},
    Field{"tMAX", &P::tMAX, "last output time of the breakthrough curves (time)"},
    Field{"DELt", &P::DELt, "step between output times of the breakthrough curves (time)"},
    Field{"NTIMES", &P::NTIMES, "number of distribution times; 0 or less: no distributions"},
    Field{"TIMES", &P::TIMES, "distribution times (time)"},
    Field{"XMIN", &P::XMIN, "first grid x (length)"},
    Field{"XMAX", &P::XMAX, "last grid x (length)"},
    Field{"DX", &P::DX, "grid spacing along x (length)"},
    Field{"YMIN", &P::YMIN, "first grid y (length)"},
    Field{"YMAX", &P::YMAX, "last grid y (length)"},
    Field{"DY", &P::DY, "grid spacing along y (length)"},
    Field{"ZMIN", &P::ZMIN, "first grid z (length)"},
    Field{"ZMAX", &P::ZMAX, "last grid z (length)"},
    Field{"DZ", &P::DZ, "grid spacing along z (length)"},
};

// Copies the values into a new 1-D float64 array and turns its write flag off. Writing into the
// returned array cannot change the job; only assigning a whole list through setField does.
py::array_t<double> readOnlyCopy(const std::vector<double>& values) {
  py::array_t<double> array(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), array.mutable_data());
  array.attr("setflags")(py::arg("write") = false);
  return array;
}

// Titles are kept as bytes; bytes that are no UTF-8 come back as they went in.
py::str titleText(const std::string& title) {
  // With "surrogateescape", each byte that is not UTF-8 becomes a lone surrogate, and titleBytes
  // turns it back into the same byte. A title therefore round-trips exactly. On failure the call
  // returns null with the Python error already set, which error_already_set passes on.
  PyObject* text = PyUnicode_DecodeUTF8(title.data(), static_cast<py::ssize_t>(title.size()), "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// The programs' title is 80 columns of bytes: the limit counts UTF-8 bytes,
// and a character beyond ASCII takes two to four.
std::string titleBytes(py::handle value) {
  // Only str is accepted. bytes or any other type gets a TypeError before encoding is tried.
  if (!py::isinstance<py::str>(value)) throw py::type_error("TITLE must be a str");
  PyObject* bytes = PyUnicode_AsEncodedString(value.ptr(), "utf-8", "surrogateescape");
  if (bytes == nullptr) throw py::error_already_set();
  // reinterpret_steal takes over the new reference returned by the encoder. The conversion to
  // std::string copies the encoded bytes.
  std::string title = py::reinterpret_steal<py::bytes>(bytes);
  // The limit counts encoded bytes, not characters. For example, 41 two-byte characters make 82
  // bytes, which is over 80, so they are refused.
  if (title.size() > TITLEWIDTH) {
    throw py::value_error("TITLE holds " + std::to_string(title.size()) + " bytes in UTF-8, more than the " +
                          std::to_string(TITLEWIDTH) + " of the programs' title");
  }
  // Pads with blanks to exactly TITLEWIDTH, so getField always returns the padded text; describe
  // strips the padding for display.
  title.resize(TITLEWIDTH, ' ');
  return title;
}

// NaN is tested first because every comparison with NaN is false, so the sign test alone would
// call it "-inf".
std::string notFiniteText(double value) { return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf"; }

// A job holds finite numbers only: a NaN would pass every check of the job.
void checkFinite(double value, const std::string& name) {
  // The name passed in already carries the index for list entries, so one message form serves
  // numbers and lists.
  if (!std::isfinite(value)) throw py::value_error(name + " = " + notFiniteText(value) + " is not a finite number");
}

// Stops at the first non-finite entry, counted from 0. setField runs this before assigning, so a
// refused list leaves the member as it was.
void checkFinite(const DoubleArray& array, const char* name) {
  for (py::ssize_t i = 0; i < array.size(); ++i) {
    checkFinite(array.data()[i], std::string(name) + "[" + std::to_string(i) + "]");
  }
}

// Turns pybind11's cast_error into a TypeError naming the field and the Python type given, e.g. "V
// must be a number, not str".
template <class T>
T castValue(py::handle value, const char* name, const char* kind) {
  try {
    return value.cast<T>();
  } catch (const py::cast_error&) {
    throw py::type_error(std::string(name) + " must be " + kind + ", not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  }
}

}  // namespace

// A span over the static table. Field pointers taken from it stay valid for the life of the
// module, which the bound property lambdas rely on.
std::span<const Field> fields() { return kFields; }

// Linear search over the table; nullptr for an unknown name, which makeJob turns into a TypeError.
const Field* findField(std::string_view name) {
  for (const Field& field : kFields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

// std::visit dispatches on the pointer-to-member alternative. values is const, so the member
// access yields a const reference, and remove_cvref recovers the plain type for the branch test.
py::object getField(const ProblemData& values, const Field& field) {
  return std::visit(
      [&](auto member) -> py::object {
        using T = std::remove_cvref_t<decltype(values.*member)>;
        if constexpr (std::is_same_v<T, std::vector<double>>) {
          return readOnlyCopy(values.*member);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return titleText(values.*member);
        } else {
          // double and std::int32_t members become Python float and int.
          return py::cast(values.*member);
        }
      },
      field.member);
}

// Every branch converts and checks the whole value before assigning, so a value that is refused
// leaves the member unchanged. A count such as NHIST is set as given and is not matched against
// its list here.
void setField(ProblemData& values, const Field& field, py::handle value) {
  std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(values.*member)>;
        if constexpr (std::is_same_v<T, std::vector<double>>) {
          const DoubleArray array = toDoubles(value, 1, field.name);
          checkFinite(array, field.name);
          values.*member = std::vector<double>(array.data(), array.data() + array.size());
        } else if constexpr (std::is_same_v<T, std::string>) {
          values.*member = titleBytes(value);
        } else if constexpr (std::is_same_v<T, double>) {
          const double number = castValue<double>(value, field.name, "a number");
          checkFinite(number, field.name);
          values.*member = number;
        } else {
          // The last alternative of Member, std::int32_t. Integers need no finiteness check.
          values.*member = castValue<std::int32_t>(value, field.name, "an integer of 32 bits");
        }
      },
      field.member);
}

py::array_t<double> getWells(const ProblemData& values) {
  // Uses the shortest of the three lists, so lists of unequal length (after XOBS alone was
  // assigned) are cut short rather than read past their end. NOBS is not consulted.
  const std::size_t n = std::min({values.XOBS.size(), values.YOBS.size(), values.ZOBS.size()});
  py::array_t<double> wells({static_cast<py::ssize_t>(n), py::ssize_t{3}});
  double* out = wells.mutable_data();
  for (std::size_t w = 0; w < n; ++w) {
    // Row-major (n, 3): well w occupies out[3w] to out[3w + 2].
    out[3 * w] = values.XOBS[w], out[3 * w + 1] = values.YOBS[w], out[3 * w + 2] = values.ZOBS[w];
  }
  wells.attr("setflags")(py::arg("write") = false);
  return wells;
}

void setWells(ProblemData& values, py::handle wells) {
  const DoubleArray array = toDoubles(wells, 2, "wells");
  if (array.size() > 0 && array.shape(1) != 3) {
    throw py::value_error("wells must be (x, y, z) triples: an array of shape (n, 3)");
  }
  const std::size_t n = static_cast<std::size_t>(array.size()) / 3;
  const double* in = array.data();
  for (std::size_t i = 0; i < 3 * n; ++i) {
    // All entries are checked before anything is resized, so a refused array leaves the job as it
    // was. The name comes from i/3 and "xyz"[i % 3]: i = 4 gives "wells[1].y".
    checkFinite(in[i], "wells[" + std::to_string(i / 3) + "]." + "xyz"[i % 3]);
  }
  values.XOBS.resize(n), values.YOBS.resize(n), values.ZOBS.resize(n);
  for (std::size_t w = 0; w < n; ++w) {
    values.XOBS[w] = in[3 * w], values.YOBS[w] = in[3 * w + 1], values.ZOBS[w] = in[3 * w + 2];
  }
  // NOBS is written with the three lists, so it matches their length after every assignment
  // through wells.
  values.NOBS = static_cast<std::int32_t>(n);
}

DoubleArray toDoubles(py::handle value, int ndim, const char* what) {
  // ensure converts any array-like, forcing the cast, into contiguous float64. A conversion that
  // fails yields an empty handle, caught on the next line.
  DoubleArray array = DoubleArray::ensure(value);
  if (!array) {
    throw py::value_error(std::string(what) + " must be numbers (an array-like of float64)");
  }
  // An empty list has one dimension whatever is asked for: it holds nothing.
  if (array.ndim() != ndim && !(array.size() == 0 && array.ndim() == 1)) {
    // Writes the shape as Python prints a tuple: "(5,)" for one dimension, "(5, 2)" for two.
    std::string shape = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(array.shape(d));
    shape += array.ndim() == 1 ? ",)" : ")";
    throw py::value_error(std::string(what) + " must have " + std::to_string(ndim) +
                          (ndim == 1 ? " dimension" : " dimensions") + ", not shape " + shape);
  }
  return array;
}

}  // namespace plumex::python
