// What a Monte Carlo folder and a calibration folder add to the report, from
// small folders written here: the largest probabilities and the band at the
// median's peak read off by hand, the ranking by the strongest correlation,
// the estimates rounded, and the PNG figures inline.
#include "report/studies.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "report/html.hpp"

namespace plumex::report {
namespace {
namespace fs = std::filesystem;

class Studies : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("plumex-studies-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(folder_ / name) << text; }
  fs::path folder_;
};

TEST_F(Studies, MonteCarloBandsProbabilitiesAndRanking) {
  write("summary.txt",
        "well A\n  P(C > 100 mg/L within the output times) = 0.5\n  P(C > 200 mg/L within the output times) = 0.1\n");
  write("wells.csv",
        "well,x,y,z,time,mean,sd,p05,p10,p25,p50,p75,p90,p95,exceed_1,exceed_2\n"
        "A,1,0,0,10,5,1,1.23456,2,3,40.0001,5,6,7,0.25,0\n"
        "A,1,0,0,20,5,1,11,12,13,140.04,15,16,17,0.5,0.125\n"
        "A,1,0,0,30,5,1,21,22,23,90,25,26,27,0.375,0.0625\n"
        "\"B,2\",2,0,0,10,5,1,1,2,3,4,5,6,7,0,0\n");
  write("sensitivity.csv",
        "parameter,peak:A,first_above_1:A\n"
        "porosity,0.1,-0.2\n"
        "source.factor,0.95,-0.5\n"
        "conductivity,0.3,-0.876543\n");
  JobLabels labels;
  labels.timeUnit = "d";
  const std::string html = monteCarloFindings(folder_, ReadingClock(labels), {"mg/L", "mg/d"});
  // A's median peaks at 20 d (140.04); the largest fractions are 0.5 and 0.125.
  EXPECT_NE(html.find("<thead><tr><th>well</th><th>median peak time</th><th>p05 (mg/L)</th><th>p25 (mg/L)</th>"
                      "<th>p50 (mg/L)</th><th>p75 (mg/L)</th><th>p95 (mg/L)</th><th>largest P(above 100 mg/L)</th>"
                      "<th>largest P(above 200 mg/L)</th></tr></thead>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td>A</td><td>20 d</td><td>11</td><td>13</td><td>140</td><td>15</td><td>17</td>"
                      "<td>0.5</td><td>0.125</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<tr><td>B,2</td><td>10 d</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<tbody>\n<tr><td>1</td><td>source.factor</td><td>0.95</td><td>peak:A</td></tr>\n"
                      "<tr><td>2</td><td>conductivity</td><td>-0.8765</td><td>first_above_1:A</td></tr>\n"
                      "<tr><td>3</td><td>porosity</td><td>-0.2</td><td>first_above_1:A</td></tr>\n"),
            std::string::npos)
      << html;
  // A folder with no tables adds nothing.
  fs::remove(folder_ / "wells.csv");
  fs::remove(folder_ / "sensitivity.csv");
  EXPECT_EQ(monteCarloFindings(folder_, ReadingClock(labels), {}), "");
}

TEST_F(Studies, FitEstimatesRoundedAndFiguresInline) {
  write("estimates.csv",
        "name,estimate,se,lower95,upper95,initial,min,max\n"
        "aquifer.hydraulic_conductivity,7.123456789,0.51234,6.0987,8.14999,5,0.1,100\n");
  write("report.txt", "Fit of <wells.csv>\n");
  const std::string html = fitFindings(folder_);
  EXPECT_NE(html.find("<tr><td>aquifer.hydraulic_conductivity</td><td>7.123</td><td>0.5123</td><td>6.099</td>"
                      "<td>8.15</td><td>5</td><td>0.1</td><td>100</td></tr>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<pre>Fit of &lt;wells.csv&gt;\n</pre>"), std::string::npos) << html;

  // The smallest PNG: its 8-byte signature is enough for a data: URL's test.
  write("b_fit.png", std::string("\x89PNG\r\n\x1a\n", 8));
  write("a_fit.png", "PNG");
  write("notes.txt", "not a figure");
  EXPECT_EQ(folderFigures(folder_, "fit"),
            "<figure id=\"figure-fit-a_fit\">\n<img alt=\"a_fit\" src=\"data:image/png;base64,UE5H\">\n<figcaption>" +
                folder_.filename().string() +
                "/a_fit.png</figcaption>\n</figure>\n"
                "<figure id=\"figure-fit-b_fit\">\n<img alt=\"b_fit\" src=\"data:image/png;base64,iVBORw0KGgo=\">\n"
                "<figcaption>" +
                folder_.filename().string() + "/b_fit.png</figcaption>\n</figure>\n");
}

}  // namespace
}  // namespace plumex::report
