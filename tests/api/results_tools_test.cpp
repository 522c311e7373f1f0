// The results file as the tools hydrologists open it: xarray opens the whole
// file as one Dataset (dimensions, names, units, every value the same
// double), GDAL sees the grid as a raster (size, geotransform, a band per
// time and layer), and ParaView's CF reader (VTK's vtkNetCDFCFReader) reads
// the grid as an image with its times. Expected sizes and coordinates follow
// from LAGOON's input: x 0 .. 800 by 40, y -80 .. 80 by 10, z 0 .. 15 by 5,
// distributions at 1095 and 2190 d, five wells, output times 0 .. 3650 by 182.5.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "../programs/harness.hpp"
#include "plumex/results.hpp"

namespace plumex {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// The standard output of `command`, and whether it succeeded.
struct Output {
  bool ok = false;
  std::string text;
};
Output runCommand(const std::string& command) {
  Output out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.text.append(buffer, n);
  out.ok = pclose(pipe) == 0;
  return out;
}

// Asked once per module: importing xarray takes seconds.
bool pythonHas(const std::string& module) {
  static std::map<std::string, bool> known;
  const auto [at, added] = known.try_emplace(module, false);
  if (added) at->second = runCommand("'" PLUMEX_PYTHON "' -c 'import " + module + "'").ok;
  return at->second;
}

class ResultsTools : public ::testing::Test {
 protected:
  void SetUp() override {
    job = readJob(fs::path(PLUMEX_SOURCE_DIR) / "examples" / "LAGOON.INP", 3);
    labels = JobLabels{.title = "Lagoon \xE2\x80\x93 nitrate",
                       .lengthUnit = "m",
                       .timeUnit = "d",
                       .concentrationUnit = "mg/L",
                       .timeOrigin = "",
                       .wellNames = {"MW-1", "MW-2", "MW-3", "MW-4", "MW-5"}};
  }
  // The results of LAGOON written as `name`, with every value in the text
  // file NAME.txt (one per line, 17 digits: the same double), wells first.
  fs::path write(const std::string& name, const Results& results) {
    const fs::path file = dir.work() / name;
    writeResultsFile(results, file);
    std::ofstream values(dir.work() / (name + ".txt"));
    char text[40];
    for (const std::vector<double>* part : {&results.quantities[0].wells, &results.quantities[0].grid}) {
      for (double v : *part) {
        std::snprintf(text, sizeof text, "%.17g\n", v);
        values << text;
      }
    }
    return file;
  }
  Output python(const std::string& script) {
    std::ofstream(dir.work() / "check.py") << script;
    return runCommand("cd '" + dir.work().string() + "' && '" PLUMEX_PYTHON "' check.py");
  }

  ScratchDir dir;
  Job job;
  JobLabels labels;
};

TEST_F(ResultsTools, XarrayOpensTheWholeFileAsOneDataset) {
  if (!pythonHas("xarray")) GTEST_SKIP() << "xarray is not installed (Debian's python3-xarray)";
  write("LAGOON.nc", evaluate(job, labels));
  labels.timeOrigin = "2020-01-01";
  write("DATED.nc", evaluate(job, labels));
  const Output out = python(R"(
import numpy as np, xarray as xr
ds = xr.open_dataset('LAGOON.nc')
assert dict(ds.sizes) == {'time': 2, 'z': 4, 'y': 17, 'x': 21, 'well': 5, 'well_time': 21}, dict(ds.sizes)
assert ds.concentration.dims == ('time', 'z', 'y', 'x'), ds.concentration.dims
assert ds.concentration_at_wells.dims == ('well', 'well_time'), ds.concentration_at_wells.dims
assert list(ds.well_name.values) == ['MW-1', 'MW-2', 'MW-3', 'MW-4', 'MW-5'], ds.well_name.values
assert ds.well_name.attrs['cf_role'] == 'timeseries_id'
assert set(ds.concentration_at_wells.coords) >= {'well_name', 'well_x', 'well_y', 'well_z', 'well_time'}
assert list(ds.well_x.values) == [50, 150, 150, 300, 300] and list(ds.well_z.values) == [7.5, 7.5, 7.5, 2, 13]
for name in ['x', 'y', 'z', 'well_x', 'well_y', 'well_z']:
    assert ds[name].attrs['units'] == 'm', name
assert ds.time.attrs['units'] == 'd' and ds.well_time.attrs['units'] == 'd'
assert ds.concentration.attrs['units'] == 'mg/L' and ds.concentration_at_wells.attrs['units'] == 'mg/L'
assert ds.concentration.attrs['long_name'] == 'concentration'
assert ds.x.attrs['standard_name'] == 'projection_x_coordinate' and ds.time.attrs['standard_name'] == 'time'
assert ds.z.attrs['positive'] == 'up'
assert np.array_equal(ds.x.values, np.arange(21) * 40.0) and np.array_equal(ds.y.values, -80 + np.arange(17) * 10.0)
assert np.array_equal(ds.z.values, [0, 5, 10, 15]) and np.array_equal(ds.time.values, [1095, 2190])
assert np.array_equal(ds.well_time.values, np.arange(21) * 182.5)
assert ds.attrs['Conventions'] == 'CF-1.8' and ds.attrs['title'] == 'Lagoon \u2013 nitrate', ds.attrs
assert ds.attrs['source'].startswith('plumex ') and ds.attrs['history']
assert ds.attrs['job_program'] == 3 and ds.attrs['job_V'] == 0.3 and list(ds.attrs['job_HCONC']) == [20, 45, 80, 60, 30, 0]
assert ds.attrs['job_TITLE'].startswith('Seepage lagoon: nitrate') and ds.attrs['value_precision'] == 'full'
expected = np.loadtxt('LAGOON.nc.txt')
assert np.array_equal(ds.concentration_at_wells.values.ravel(), expected[:105])
assert np.array_equal(ds.concentration.values.ravel(), expected[105:])
dated = xr.open_dataset('DATED.nc')
assert dated.time.values[0] == np.datetime64('2022-12-31'), dated.time.values
assert dated.well_time.values[1] == np.datetime64('2020-07-01T12:00'), dated.well_time.values
print('ok')
)");
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "ok\n");
}

// A value that is missing (a field of asterisks) is a fill value to every reader.
TEST_F(ResultsTools, MissingValuesAreFillValues) {
  if (!pythonHas("xarray")) GTEST_SKIP() << "xarray is not installed (Debian's python3-xarray)";
  Results results = evaluate(job, labels);
  results.precision = Precision::printed;
  results.quantities[0].wells[6] = std::nan("");
  results.quantities[0].grid[0] = std::nan("");
  write("LAGOON.nc", results);
  const Output out = python(R"(
import numpy as np, xarray as xr
ds = xr.open_dataset('LAGOON.nc', mask_and_scale=False)
assert np.isnan(ds.concentration_at_wells.attrs['_FillValue'])
masked = xr.open_dataset('LAGOON.nc')
assert np.isnan(masked.concentration_at_wells.values[0, 6]) and np.isnan(masked.concentration.values[0, 0, 0, 0])
assert np.count_nonzero(np.isnan(masked.concentration.values)) == 1
assert masked.attrs['value_precision'] == 'printed'
print('ok')
)");
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "ok\n");
}

// A user adds to a copy of a results file with the tools (a variable of their
// own), and readResultsFile still reads it: the file is one NetCDF opens for
// writing. (Beside its run, JOB.nc is part of the set the record holds.)
TEST_F(ResultsTools, ToolsCanAddToTheFile) {
  if (!pythonHas("netCDF4")) GTEST_SKIP() << "netCDF4 is not installed (Debian's python3-netcdf4)";
  const Results written = evaluate(job, labels);
  const fs::path file = write("LAGOON.nc", written);
  const Output out = python(R"(
import netCDF4
ds = netCDF4.Dataset('LAGOON.nc', 'a')
note = ds.createVariable('sampled', 'f8', ('well',))
note[:] = [1, 2, 3, 4, 5]
ds.comment = 'checked'
ds.close()
print('ok')
)");
  ASSERT_EQ(out.text, "ok\n");
  const Results read = readResultsFile(file);
  EXPECT_EQ(read.labels.wellNames, labels.wellNames);
  EXPECT_EQ(read.quantities.front().grid, written.quantities.front().grid);
}

TEST_F(ResultsTools, GdalSeesTheGridAsARaster) {
  if (std::string(PLUMEX_GDALINFO).empty()) GTEST_SKIP() << "gdalinfo is not installed (Debian's gdal-bin)";
  const fs::path file = write("LAGOON.nc", evaluate(job, labels));
  const Output out = runCommand(std::string("'" PLUMEX_GDALINFO "' 'NETCDF:\"") + file.string() + "\":concentration'");
  ASSERT_TRUE(out.ok) << out.text;
  EXPECT_NE(out.text.find("\nSize is 21, 17\n"), std::string::npos) << out.text;
  // The cells' corners: half a spacing before the first node in x, after the last in y.
  EXPECT_NE(out.text.find("\nOrigin = (-20.000000000000000,85.000000000000000)\n"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("\nPixel Size = (40.000000000000000,-10.000000000000000)\n"), std::string::npos) << out.text;
  std::size_t bands = 0;
  for (std::size_t at = 0; (at = out.text.find("\nBand ", at)) != std::string::npos; ++at) ++bands;
  EXPECT_EQ(bands, 8u);  // 2 times of 4 layers
  EXPECT_NE(out.text.find("concentration#units=mg/L"), std::string::npos) << out.text;
}

TEST_F(ResultsTools, ParaViewsReaderReadsTheGridWithItsTimes) {
  if (!pythonHas("vtkmodules.vtkIONetCDF")) GTEST_SKIP() << "VTK's Python module is not installed (python3-vtk9)";
  write("LAGOON.nc", evaluate(job, labels));
  const Output out = python(R"(
from vtkmodules.vtkCommonCore import vtkLogger
from vtkmodules.vtkCommonExecutionModel import vtkStreamingDemandDrivenPipeline as pipeline
from vtkmodules.vtkIONetCDF import vtkNetCDFCFReader
vtkLogger.SetStderrVerbosity(vtkLogger.VERBOSITY_OFF)
reader = vtkNetCDFCFReader()
reader.SetFileName('LAGOON.nc')
reader.UpdateInformation()
assert reader.GetOutputInformation(0).Get(pipeline.TIME_STEPS()) == (1095.0, 2190.0)
reader.UpdateTimeStep(2190.0)
grid = reader.GetOutput()
assert grid.GetClassName() == 'vtkImageData', grid.GetClassName()
assert grid.GetDimensions() == (21, 17, 4), grid.GetDimensions()
assert grid.GetBounds() == (0.0, 800.0, -80.0, 80.0, 0.0, 15.0), grid.GetBounds()
values = grid.GetPointData().GetArray('concentration')
expected = [float(line) for line in open('LAGOON.nc.txt')][105 + 1428:]
assert [values.GetValue(n) for n in range(values.GetNumberOfTuples())] == expected
print('ok')
)");
  EXPECT_TRUE(out.ok) << out.text;
  EXPECT_EQ(out.text, "ok\n");
}

}  // namespace
}  // namespace plumex
