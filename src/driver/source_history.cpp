#include "driver/source_history.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "driver/validation.hpp"
#include "records/text_output.hpp"

namespace plumex {
namespace {

using records::FieldValue;
using records::parseLayout;
using records::RecordLayout;

// The history as read, one (time, concentration) pair after the other: every
// entry the file held, also beyond the capacity, so the listing shows them all.
std::vector<FieldValue> historyPairs(const ProblemData& p) {
  std::vector<FieldValue> values;
  for (std::size_t i = 0; i < p.HTIME.size() && i < p.HCONC.size(); ++i) {
    values.emplace_back(p.HTIME[i]);
    values.emplace_back(p.HCONC[i]);
  }
  return values;
}

void writeConstantSource(records::TextOutput& listing, const ProblemData& p) {
  static const RecordLayout layout = parseLayout(
      "(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,"
      "10X,'CONSTANT CONCENTRATION CO           = ',1P,E12.3,/,/)");
  records::writeRecords(listing, layout, {p.CO});
}

void writeDecayingSource(records::TextOutput& listing, const ProblemData& p) {
  static const RecordLayout layout = parseLayout(
      "(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,"
      "10X,'INITIAL CONCENTRATION CO            = ',1P,E12.3,/,"
      "10X,'SOURCE DECAY CONSTANT               = ',1P,E12.3,/)");
  records::writeRecords(listing, layout, {p.CO, p.SRCDECAY});
}

// plumex3: the points as read. With no point the second write has no items and
// gives one empty line.
void writeHistoryPoints(records::TextOutput& listing, const ProblemData& p) {
  static const RecordLayout heading =
      parseLayout("(/,10X,'INFLOW CONCENTRATION HISTORY',/,10X,28('-'),/,12X,'   TIME  ',4X,'CONCENTRATION',/)");
  static const RecordLayout rows = parseLayout("(10X,1P,E12.3,2X,1P,E12.3)");
  records::writeRecords(listing, heading);
  records::writeRecords(listing, rows, historyPairs(p));
}

// plumex4: the intervals as read.
void writeHistoryIntervals(records::TextOutput& listing, const ProblemData& p) {
  static const RecordLayout heading = parseLayout(
      "(/,/,10X,'SPECIFIED INFLOW CONC. HISTOGRAM',/,10X,'================================',/,"
      "14X,'START OF INTERVAL',10X,'CONCENTRATION',/)");
  static const RecordLayout rows = parseLayout("(14X,1P,E12.3,13X,1P,E12.3)");
  records::writeRecords(listing, heading);
  records::writeRecords(listing, rows, historyPairs(p));
}

// plumex3: the first point starts the first step; every later point starts its
// step at the midpoint from its predecessor (in input order, sorted or not).
void constructHistory(const ProblemData& p, std::vector<SourceStep>& steps) {
  steps.push_back({p.HTIME[0], p.HCONC[0]});
  for (std::size_t i = 1; i < static_cast<std::size_t>(p.NHIST); ++i) {
    steps.push_back({0.5 * (p.HTIME[i - 1] + p.HTIME[i]), p.HCONC[i] - p.HCONC[i - 1]});
  }
}

// plumex4: each interval starts its step.
void specifiedHistory(const ProblemData& p, std::vector<SourceStep>& steps) {
  steps.push_back({p.HTIME[0], p.HCONC[0]});
  for (std::size_t i = 1; i < static_cast<std::size_t>(p.NHIST); ++i) {
    steps.push_back({p.HTIME[i], p.HCONC[i] - p.HCONC[i - 1]});
  }
}

// The constructed histogram: one row per interval between successive step
// starts, showing the level HCONC(i) that holds there, and the open last one.
void writeHistogram(records::TextOutput& listing, const ProblemData& p, const SourceHistory& history) {
  static const RecordLayout heading = parseLayout(
      "(/,/,10X,'CONSTRUCTED INFLOW CONC. HISTOGRAM',/,10X,'==================================',/,"
      "18X,'TIME INTERVAL',10X,'CONCENTRATION',/)");
  static const RecordLayout closedRow = parseLayout("(10X,1P,E12.3,' - ',1P,E12.3,3X,1P,E12.3)");
  static const RecordLayout openRow = parseLayout("(10X,1P,E12.3,' --> INFINITY ',4X,1P,E12.3)");
  records::writeRecords(listing, heading);
  const std::size_t last = history.steps.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    records::writeRecords(listing, closedRow, {history.steps[i].tStart, history.steps[i + 1].tStart, p.HCONC[i]});
  }
  records::writeRecords(listing, openRow, {history.steps[last].tStart, p.HCONC[last]});
}

}  // namespace

SourceHistory runSourceStage(records::TextOutput& listing, const ProblemData& problem, const Program& program) {
  switch (program.source) {
    case SourceKind::Constant:
      writeConstantSource(listing, problem);
      validateSource(problem, program);
      return {};
    case SourceKind::Decaying:
      writeDecayingSource(listing, problem);
      validateSource(problem, program);
      return {};
    case SourceKind::ConstructedHistory: {
      writeHistoryPoints(listing, problem);
      validateSource(problem, program);
      SourceHistory history;
      buildSourceHistory(problem, program, history);
      writeHistogram(listing, problem, history);
      return history;
    }
    case SourceKind::SpecifiedHistory: {
      writeHistoryIntervals(listing, problem);
      validateSource(problem, program);
      SourceHistory history;
      buildSourceHistory(problem, program, history);
      return history;
    }
  }
  return {};
}

void buildSourceHistory(const ProblemData& problem, const Program& program, SourceHistory& history) {
  history.steps.clear();
  history.steps.reserve(static_cast<std::size_t>(std::max(problem.NHIST, 0)));
  if (program.source == SourceKind::ConstructedHistory) constructHistory(problem, history.steps);
  if (program.source == SourceKind::SpecifiedHistory) specifiedHistory(problem, history.steps);
}

}  // namespace plumex
