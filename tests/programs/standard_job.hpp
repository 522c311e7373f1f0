// A small valid job shared by the driver and end-to-end tests: its input lines
// and the listing lines that its echo gives, written out from the listing's
// record layouts (labels of 38 characters, values in columns 49 to 60).
#pragma once

#include <string>
#include <vector>

#include "records/run_stop.hpp"

namespace plumex::test {

// The message of the stop that `action` ends in; "(no stop)" when it returns.
template <class Action>
std::string stopMessage(Action&& action) {
  // Only a records::RunStop is caught, so any other exception passes out of stopMessage to the
  // test; an action that returns normally gives the fixed text below.
  try {
    action();
  } catch (const records::RunStop& stop) {
    return stop.message;
  }
  return "(no stop)";
}

// Lines of the input file up to and including Z2; values carry remarks.
inline std::vector<std::string> standardHead(const std::string& title = "Standard test job") {
  // Fourteen lines in the order the echo lists them: the title, then thirteen values, each
  // followed by blanks and a remark. The two counts (16 Gauss points, 100 series terms) are
  // written without a decimal point.
  return {title,
          "1.0      velocity",
          "10.0     longitudinal dispersivity",
          "1.0      horizontal transverse dispersivity",
          "0.1      vertical transverse dispersivity",
          "0.0      diffusion",
          "10.0     thickness",
          "0.0      decay",
          "1.0      retardation",
          "16       Gauss points",
          "100      series terms",
          "20.0     width",
          "0.0      Z1",
          "5.0      Z2"};
}

// A source block that each program accepts.
inline std::vector<std::string> standardSource(int program) {
  // Program 1 takes one concentration and program 2 adds a source decay constant. Programs 3 and
  // 4, and any other number, take a count of three followed by that many time and concentration
  // pairs.
  switch (program) {
    case 1: return {"2.5      CO"};
    case 2: return {"2.5      CO", "-0.01    SRCDECAY"};
    case 3: return {"3        NHIST", "0 1", "10 3", "20 0"};
    default: return {"3        NHIST", "0 1", "10 3", "20 0"};
  }
}

// Takes the left vector by value and appends the right one, so a job reads as head + source +
// wells. Both operands are std types, so argument-dependent lookup does not find this operator;
// only code inside plumex::test can use it.
inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Cuts the text to width and pads it on the right with blanks, so the result is always exactly
// width characters; the echo uses it for the 70-column title field.
inline std::string padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// Listing lines 1 to 42 of the standard job (1 to 41 in plumex4).
inline std::vector<std::string> standardEcho(int program, const std::string& title = "Standard test job") {
  // Ten blanks stand for the 10X that starts most listing lines.
  const std::string t(10, ' ');
  // Indexed by the program number 1 to 4; entry 0 is an empty filler so the index needs no offset,
  // and programs 3 and 4 share a subtitle.
  const char* subtitle[] = {"", "FROM A PATCH SOURCE WITH CONSTANT CONCENTRATION",
                            "FROM A PATCH SOURCE WITH EXPONENTIALLY-DECAYING CONCENTRATION",
                            "FROM A PATCH SOURCE WITH TIME-VARYING CONCENTRATION",
                            "FROM A PATCH SOURCE WITH TIME-VARYING CONCENTRATION"};
  // These 41 lines run through the patch dimensions. Each value is a 1P,E12.3 field after a
  // 38-character label, so 1.0 becomes "   1.000E+00"; the two counts are I4 fields, "  16" and "
  // 100".
  std::vector<std::string> lines = {t + "Plumex" + std::to_string(program),
                                    t + "********",
                                    t + "ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT",
                                    t + subtitle[program],
                                    "",
                                    t + "SEMI-INFINITE IN X: X>=0",
                                    t + "INFINITE IN Y",
                                    t + "FINITE IN Z: 0<=Z<=L",
                                    "",
                                    "",
                                    "",
                                    t + padded(title, 70),
                                    "",
                                    "",
                                    t + "INPUT DATA",
                                    t + "==========",
                                    "",
                                    t + "TRANSPORT PARAMETERS",
                                    t + "--------------------",
                                    t + "AVERAGE LINEAR GROUNDWATER VELOCITY =    1.000E+00",
                                    t + "LONGITUDINAL DISPERSIVITY           =    1.000E+01",
                                    t + "HORIZONTAL TRANSVERSE DISPERSIVITY  =    1.000E+00",
                                    t + "VERTICAL TRANSVERSE DISPERSIVITY    =    1.000E-01",
                                    t + "EFFECTIVE DIFFUSION COEFFICIENT     =    0.000E+00",
                                    t + "AQUIFER THICKNESS                   =    1.000E+01",
                                    "",
                                    t + "SOLUTE PROPERTIES",
                                    t + "-----------------",
                                    t + "CONTAMINANT DECAY CONSTANT          =    0.000E+00",
                                    t + "RETARDATION FACTOR                  =    1.000E+00",
                                    "",
                                    t + "SOLUTION PARAMETERS",
                                    t + "-------------------",
                                    t + "NUMBER OF GAUSS POINTS              =   16",
                                    t + "NUMBER OF TERMS IN SERIES           =  100",
                                    "",
                                    t + "PATCH DIMENSIONS",
                                    t + "----------------",
                                    t + "SOURCE WIDTH                        =    2.000E+01",
                                    t + "BOTTOM OF SOURCE LOCATED AT Z1      =    0.000E+00",
                                    t + "TOP OF SOURCE LOCATED AT Z2         =    5.000E+00"};
  // Programs 1 to 3 end the patch block with one more blank line, giving 42 lines; program 4 stops
  // at 41.
  if (program != 4) lines.push_back("");
  return lines;
}

// The source section that the standard source block gives.
inline std::vector<std::string> standardSourceSection(int program) {
  const std::string t(10, ' ');
  // Each case is the listing section for the block that standardSource gives the same program
  // number.
  switch (program) {
    case 1:
      return {"",
              t + "INFLOW CONCENTRATION HISTORY",
              t + "----------------------------",
              t + "CONSTANT CONCENTRATION CO           =    2.500E+00",
              "",
              ""};
    // The decay constant -0.01 of standardSource(2) shows as -1.000E-02; this section ends with
    // one blank line, where program 1's ends with two.
    case 2:
      return {"",
              t + "INFLOW CONCENTRATION HISTORY",
              t + "----------------------------",
              t + "INITIAL CONCENTRATION CO            =    2.500E+00",
              t + "SOURCE DECAY CONSTANT               =   -1.000E-02",
              ""};
    // Program 3 first echoes the three pairs, then the histogram built from them. The interval
    // bounds fall halfway between successive times, (0 + 10) / 2 = 5 and (10 + 20) / 2 = 15, and
    // the last concentration holds to infinity.
    case 3:
      return {"",
              t + "INFLOW CONCENTRATION HISTORY",
              t + "----------------------------",
              std::string(15, ' ') + "TIME      CONCENTRATION",
              "",
              t + "   0.000E+00     1.000E+00",
              t + "   1.000E+01     3.000E+00",
              t + "   2.000E+01     0.000E+00",
              "",
              "",
              t + "CONSTRUCTED INFLOW CONC. HISTOGRAM",
              t + "==================================",
              std::string(18, ' ') + "TIME INTERVAL          CONCENTRATION",
              "",
              t + "   0.000E+00 -    5.000E+00      1.000E+00",
              t + "   5.000E+00 -    1.500E+01      3.000E+00",
              t + "   1.500E+01 --> INFINITY        0.000E+00"};
    // Program 4, and any other number, lists the given times unchanged as interval starts, with no
    // echo of the pairs before it.
    default:
      return {"",
              "",
              t + "SPECIFIED INFLOW CONC. HISTOGRAM",
              t + "================================",
              std::string(14, ' ') + "START OF INTERVAL          CONCENTRATION",
              "",
              std::string(14, ' ') + "   0.000E+00                1.000E+00",
              std::string(14, ' ') + "   1.000E+01                3.000E+00",
              std::string(14, ' ') + "   2.000E+01                0.000E+00"};
  }
}

}  // namespace plumex::test
