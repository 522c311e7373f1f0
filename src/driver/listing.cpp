/*
 * Writes the listing's opening section from fixed Fortran-style record layouts filled with
 * ProblemData values. Each layout is parsed once, into a function-local static, the first time its
 * writer runs. writeInputEcho calls the section writers in listing order. Only the header and the
 * patch block depend on the program's source kind.
 */
#include "driver/listing.hpp"

#include <string_view>

namespace plumex {
namespace {

using records::parseLayout;
using records::RecordLayout;

// The header differs only in the program name and the subtitle.
const RecordLayout& headerLayout(const Program& program) {
  // All four header layouts are declared before the switch, so the first call parses every one of
  // them, whichever program runs.
  static const RecordLayout constant = parseLayout(
      "(10X,'Plumex1',/,10X,8('*'),/,10X,'ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT',/,"
      "10X,'FROM A PATCH SOURCE WITH CONSTANT CONCENTRATION',/,/,10X,'SEMI-INFINITE IN X: X>=0',/,"
      "10X,'INFINITE IN Y',/,10X,'FINITE IN Z: 0<=Z<=L',/,/,/)");
  static const RecordLayout decaying = parseLayout(
      "(10X,'Plumex2',/,10X,8('*'),/,10X,'ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT',/,"
      "10X,'FROM A PATCH SOURCE WITH EXPONENTIALLY-DECAYING ','CONCENTRATION',/,/,"
      "10X,'SEMI-INFINITE IN X: X>=0',/,10X,'INFINITE IN Y',/,10X,'FINITE IN Z: 0<=Z<=L',/,/,/)");
  static const RecordLayout constructed = parseLayout(
      "(10X,'Plumex3',/,10X,8('*'),/,10X,'ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT',/,"
      "10X,'FROM A PATCH SOURCE WITH TIME-VARYING CONCENTRATION',/,/,10X,'SEMI-INFINITE IN X: X>=0',/,"
      "10X,'INFINITE IN Y',/,10X,'FINITE IN Z: 0<=Z<=L',/,/,/)");
  static const RecordLayout specified = parseLayout(
      "(10X,'Plumex4',/,10X,8('*'),/,10X,'ANALYTICAL SOLUTION FOR 3-D SOLUTE TRANSPORT',/,"
      "10X,'FROM A PATCH SOURCE WITH TIME-VARYING CONCENTRATION',/,/,10X,'SEMI-INFINITE IN X: X>=0',/,"
      "10X,'INFINITE IN Y',/,10X,'FINITE IN Z: 0<=Z<=L',/,/,/)");
  switch (program.source) {
    case SourceKind::Constant: return constant;
    case SourceKind::Decaying: return decaying;
    case SourceKind::ConstructedHistory: return constructed;
    case SourceKind::SpecifiedHistory: return specified;
  }
  // Reached only for a source value outside the four enumerators, which then gets the Plumex3
  // header.
  return constructed;
}

void writeHeader(records::TextOutput& listing, const Program& program) {
  records::writeRecords(listing, headerLayout(program));
}

void writeTitle(records::TextOutput& listing, const ProblemData& p) {
  // After 10 blanks the title fills 70 columns. Following this file's rule that each closing slash
  // adds one empty record, the two slashes leave two empty lines before the input data.
  static const RecordLayout layout = parseLayout("(10X,A70,/,/)");
  records::writeRecords(listing, layout, {std::string_view(p.TITLE)});
}

void writeTransportParameters(records::TextOutput& listing, const ProblemData& p) {
  // 1P puts one digit before the decimal point of each E12.3 field, so a velocity of 0.5 is
  // printed as 5.000E-01, right-aligned in 12 columns.
  static const RecordLayout layout = parseLayout(
      "(10X,'INPUT DATA',/,10X,10('='),/,/,10X,'TRANSPORT PARAMETERS',/,10X,20('-'),/,"
      "10X,'AVERAGE LINEAR GROUNDWATER VELOCITY = ',1P,E12.3,/,"
      "10X,'LONGITUDINAL DISPERSIVITY           = ',1P,E12.3,/,"
      "10X,'HORIZONTAL TRANSVERSE DISPERSIVITY  = ',1P,E12.3,/,"
      "10X,'VERTICAL TRANSVERSE DISPERSIVITY    = ',1P,E12.3,/,"
      "10X,'EFFECTIVE DIFFUSION COEFFICIENT     = ',1P,E12.3)");
  // Values fill the edit descriptors in list order, so this list must keep the same order as the
  // labels in the layout.
  records::writeRecords(listing, layout, {p.V, p.ALPHAL, p.ALPHATH, p.ALPHATV, p.DSTAR});
}

void writeThickness(records::TextOutput& listing, const ProblemData& p) {
  // The trailing slash leaves one empty line before the solute section.
  static const RecordLayout layout = parseLayout("(10X,'AQUIFER THICKNESS                   = ',1P,E12.3,/)");
  records::writeRecords(listing, layout, {p.THICK});
}

void writeSoluteProperties(records::TextOutput& listing, const ProblemData& p) {
  static const RecordLayout layout = parseLayout(
      "(10X,'SOLUTE PROPERTIES',/,10X,17('-'),/,"
      "10X,'CONTAMINANT DECAY CONSTANT          = ',1P,E12.3,/,"
      "10X,'RETARDATION FACTOR                  = ',1P,E12.3)");
  records::writeRecords(listing, layout, {p.DECAY, p.RETARD});
}

void writeSolutionParameters(records::TextOutput& listing, const ProblemData& p) {
  // The leading slash puts an empty line before the heading. The integer counts go into I4 fields,
  // four columns wide.
  static const RecordLayout layout = parseLayout(
      "(/,10X,'SOLUTION PARAMETERS',/,10X,19('-'),/,"
      "10X,'NUMBER OF GAUSS POINTS              = ',I4,/,"
      "10X,'NUMBER OF TERMS IN SERIES           = ',I4)");
  records::writeRecords(listing, layout, {p.NGAUSS, p.NTERMS});
}

// plumex4 leaves no empty line after the patch block: its source section starts
// with two empty lines of its own.
void writePatchDimensions(records::TextOutput& listing, const ProblemData& p, const Program& program) {
  static const RecordLayout withEmptyLine = parseLayout(
      "(/,10X,'PATCH DIMENSIONS',/,10X,16('-'),/,"
      "10X,'SOURCE WIDTH                        = ',1P,E12.3,/,"
      "10X,'BOTTOM OF SOURCE LOCATED AT Z1      = ',1P,E12.3,/,"
      "10X,'TOP OF SOURCE LOCATED AT Z2         = ',1P,E12.3,/)");
  static const RecordLayout withoutEmptyLine = parseLayout(
      "(/,10X,'PATCH DIMENSIONS',/,10X,16('-'),/,"
      "10X,'SOURCE WIDTH                        = ',1P,E12.3,/,"
      "10X,'BOTTOM OF SOURCE LOCATED AT Z1      = ',1P,E12.3,/,"
      "10X,'TOP OF SOURCE LOCATED AT Z2         = ',1P,E12.3)");
  // Only plumex4 takes the layout without the closing slash, because its source section begins
  // with empty lines of its own.
  const bool specified = program.source == SourceKind::SpecifiedHistory;
  records::writeRecords(listing, specified ? withoutEmptyLine : withEmptyLine, {p.WIDTH, p.Z1, p.Z2});
}

}  // namespace

// Sections are written in this fixed order, each appending its records to the listing after the
// one before.
void writeInputEcho(records::TextOutput& listing, const ProblemData& problem, const Program& program) {
  writeHeader(listing, program);
  writeTitle(listing, problem);
  writeTransportParameters(listing, problem);
  writeThickness(listing, problem);
  writeSoluteProperties(listing, problem);
  writeSolutionParameters(listing, problem);
  writePatchDimensions(listing, problem, program);
}

}  // namespace plumex
