// Results.to_xarray: the results file's layout (docs/library.md) built as an
// xarray.Dataset from the values in memory, then decoded by xarray.decode_cf as
// xarray.open_dataset decodes the file (the well coordinates, the fill value,
// dates when the labels have a time origin). Built rather than read back from
// a written file: no copy of the grid, and no NetCDF package for xarray needed.
// xarray is imported on the first call only: the module works without it.
#include <pybind11/stl.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "fields.hpp"
#include "py_results.hpp"

namespace plumex::python {
namespace {

// Only an ImportError is rewritten, naming the package and keeping the original message. Any other
// exception from the import passes on unchanged.
py::module_ importXarray() {
  try {
    return py::module_::import("xarray");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    throw py::import_error("Results.to_xarray needs the package xarray (Debian's python3-xarray): " +
                           std::string(py::str(e.value())));
  }
}

// "d since 2020-01-01" when the labels date time 0.
std::string timeUnits(const JobLabels& labels) {
  // The origin is added only when both the origin and the unit are known, as "UNIT since ORIGIN",
  // the form decode_cf turns into dates. Otherwise the plain unit is used, and if it is empty,
  // putText leaves it out.
  if (labels.timeOrigin.empty() || labels.timeUnit.empty()) return labels.timeUnit;
  return labels.timeUnit + " since " + labels.timeOrigin;
}

// A variable's attributes leave out a unit that is not known, as the file does.
void putText(py::dict& attrs, const char* name, const std::string& value) {
  if (!value.empty()) attrs[name] = value;
}

// The variables as (dims, data, attrs), in the file's order.
class Variables {
 public:
  // Entries are keyed by name, so adding a name again replaces the earlier entry. A dict keeps
  // insertion order, so the variables come out in the order of the add calls.
  void add(const std::string& name, py::tuple dims, py::object data, py::dict attrs) {
    variables_[py::str(name)] = py::make_tuple(dims, data, attrs);
  }
  const py::dict& all() const { return variables_; }

 private:
  py::dict variables_;
};

// The member pointer picks x, y or z, and the result is a new array rather than a view.
py::array column(const std::vector<Point>& wells, double Point::*c) {
  py::array_t<double> a(static_cast<py::ssize_t>(wells.size()));
  double* out = a.mutable_data();
  for (const Point& p : wells) *out++ = p.*c;
  return a;
}

void addWells(Variables& v, const Results& r, py::handle self) {
  if (!r.wells.empty()) {
    py::list names;
    // The names go into a numpy object array along "well", so the label list is expected to hold
    // one name per well.
    for (const std::string& n : r.labels.wellNames) names.append(n);
    v.add("well_name", py::make_tuple("well"), py::module_::import("numpy").attr("array")(names, "object"),
          py::dict(py::arg("cf_role") = "timeseries_id", py::arg("long_name") = "well"));
    // The three tables are indexed together by c: x, y, then z, which is height and gets positive
    // up.
    const char* standard[] = {"projection_x_coordinate", "projection_y_coordinate", "height"};
    double Point::*coordinate[] = {&Point::x, &Point::y, &Point::z};
    const char* name[] = {"well_x", "well_y", "well_z"};
    for (int c = 0; c < 3; ++c) {
      py::dict attrs(py::arg("standard_name") = standard[c]);
      putText(attrs, "units", r.labels.lengthUnit);
      if (c == 2) attrs["positive"] = "up";
      v.add(name[c], py::make_tuple("well"), column(r.wells, coordinate[c]), attrs);
    }
  }
  // The screen bounds are written only when the results hold screens. Each array has one entry per
  // screen along "well", so the screens count must match the wells.
  if (!r.wells.empty() && !r.screens.empty()) {
    // Screened wells: their values are means over [bottom, top]; NaN for a point well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This makes two passes, first well_screen_bottom and then well_screen_top.
    for (const bool top : {false, true}) {
      py::array_t<double> bound(static_cast<py::ssize_t>(r.screens.size()));
      double* out = bound.mutable_data();
      for (const Screen& sc : r.screens) *out++ = top ? sc.top : sc.bottom;
      py::dict attrs;
      putText(attrs, "units", r.labels.lengthUnit);
      attrs["positive"] = "up";
      // NaN is declared as the fill value, as the file does, so decode_cf treats NaN as missing.
      attrs["_FillValue"] = nan;
      v.add(top ? "well_screen_top" : "well_screen_bottom", py::make_tuple("well"), bound, attrs);
    }
  }
  if (!r.wellTimes.empty()) {
    py::dict attrs(py::arg("standard_name") = "time", py::arg("long_name") = "time of the curves at the wells");
    putText(attrs, "units", timeUnits(r.labels));
    // calendar is set only together with a time origin. Without an origin the units carry no
    // "since", and the times stay numbers after decoding.
    if (!r.labels.timeOrigin.empty()) attrs["calendar"] = "standard";
    v.add("well_time", py::make_tuple("well_time"), readOnlyView(r.wellTimes, {-1}, self), attrs);
  }
}

// Plane variables need both planes and plane times.
bool hasPlanes(const Results& r) { return !r.planes.empty() && !r.planeTimes.empty(); }

// The control planes: their names, windows and times.
void addPlanes(Variables& v, const Results& r, py::handle self) {
  if (!hasPlanes(r)) return;
  py::list names;
  for (const std::string& n : r.planeNames) names.append(n);
  v.add("plane_name", py::make_tuple("plane"), py::module_::import("numpy").attr("array")(names, "object"),
        py::dict(py::arg("long_name") = "control plane"));
  // This table of names and member pointers fixes the order of the plane variables and which
  // window bound each one holds.
  const std::pair<const char*, double PlaneWindow::*> bounds[] = {{"plane_x", &PlaneWindow::x},
                                                                  {"plane_y_from", &PlaneWindow::yFrom},
                                                                  {"plane_y_to", &PlaneWindow::yTo},
                                                                  {"plane_z_from", &PlaneWindow::zFrom},
                                                                  {"plane_z_to", &PlaneWindow::zTo}};
  for (const auto& [name, member] : bounds) {
    py::array_t<double> values(static_cast<py::ssize_t>(r.planes.size()));
    double* out = values.mutable_data();
    for (const PlaneWindow& w : r.planes) *out++ = w.*member;
    py::dict attrs;
    putText(attrs, "units", r.labels.lengthUnit);
    v.add(name, py::make_tuple("plane"), values, attrs);
  }
  py::dict attrs(py::arg("standard_name") = "time",
                 py::arg("long_name") = "time of the values across the control planes");
  putText(attrs, "units", timeUnits(r.labels));
  if (!r.labels.timeOrigin.empty()) attrs["calendar"] = "standard";
  v.add("plane_time", py::make_tuple("plane_time"), readOnlyView(r.planeTimes, {-1}, self), attrs);
}

// A grid is written only with at least one time and at least one node.
bool hasGrid(const Results& r) { return !r.gridTimes.empty() && r.nodes() > 0; }

void addGrid(Variables& v, const Results& r, py::handle self) {
  if (!hasGrid(r)) return;
  // axis T marks this as the time axis of the gridded values.
  py::dict time(py::arg("axis") = "T", py::arg("standard_name") = "time");
  putText(time, "units", timeUnits(r.labels));
  if (!r.labels.timeOrigin.empty()) time["calendar"] = "standard";
  v.add("time", py::make_tuple("time"), readOnlyView(r.gridTimes, {-1}, self), time);
  const char* name[] = {"z", "y", "x"};
  const char* standard[] = {"height", "projection_y_coordinate", "projection_x_coordinate"};
  // The axes are in z, y, x order, matching the dimensions of each quantity's grid values.
  const std::vector<double>* axis[] = {&r.grid.z, &r.grid.y, &r.grid.x};
  for (int a = 0; a < 3; ++a) {
    py::dict attrs(py::arg("standard_name") = standard[a]);
    putText(attrs, "units", r.labels.lengthUnit);
    // Only z, the first axis here, gets positive up.
    if (a == 0) attrs["positive"] = "up";
    v.add(name[a], py::make_tuple(name[a]), readOnlyView(*axis[a], {-1}, self), attrs);
  }
}

// Each quantity: NAME on the grid, NAME_at_wells at the wells, NaN the fill value.
void addQuantities(Variables& v, const Results& r, py::handle self) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Quantity& q : r.quantities) {
    // A quantity's grid values are written only when it has some and the grid itself is written,
    // so its "time", "z", "y" and "x" dimensions exist.
    if (!q.grid.empty() && hasGrid(r)) {
      py::dict attrs(py::arg("long_name") = q.name);
      putText(attrs, "units", q.unit);
      attrs["_FillValue"] = nan;
      const std::vector<py::ssize_t> shape{py::ssize_t(r.gridTimes.size()), py::ssize_t(r.grid.z.size()),
                                           py::ssize_t(r.grid.y.size()), py::ssize_t(r.grid.x.size())};
      v.add(q.name, py::make_tuple("time", "z", "y", "x"), readOnlyView(q.grid, shape, self), attrs);
    }
    // Values at the wells need the quantity's values, the wells and the well times, so that
    // well_time and the well coordinates it names are present.
    if (!q.wells.empty() && !r.wells.empty() && !r.wellTimes.empty()) {
      py::dict attrs(py::arg("long_name") = q.name + " at the wells");
      putText(attrs, "units", q.unit);
      attrs["coordinates"] = "well_time well_name well_x well_y well_z";
      attrs["_FillValue"] = nan;
      const std::vector<py::ssize_t> shape{py::ssize_t(r.wells.size()), py::ssize_t(r.wellTimes.size())};
      v.add(q.name + "_at_wells", py::make_tuple("well", "well_time"), readOnlyView(q.wells, shape, self), attrs);
    }
    // The discharge is given no units here; labelledResults adds them through its extra
    // attributes. The plane mean uses the same [plane, plane_time] shape and the quantity's unit.
    if (!q.discharge.empty() && hasPlanes(r)) {
      const std::vector<py::ssize_t> shape{py::ssize_t(r.planes.size()), py::ssize_t(r.planeTimes.size())};
      py::dict discharge(py::arg("long_name") = q.name + " mass discharge across the control planes");
      discharge["coordinates"] = "plane_time plane_name";
      discharge["_FillValue"] = nan;
      v.add(q.name + "_discharge", py::make_tuple("plane", "plane_time"), readOnlyView(q.discharge, shape, self),
            discharge);
      py::dict mean(py::arg("long_name") = q.name + " flow-weighted mean across the control planes");
      putText(mean, "units", q.unit);
      mean["coordinates"] = "plane_time plane_name";
      mean["_FillValue"] = nan;
      v.add(q.name + "_plane_mean", py::make_tuple("plane", "plane_time"), readOnlyView(q.planeMean, shape, self),
            mean);
    }
  }
}

// The title line as text: UTF-8 when it is, Latin-1 otherwise, and then its
// bytes as well.
void putTitle(py::dict& attrs, const std::string& title) {
  // The title's raw bytes are decoded as strict UTF-8 first.
  const py::bytes bytes(title);
  try {
    attrs["job_TITLE"] = bytes.attr("decode")("utf-8");
  } catch (py::error_already_set& e) {
    // Only a decode error falls back. Latin-1 maps every byte, so the second decode cannot fail,
    // and the bytes are also kept as uint8 so the exact title can be recovered.
    if (!e.matches(PyExc_UnicodeDecodeError)) throw;
    attrs["job_TITLE"] = bytes.attr("decode")("latin-1");
    attrs["job_TITLE_bytes"] = py::module_::import("numpy").attr("frombuffer")(bytes, "uint8");
  }
}

// Every value of the job, "job_NAME": numbers as float64, counts as int32,
// lists as float64 arrays (a list left empty is not said).
void putJob(py::dict& attrs, const Job& job) {
  // The program number is stored as int32 beside the fields.
  const py::module_ np = py::module_::import("numpy");
  attrs["job_program"] = np.attr("int32")(job.program);
  // Each field pairs a name with a member pointer in a variant, and std::visit picks the branch by
  // the type of the member's value.
  for (const Field& field : fields()) {
    const std::string key = std::string("job_") + field.name;
    std::visit(
        [&](auto member) {
          const auto& value = job.values.*member;
          using Value = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Value, double>) {
            attrs[py::str(key)] = np.attr("float64")(value);
          } else if constexpr (std::is_same_v<Value, std::int32_t>) {
            attrs[py::str(key)] = np.attr("int32")(value);
          } else if constexpr (std::is_same_v<Value, std::vector<double>>) {
            // An empty list is left out, so its attribute is absent rather than an empty array.
            if (!value.empty()) attrs[py::str(key)] = np.attr("array")(py::cast(value), "float64");
          } else {
            // Any member type other than double, int32 or a list of doubles goes to putTitle.
            putTitle(attrs, value);
          }
        },
        field.member);
  }
}

py::dict globals(const Results& r) {
  std::string names;
  // The names are joined with single spaces: one quantity gives "concentration", and two give "a
  // b".
  for (const Quantity& q : r.quantities) names += (names.empty() ? "" : " ") + q.name;
  py::dict attrs(
      py::arg("Conventions") = "CF-1.8", py::arg("title") = r.labels.title,
      py::arg("source") = std::string("plumex ") + version(),
      py::arg("history") = std::string("written by plumex ") + version() + " (the date of a run is in its record)",
      py::arg("value_precision") = r.precision == Precision::full ? "full" : "printed",
      py::arg("length_unit") = r.labels.lengthUnit, py::arg("time_unit") = r.labels.timeUnit,
      py::arg("concentration_unit") = r.labels.concentrationUnit, py::arg("time_origin") = r.labels.timeOrigin,
      py::arg("quantities") = names);
  putJob(attrs, r.job);
  return attrs;
}

// The variables are added in the order wells, grid, planes, then quantities, which is the order of
// the Dataset.
Variables variablesOf(py::handle self) {
  const Results& r = self.cast<const Results&>();
  Variables v;
  addWells(v, r, self);
  addGrid(v, r, self);
  addPlanes(v, r, self);
  addQuantities(v, r, self);
  return v;
}

// The variables as xarray.Variable, their attributes with `extra` added (by variable name).
py::object datasetOf(const py::module_& xr, py::handle self, const py::dict& extra) {
  // `extra` maps a variable name to a dict of attributes merged over the built ones, so a key
  // there replaces one of the same name.
  py::dict variables;
  const Variables all = variablesOf(self);
  for (auto [name, entry] : all.all()) {
    const py::tuple e = py::reinterpret_borrow<py::tuple>(entry);
    py::dict attrs = e[2].cast<py::dict>();
    if (extra.contains(name)) attrs.attr("update")(extra[name]);
    variables[name] = xr.attr("Variable")(e[0], e[1], attrs);
  }
  // The Dataset is built raw, and then decode_cf applies _FillValue, the time units and calendar,
  // and the coordinates attributes, as open_dataset does for the file.
  const py::object raw = xr.attr("Dataset")(variables, py::arg("attrs") = globals(self.cast<const Results&>()));
  return xr.attr("decode_cf")(raw);
}

// Without xarray: each variable's values as a numpy array (the names as str
// arrays), with "dims" and "units" by variable name and "attrs" the globals.
py::dict arraysOf(py::handle self, const py::dict& extra) {
  py::dict out, dims, units;
  const Variables all = variablesOf(self);
  for (auto [name, entry] : all.all()) {
    const py::tuple e = py::reinterpret_borrow<py::tuple>(entry);
    py::dict attrs = e[2].cast<py::dict>();
    if (extra.contains(name)) attrs.attr("update")(extra[name]);
    const std::string n = py::str(name);
    // The names become numpy str arrays here instead of object arrays. Every other variable keeps
    // its view or array as built.
    out[name] = n == "well_name" || n == "plane_name" ? py::module_::import("numpy").attr("array")(e[1], "str") : e[1];
    dims[name] = e[0];
    // units holds an entry only for variables that have a unit.
    if (attrs.contains("units")) units[name] = attrs["units"];
  }
  out["dims"] = dims;
  out["units"] = units;
  out["attrs"] = globals(self.cast<const Results&>());
  return out;
}

}  // namespace

// This raises ImportError, naming xarray, when the package is missing.
py::object resultsDataset(py::handle self) { return datasetOf(importXarray(), self, py::dict()); }

py::object labelledResults(py::handle self, const std::string& dischargeUnit) {
  py::dict extra;
  // The discharge unit is added only for quantities that have discharge values, and only when a
  // unit is known.
  if (!dischargeUnit.empty()) {
    for (const Quantity& q : self.cast<const Results&>().quantities) {
      if (!q.discharge.empty()) extra[py::str(q.name + "_discharge")] = py::dict(py::arg("units") = dischargeUnit);
    }
  }
  py::module_ xr;
  // A missing xarray is not an error here: it leads to the plain dict. Any other import failure
  // propagates.
  try {
    xr = py::module_::import("xarray");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    return arraysOf(self, extra);
  }
  return datasetOf(xr, self, extra);
}

}  // namespace plumex::python
