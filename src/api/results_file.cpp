// The results file: a Results as NetCDF-4 with the CF-1.8 conventions, through
// Debian's libnetcdf (C API), and read back. docs/library.md shows the layout.
//
// The file is made in memory and written by plain POSIX calls, and read whole
// by the library's bounded reader before NetCDF parses it in memory: HDF5
// neither takes a lock on the file (a whole-file writer that holds one on its
// temporary would be refused) nor meets a failed write (see kEmptyFile), a
// FIFO is never opened, and the same results give the same bytes (the date of
// a run is in its record).
#include <fcntl.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "api/file_reading.hpp"
#include "api/results_access.hpp"
#include "plumex/results.hpp"

namespace plumex {
namespace {

using Kind = ResultsError::Kind;

// The NetCDF library is not thread-safe: its calls take turns.
std::mutex& netcdfTurn() {
  static std::mutex turn;
  return turn;
}

// A NetCDF call that failed, with its message; the caller names the file.
struct NetcdfFailure {
  std::string what;
};

void check(int status, const std::string& what) {
  if (status != NC_NOERR) throw NetcdfFailure{what + ": " + nc_strerror(status)};
}

// An empty netCDF-4 file, as nc_create(NC_NETCDF4) and nc_close make it with
// NetCDF 4.9.0 and HDF5 1.10.8 (its _NCProperties say so). A results file is
// made from it in memory: its root group tracks the order in which things are
// made, which NetCDF needs to open a file for writing later (to add to a
// results file with xarray, say) and which a file begun by nc_create_mem
// lacks. Nothing is written to disk by HDF5: a full disk or a file size limit
// met by HDF5 ends in a failed close that NetCDF 4.9.0 does not survive.
constexpr unsigned char kEmptyFile[] = {
    0x89, 0x48, 0x44, 0x46, 0x0d, 0x0a, 0x1a, 0x0a, 0x02, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xef, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x94, 0x33, 0x45, 0x0f, 0x4f, 0x48, 0x44, 0x52, 0x02, 0x0c, 0xb4, 0x02, 0x22,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0x0a, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x15, 0x1c, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0x0c, 0x45, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x0e, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00,
    0x5f, 0x4e, 0x43, 0x50, 0x72, 0x6f, 0x70, 0x65, 0x72, 0x74, 0x69, 0x65, 0x73, 0x00, 0x13, 0x00, 0x00, 0x00, 0x22,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e, 0x3d, 0x32, 0x2c, 0x6e, 0x65,
    0x74, 0x63, 0x64, 0x66, 0x3d, 0x34, 0x2e, 0x39, 0x2e, 0x30, 0x2c, 0x68, 0x64, 0x66, 0x35, 0x3d, 0x31, 0x2e, 0x31,
    0x30, 0x2e, 0x38, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0e, 0x8d, 0x8c, 0x55,
};

// The dimensions and variables of a results file; -1 for one it has not.
struct Layout {
  int well = -1, wellTime = -1, x = -1, y = -1, z = -1, time = -1;
  int plane = -1, planeTime = -1;
};

// A control plane's window, each bound a variable "plane_NAME(plane)".
struct WindowBound {
  const char* name;
  double PlaneWindow::*value;
};
constexpr WindowBound kWindowBounds[] = {{"plane_x", &PlaneWindow::x},
                                         {"plane_y_from", &PlaneWindow::yFrom},
                                         {"plane_y_to", &PlaneWindow::yTo},
                                         {"plane_z_from", &PlaneWindow::zFrom},
                                         {"plane_z_to", &PlaneWindow::zTo}};

// The job's values, each an attribute "job_NAME" of the file.
struct DoubleValue {
  const char* name;
  double ProblemData::*value;
};
struct CountValue {
  const char* name;
  std::int32_t ProblemData::*value;
};
struct ListValue {
  const char* name;
  std::vector<double> ProblemData::*value;
};
constexpr DoubleValue kDoubles[] = {
    {"V", &ProblemData::V},
    {"ALPHAL", &ProblemData::ALPHAL},
    {"ALPHATH", &ProblemData::ALPHATH},
    {"ALPHATV", &ProblemData::ALPHATV},
    {"DSTAR", &ProblemData::DSTAR},
    {"THICK", &ProblemData::THICK},
    {"DECAY", &ProblemData::DECAY},
    {"RETARD", &ProblemData::RETARD},
    {"WIDTH", &ProblemData::WIDTH},
    {"Z1", &ProblemData::Z1},
    {"Z2", &ProblemData::Z2},
    {"CO", &ProblemData::CO},
    {"SRCDECAY", &ProblemData::SRCDECAY},
    {"tMIN", &ProblemData::tMIN},
    {"tMAX", &ProblemData::tMAX},
    {"DELt", &ProblemData::DELt},
    {"XMIN", &ProblemData::XMIN},
    {"XMAX", &ProblemData::XMAX},
    {"DX", &ProblemData::DX},
    {"YMIN", &ProblemData::YMIN},
    {"YMAX", &ProblemData::YMAX},
    {"DY", &ProblemData::DY},
    {"ZMIN", &ProblemData::ZMIN},
    {"ZMAX", &ProblemData::ZMAX},
    {"DZ", &ProblemData::DZ},
};
constexpr CountValue kCounts[] = {{"NGAUSS", &ProblemData::NGAUSS},
                                  {"NTERMS", &ProblemData::NTERMS},
                                  {"NHIST", &ProblemData::NHIST},
                                  {"NOBS", &ProblemData::NOBS},
                                  {"NTIMES", &ProblemData::NTIMES}};
constexpr ListValue kLists[] = {{"HTIME", &ProblemData::HTIME}, {"HCONC", &ProblemData::HCONC},
                                {"XOBS", &ProblemData::XOBS},   {"YOBS", &ProblemData::YOBS},
                                {"ZOBS", &ProblemData::ZOBS},   {"TIMES", &ProblemData::TIMES}};

// The NetCDF calls that make a results file, each checked.
class Writer {
 public:
  explicit Writer(int nc) : nc_(nc) {}
  int dim(const char* name, std::size_t length) {
    int id = -1;
    check(nc_def_dim(nc_, name, length, &id), std::string("dimension ") + name);
    return id;
  }
  int var(const std::string& name, nc_type type, std::initializer_list<int> dims) {
    const std::vector<int> ids(dims);
    int id = -1;
    check(nc_def_var(nc_, name.c_str(), type, static_cast<int>(ids.size()), ids.data(), &id), "variable " + name);
    return id;
  }
  void text(int var, const char* name, std::string_view value) {
    if (var != NC_GLOBAL && value.empty()) return;  // a unit that is not known is not said
    check(nc_put_att_text(nc_, var, name, value.size(), value.data()), std::string("attribute ") + name);
  }
  void doubles(int var, const char* name, const double* values, std::size_t n) {
    check(nc_put_att_double(nc_, var, name, NC_DOUBLE, n, values), std::string("attribute ") + name);
  }
  void ints(int var, const char* name, int value) {
    check(nc_put_att_int(nc_, var, name, NC_INT, 1, &value), std::string("attribute ") + name);
  }
  void bytes(int var, const char* name, std::string_view value) {
    check(
        nc_put_att_uchar(nc_, var, name, NC_UBYTE, value.size(), reinterpret_cast<const unsigned char*>(value.data())),
        std::string("attribute ") + name);
  }
  void missingIsNan(int var) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    check(nc_def_var_fill(nc_, var, 0, &nan), "fill value");
  }
  void values(int var, const std::vector<double>& v) {
    if (!v.empty()) check(nc_put_var_double(nc_, var, v.data()), "values");
  }
  void strings(int var, const std::vector<std::string>& v) {
    std::vector<const char*> p;
    for (const std::string& s : v) p.push_back(s.c_str());
    if (!p.empty()) check(nc_put_var_string(nc_, var, p.data()), "well names");
  }
  int id() const { return nc_; }

 private:
  int nc_;
};

// "d since 2020-01-01" when the labels date time 0.
std::string timeUnits(const JobLabels& labels) {
  if (labels.timeOrigin.empty() || labels.timeUnit.empty()) return labels.timeUnit;
  return labels.timeUnit + " since " + labels.timeOrigin;
}

void writeGlobals(Writer& w, const Results& r) {
  w.text(NC_GLOBAL, "Conventions", "CF-1.8");
  w.text(NC_GLOBAL, "title", r.labels.title);
  w.text(NC_GLOBAL, "source", std::string("plumex ") + version());
  w.text(NC_GLOBAL, "history", std::string("written by plumex ") + version() + " (the date of a run is in its record)");
  w.text(NC_GLOBAL, "value_precision", r.precision == Precision::full ? "full" : "printed");
  w.text(NC_GLOBAL, "length_unit", r.labels.lengthUnit);
  w.text(NC_GLOBAL, "time_unit", r.labels.timeUnit);
  w.text(NC_GLOBAL, "concentration_unit", r.labels.concentrationUnit);
  w.text(NC_GLOBAL, "time_origin", r.labels.timeOrigin);
  std::string names;
  for (const Quantity& q : r.quantities) names += (names.empty() ? "" : " ") + q.name;
  w.text(NC_GLOBAL, "quantities", names);
  const ProblemData& p = r.job.values;
  w.ints(NC_GLOBAL, "job_program", r.job.program);
  // The title as text (UTF-8), and its bytes as well when they are not UTF-8.
  w.text(NC_GLOBAL, "job_TITLE", detail::utf8Text(p.TITLE));
  if (!detail::isUtf8(p.TITLE)) w.bytes(NC_GLOBAL, "job_TITLE_bytes", p.TITLE);
  for (const DoubleValue& d : kDoubles) w.doubles(NC_GLOBAL, (std::string("job_") + d.name).c_str(), &(p.*d.value), 1);
  for (const CountValue& c : kCounts) w.ints(NC_GLOBAL, (std::string("job_") + c.name).c_str(), p.*c.value);
  for (const ListValue& l : kLists) {
    const std::vector<double>& v = p.*l.value;
    if (!v.empty()) w.doubles(NC_GLOBAL, (std::string("job_") + l.name).c_str(), v.data(), v.size());
  }
}

// A coordinate variable of the grid. x, y and z have no axis attribute (their
// standard names and z's "positive" say what they are to CF): with one,
// ParaView's reader takes the grid for a spherical one.
int axis(Writer& w, int dim, const char* name, const char* axisName, const char* standardName,
         const std::string& units) {
  const int v = w.var(name, NC_DOUBLE, {dim});
  if (axisName) w.text(v, "axis", axisName);
  w.text(v, "standard_name", standardName);
  w.text(v, "units", units);
  return v;
}

void defineWells(Writer& w, const Results& r, Layout& l) {
  if (!r.wells.empty()) {
    l.well = w.dim("well", r.wells.size());
    const int name = w.var("well_name", NC_STRING, {l.well});
    w.text(name, "cf_role", "timeseries_id");
    w.text(name, "long_name", "well");
    const char* coordinate[] = {"well_x", "well_y", "well_z"};
    const char* standard[] = {"projection_x_coordinate", "projection_y_coordinate", "height"};
    for (int c = 0; c < 3; ++c) {
      const int v = w.var(coordinate[c], NC_DOUBLE, {l.well});
      w.text(v, "standard_name", standard[c]);
      w.text(v, "units", r.labels.lengthUnit);
      if (c == 2) w.text(v, "positive", "up");
    }
  }
  if (!r.wells.empty() && !r.screens.empty()) {
    // Screened wells: their values are means over [bottom, top]; NaN for a point well.
    for (const char* bound : {"well_screen_bottom", "well_screen_top"}) {
      const int v = w.var(bound, NC_DOUBLE, {l.well});
      w.text(v, "units", r.labels.lengthUnit);
      w.text(v, "positive", "up");
      w.missingIsNan(v);
    }
  }
  if (!r.wellTimes.empty()) {
    l.wellTime = w.dim("well_time", r.wellTimes.size());
    const int v = w.var("well_time", NC_DOUBLE, {l.wellTime});
    w.text(v, "standard_name", "time");
    w.text(v, "long_name", "time of the curves at the wells");
    w.text(v, "units", timeUnits(r.labels));
    if (!r.labels.timeOrigin.empty()) w.text(v, "calendar", "standard");
  }
}

// The control planes, only when the results have some: dimensions plane and
// plane_time, the names and the windows' bounds.
void definePlanes(Writer& w, const Results& r, Layout& l) {
  if (r.planes.empty() || r.planeTimes.empty()) return;
  l.plane = w.dim("plane", r.planes.size());
  l.planeTime = w.dim("plane_time", r.planeTimes.size());
  w.text(w.var("plane_name", NC_STRING, {l.plane}), "long_name", "control plane");
  for (const WindowBound& b : kWindowBounds) w.text(w.var(b.name, NC_DOUBLE, {l.plane}), "units", r.labels.lengthUnit);
  const int v = w.var("plane_time", NC_DOUBLE, {l.planeTime});
  w.text(v, "standard_name", "time");
  w.text(v, "long_name", "time of the values across the control planes");
  w.text(v, "units", timeUnits(r.labels));
  if (!r.labels.timeOrigin.empty()) w.text(v, "calendar", "standard");
}

void defineGrid(Writer& w, const Results& r, Layout& l) {
  if (r.gridTimes.empty() || r.nodes() == 0) return;
  l.time = w.dim("time", r.gridTimes.size());
  l.z = w.dim("z", r.grid.z.size());
  l.y = w.dim("y", r.grid.y.size());
  l.x = w.dim("x", r.grid.x.size());
  const int t = axis(w, l.time, "time", "T", "time", timeUnits(r.labels));
  if (!r.labels.timeOrigin.empty()) w.text(t, "calendar", "standard");
  w.text(axis(w, l.z, "z", nullptr, "height", r.labels.lengthUnit), "positive", "up");
  axis(w, l.y, "y", nullptr, "projection_y_coordinate", r.labels.lengthUnit);
  axis(w, l.x, "x", nullptr, "projection_x_coordinate", r.labels.lengthUnit);
}

// Each quantity: NAME on the grid, NAME_at_wells at the wells; NaN (a value
// the programs could not print) is the fill value.
void defineQuantities(Writer& w, const Results& r, const Layout& l) {
  for (const Quantity& q : r.quantities) {
    if (!q.grid.empty() && l.time >= 0) {
      const int v = w.var(q.name, NC_DOUBLE, {l.time, l.z, l.y, l.x});
      w.text(v, "long_name", q.name);
      w.text(v, "units", q.unit);
      w.missingIsNan(v);
    }
    if (!q.wells.empty() && l.well >= 0 && l.wellTime >= 0) {
      const int v = w.var(q.name + "_at_wells", NC_DOUBLE, {l.well, l.wellTime});
      w.text(v, "long_name", q.name + " at the wells");
      w.text(v, "units", q.unit);
      w.text(v, "coordinates", "well_time well_name well_x well_y well_z");
      w.missingIsNan(v);
    }
    if (!q.discharge.empty() && l.plane >= 0) {
      const int d = w.var(q.name + "_discharge", NC_DOUBLE, {l.plane, l.planeTime});
      w.text(d, "long_name", q.name + " mass discharge across the control planes");
      w.text(d, "coordinates", "plane_time plane_name");
      w.missingIsNan(d);
      const int m = w.var(q.name + "_plane_mean", NC_DOUBLE, {l.plane, l.planeTime});
      w.text(m, "long_name", q.name + " flow-weighted mean across the control planes");
      w.text(m, "units", q.unit);
      w.text(m, "coordinates", "plane_time plane_name");
      w.missingIsNan(m);
    }
  }
}

int varId(int nc, const std::string& name) {
  int id = -1;
  check(nc_inq_varid(nc, name.c_str(), &id), "variable " + name);
  return id;
}

void writeValues(Writer& w, const Results& r, const Layout& l) {
  const int nc = w.id();
  if (l.well >= 0) {
    w.strings(varId(nc, "well_name"), r.labels.wellNames);
    std::vector<double> c[3];
    for (const Point& p : r.wells) c[0].push_back(p.x), c[1].push_back(p.y), c[2].push_back(p.z);
    w.values(varId(nc, "well_x"), c[0]);
    w.values(varId(nc, "well_y"), c[1]);
    w.values(varId(nc, "well_z"), c[2]);
  }
  if (l.well >= 0 && !r.screens.empty()) {
    std::vector<double> bottom, top;
    for (const Screen& sc : r.screens) bottom.push_back(sc.bottom), top.push_back(sc.top);
    w.values(varId(nc, "well_screen_bottom"), bottom);
    w.values(varId(nc, "well_screen_top"), top);
  }
  if (l.wellTime >= 0) w.values(varId(nc, "well_time"), r.wellTimes);
  if (l.plane >= 0) {
    w.strings(varId(nc, "plane_name"), r.planeNames);
    for (const WindowBound& b : kWindowBounds) {
      std::vector<double> v;
      for (const PlaneWindow& window : r.planes) v.push_back(window.*b.value);
      w.values(varId(nc, b.name), v);
    }
    w.values(varId(nc, "plane_time"), r.planeTimes);
  }
  if (l.time >= 0) {
    w.values(varId(nc, "time"), r.gridTimes);
    w.values(varId(nc, "z"), r.grid.z);
    w.values(varId(nc, "y"), r.grid.y);
    w.values(varId(nc, "x"), r.grid.x);
  }
  for (const Quantity& q : r.quantities) {
    if (!q.grid.empty() && l.time >= 0) w.values(varId(nc, q.name), q.grid);
    if (!q.wells.empty() && l.well >= 0 && l.wellTime >= 0) w.values(varId(nc, q.name + "_at_wells"), q.wells);
    if (!q.discharge.empty() && l.plane >= 0) {
      w.values(varId(nc, q.name + "_discharge"), q.discharge);
      w.values(varId(nc, q.name + "_plane_mean"), q.planeMean);
    }
  }
}

// The product of counts read from a file, refused when it overflows.
std::size_t product(std::initializer_list<std::size_t> counts) {
  std::size_t p = 1;
  for (const std::size_t n : counts) {
    if (n != 0 && p > std::numeric_limits<std::size_t>::max() / n) throw NetcdfFailure{"dimensions too large"};
    p *= n;
  }
  return p;
}

// The NetCDF calls that read a results file back, each checked. A file of
// `fileBytes` bytes holds at most fileBytes / 8 doubles (a results file is
// not compressed): a variable that claims more is refused before its memory
// is taken.
class Reader {
 public:
  Reader(int nc, std::size_t fileBytes) : nc_(nc), fileBytes_(fileBytes) {}
  bool has(int var, const char* name) const { return nc_inq_att(nc_, var, name, nullptr, nullptr) == NC_NOERR; }
  bool hasVar(const std::string& name) const {
    int id = -1;
    return nc_inq_varid(nc_, name.c_str(), &id) == NC_NOERR;
  }
  std::size_t dim(const char* name) const {
    int id = -1;
    if (nc_inq_dimid(nc_, name, &id) != NC_NOERR) return 0;
    std::size_t n = 0;
    check(nc_inq_dimlen(nc_, id, &n), std::string("dimension ") + name);
    return n;
  }
  std::string text(int var, const char* name) const {
    if (!has(var, name)) return {};
    std::size_t n = 0;
    nc_type type = NC_NAT;
    check(nc_inq_att(nc_, var, name, &type, &n), std::string("attribute ") + name);
    if (type != NC_CHAR) throw NetcdfFailure{std::string("attribute ") + name + " is no text"};
    std::string s(n, '\0');
    if (n > 0) check(nc_get_att_text(nc_, var, name, s.data()), std::string("attribute ") + name);
    return s;
  }
  std::string varText(const std::string& var, const char* name) const { return text(varId(nc_, var), name); }
  std::string bytes(int var, const char* name) const {
    std::size_t n = 0;
    check(nc_inq_attlen(nc_, var, name, &n), std::string("attribute ") + name);
    std::string s(n, '\0');
    if (n > 0)
      check(nc_get_att_uchar(nc_, var, name, reinterpret_cast<unsigned char*>(s.data())),
            std::string("attribute ") + name);
    return s;
  }
  std::vector<double> doubles(int var, const char* name) const {
    if (!has(var, name)) return {};
    std::size_t n = 0;
    check(nc_inq_attlen(nc_, var, name, &n), std::string("attribute ") + name);
    std::vector<double> v(n);
    if (n > 0) check(nc_get_att_double(nc_, var, name, v.data()), std::string("attribute ") + name);
    return v;
  }
  double number(const char* name) const {
    const std::vector<double> v = doubles(NC_GLOBAL, name);
    if (v.size() != 1) throw NetcdfFailure{std::string("attribute ") + name + " is missing"};
    return v.front();
  }
  int integer(const char* name) const {
    int value = 0;
    std::size_t n = 0;
    check(nc_inq_attlen(nc_, NC_GLOBAL, name, &n), std::string("attribute ") + name);
    if (n != 1) throw NetcdfFailure{std::string("attribute ") + name + " is not one number"};
    check(nc_get_att_int(nc_, NC_GLOBAL, name, &value), std::string("attribute ") + name);
    return value;
  }
  // The values of variable `name`, which must hold `n`.
  std::vector<double> values(const std::string& name, std::size_t n) const {
    const int id = sized(name, n);
    std::vector<double> v(n);
    if (n > 0) check(nc_get_var_double(nc_, id, v.data()), "variable " + name);
    return v;
  }
  std::vector<std::string> strings(const std::string& name, std::size_t n) const {
    const int id = sized(name, n);
    nc_type type = NC_NAT;
    check(nc_inq_vartype(nc_, id, &type), "variable " + name);
    if (type != NC_STRING) throw NetcdfFailure{"variable " + name + " holds no strings"};
    std::vector<char*> p(n, nullptr);
    if (n > 0) check(nc_get_var_string(nc_, id, p.data()), "variable " + name);
    std::vector<std::string> v;
    for (char* s : p) v.emplace_back(s ? s : "");
    if (n > 0) nc_free_string(n, p.data());
    return v;
  }

 private:
  // The id of variable `name`, which must hold `n` values, no more than the file can.
  int sized(const std::string& name, std::size_t n) const {
    const int id = varId(nc_, name);
    int dims = 0;
    check(nc_inq_varndims(nc_, id, &dims), "variable " + name);
    std::vector<int> ids(static_cast<std::size_t>(std::max(dims, 0)));
    check(nc_inq_vardimid(nc_, id, ids.data()), "variable " + name);
    std::size_t size = 1;
    for (int d : ids) {
      std::size_t len = 0;
      check(nc_inq_dimlen(nc_, d, &len), "variable " + name);
      size = product({size, len});
    }
    if (size > fileBytes_ / sizeof(double))
      throw NetcdfFailure{"variable " + name + " holds more values than the file"};
    if (size != n) {
      throw NetcdfFailure{"variable " + name + " holds " + std::to_string(size) + " values, not " + std::to_string(n)};
    }
    return id;
  }

  int nc_;
  std::size_t fileBytes_;
};

void readJobValues(const Reader& in, Job& job) {
  job.program = in.integer("job_program");
  ProblemData& p = job.values;
  p.TITLE =
      in.has(NC_GLOBAL, "job_TITLE_bytes") ? in.bytes(NC_GLOBAL, "job_TITLE_bytes") : in.text(NC_GLOBAL, "job_TITLE");
  for (const DoubleValue& d : kDoubles) p.*d.value = in.number((std::string("job_") + d.name).c_str());
  for (const CountValue& c : kCounts) p.*c.value = in.integer((std::string("job_") + c.name).c_str());
  for (const ListValue& l : kLists) p.*l.value = in.doubles(NC_GLOBAL, (std::string("job_") + l.name).c_str());
}

Results readImage(const Reader& in) {
  Results r;
  const std::string precision = in.text(NC_GLOBAL, "value_precision");
  if (precision != "full" && precision != "printed") throw NetcdfFailure{"no value_precision"};
  r.precision = precision == "full" ? Precision::full : Precision::printed;
  readJobValues(in, r.job);
  r.labels.title = in.text(NC_GLOBAL, "title");
  r.labels.lengthUnit = in.text(NC_GLOBAL, "length_unit");
  r.labels.timeUnit = in.text(NC_GLOBAL, "time_unit");
  r.labels.concentrationUnit = in.text(NC_GLOBAL, "concentration_unit");
  r.labels.timeOrigin = in.text(NC_GLOBAL, "time_origin");
  const std::size_t wells = in.dim("well"), wellTimes = in.dim("well_time");
  if (wells > 0) {
    r.labels.wellNames = in.strings("well_name", wells);
    const std::vector<double> x = in.values("well_x", wells), y = in.values("well_y", wells),
                              z = in.values("well_z", wells);
    for (std::size_t w = 0; w < wells; ++w) r.wells.push_back({x[w], y[w], z[w]});
  }
  if (wells > 0 && in.hasVar("well_screen_bottom")) {
    const std::vector<double> bottom = in.values("well_screen_bottom", wells),
                              top = in.values("well_screen_top", wells);
    for (std::size_t w = 0; w < wells; ++w) r.screens.push_back({bottom[w], top[w]});
  }
  if (wellTimes > 0) r.wellTimes = in.values("well_time", wellTimes);
  const std::size_t planes = in.dim("plane"), planeTimes = in.dim("plane_time");
  if (planes > 0 && planeTimes > 0) {
    r.planeNames = in.strings("plane_name", planes);
    r.planes.resize(planes);
    for (const WindowBound& b : kWindowBounds) {
      const std::vector<double> v = in.values(b.name, planes);
      for (std::size_t k = 0; k < planes; ++k) r.planes[k].*b.value = v[k];
    }
    r.planeTimes = in.values("plane_time", planeTimes);
  }
  const std::size_t times = in.dim("time");
  if (times > 0) {
    r.gridTimes = in.values("time", times);
    r.grid.x = in.values("x", in.dim("x"));
    r.grid.y = in.values("y", in.dim("y"));
    r.grid.z = in.values("z", in.dim("z"));
  }
  const std::string names = in.text(NC_GLOBAL, "quantities");
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find(' ', at), names.size());
    Quantity& q = r.quantities.emplace_back();
    q.name = names.substr(at, end - at);
    at = end + 1;
    const std::string atWells = q.name + "_at_wells";
    if (in.hasVar(q.name))
      q.grid = in.values(q.name, product({times, r.grid.x.size(), r.grid.y.size(), r.grid.z.size()}));
    if (in.hasVar(atWells)) q.wells = in.values(atWells, product({wells, wellTimes}));
    if (in.hasVar(q.name + "_discharge")) {
      q.discharge = in.values(q.name + "_discharge", product({planes, planeTimes}));
      q.planeMean = in.values(q.name + "_plane_mean", product({planes, planeTimes}));
    }
    if (in.hasVar(q.name))
      q.unit = in.varText(q.name, "units");
    else if (in.hasVar(atWells))
      q.unit = in.varText(atWells, "units");
  }
  detail::checkShape(r);
  return r;
}

// The memory an in-memory file lives in, owned by NetCDF while the file is
// open and by this once it is closed.
struct Image {
  NC_memio memio{};
  ~Image() { std::free(memio.memory); }
};

// The length of an HDF5 file image: its superblock's end-of-file address
// (relative to the base address, two addresses after it in every version of
// the superblock), whose place depends on the version. The memory of an image
// is larger than its data. The whole memory when the image does not say.
std::size_t hdf5Length(std::string_view image) {
  if (image.size() < 64 || image.substr(0, 8) != "\x89HDF\r\n\x1a\n") return image.size();
  const auto version = static_cast<unsigned char>(image[8]);
  const std::size_t offsetSize = static_cast<unsigned char>(image[version < 2 ? 13 : 9]);
  if (offsetSize != 8 || version > 3) return image.size();
  const std::size_t base = version == 0 ? 24 : version == 1 ? 28 : 12;
  const auto address = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t b = 0; b < 8; ++b) v |= std::uint64_t{static_cast<unsigned char>(image[at + b])} << (8 * b);
    return v;
  };
  const std::uint64_t end = address(base) + address(base + 2 * offsetSize);
  return end > 0 && end <= image.size() ? static_cast<std::size_t>(end) : image.size();
}

// The results file in memory.
void makeImage(const Results& results, Image& image) {
  const std::lock_guard<std::mutex> turn(netcdfTurn());
  NC_memio start{sizeof kEmptyFile, std::malloc(sizeof kEmptyFile), 0};
  if (!start.memory) throw std::bad_alloc();
  std::memcpy(start.memory, kEmptyFile, sizeof kEmptyFile);
  int nc = 0;
  check(nc_open_memio("results", NC_WRITE, &start, &nc), "the file");  // NetCDF owns the memory now
  try {
    check(nc_redef(nc), "the file");
    Writer w(nc);
    Layout l;
    writeGlobals(w, results);
    defineWells(w, results, l);
    defineGrid(w, results, l);
    definePlanes(w, results, l);
    defineQuantities(w, results, l);
    check(nc_enddef(nc), "the file");
    writeValues(w, results, l);
  } catch (...) {
    nc_abort(nc);
    throw;
  }
  check(nc_close_memio(nc, &image.memio), "the file");
}

// Writes `bytes` as `path` (made or emptied); the system's reason when it cannot.
void writeBytes(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw NetcdfFailure{std::strerror(errno)};
  int error = 0;
  while (!bytes.empty() && error == 0) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) throw NetcdfFailure{std::strerror(error)};
}

}  // namespace

namespace detail {

void writeResultsFileAt(const Results& results, const std::filesystem::path& path, const std::string& shown) {
  checkShape(results);
  try {
    Image image;
    makeImage(results, image);
    const std::string_view all(static_cast<const char*>(image.memio.memory), image.memio.size);
    writeBytes(path, all.substr(0, hdf5Length(all)));
  } catch (const NetcdfFailure& e) {
    ::unlink(path.c_str());
    throw ResultsError(Kind::failed, "cannot write " + shown + ": " + e.what);
  }
}

}  // namespace detail

// Written beside `file` under a temporary name and renamed into place, so that
// a write that fails leaves an earlier file as it was and nothing else there.
void writeResultsFile(const Results& results, const std::filesystem::path& file) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::string temporary = (dir / ("." + file.filename().string() + ".part-XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw ResultsError(Kind::failed, "cannot write " + file.string() + ": " + std::strerror(errno));
  // mkstemp makes the file readable by its owner only; a results file gets the
  // mode any new file of the user gets, so that others may read it as they may
  // read the programs' files beside it.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  try {
    detail::writeResultsFileAt(results, temporary, file.string());
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temporary.c_str());
    throw ResultsError(Kind::failed, "cannot write " + file.string() + ": " + why);
  }
}

Results readResultsFile(const std::filesystem::path& file) {
  std::string bytes = detail::readRegularFile(file, "results file", std::numeric_limits<std::uintmax_t>::max() / 2);
  const std::lock_guard<std::mutex> turn(netcdfTurn());
  int nc = 0;
  const int opened = nc_open_mem(file.c_str(), NC_NOWRITE, bytes.size(), bytes.data(), &nc);
  if (opened != NC_NOERR) {
    throw ResultsError(Kind::refused, file.string() + ": not a results file of plumex (" + nc_strerror(opened) + ")");
  }
  try {
    Results results = readImage(Reader(nc, bytes.size()));
    nc_close(nc);
    return results;
  } catch (const NetcdfFailure& e) {
    nc_close(nc);
    throw ResultsError(Kind::refused, file.string() + ": not a results file of plumex (" + e.what + ")");
  } catch (const std::invalid_argument& e) {
    nc_close(nc);
    throw ResultsError(Kind::refused, file.string() + ": not a results file of plumex (" + e.what() + ")");
  } catch (...) {
    nc_close(nc);
    throw;
  }
}

}  // namespace plumex
