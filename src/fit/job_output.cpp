#include "fit/job_output.hpp"

#include <toml++/toml.h>

#include <sstream>

#include "fit/fit_error.hpp"
#include "fit/fit_output.hpp"
#include "fit/job_model.hpp"

namespace plumex::fit {

namespace {

std::string fittedName(const std::filesystem::path& jobFile, const char* extension) {
  return jobFile.stem().string() + "_fit" + extension;
}

// Replaces (or adds) the value of a dotted key: a text "value unit" where the
// job wrote a text, a number otherwise.
void setKey(toml::table& root, const std::string& key, double value, const std::string& unit) {
  toml::table* table = &root;
  std::size_t start = 0;
  for (std::size_t dot = key.find('.'); dot != std::string::npos; start = dot + 1, dot = key.find('.', start)) {
    const std::string part = key.substr(start, dot - start);
    if (!table->contains(part)) table->insert(part, toml::table{});
    table = table->get_as<toml::table>(part);
    if (table == nullptr) throw refused(key + ": the job's TOML has no table for this key");
  }
  const std::string last = key.substr(start);
  const toml::node* old = table->get(last);
  if ((old != nullptr && old->is_string()) || (old == nullptr && !unit.empty()))
    table->insert_or_assign(last, full(value) + (unit.empty() ? "" : " " + unit));
  else
    table->insert_or_assign(last, value);
}

}  // namespace

void writeFittedJob(jobs::JobSpec spec, const std::filesystem::path& jobFile, const std::vector<std::string>& keys,
                    const std::vector<Estimate>& estimates, ResultFolder& folder) {
  for (std::size_t i = 0; i < keys.size(); ++i) spec.set(keys[i], estimates[i].value);
  folder.write(fittedName(jobFile, ".INP"), inputFileText(spec.derive()));
  if (jobFile.extension() != ".toml") return;
  toml::table root = toml::parse_file(jobFile.string());
  for (std::size_t i = 0; i < keys.size(); ++i) setKey(root, keys[i], estimates[i].value, spec.unitOf(keys[i]));
  std::ostringstream text;
  text << "# " << jobFile.filename().string() << " with the values estimated by plumex fit\n" << root << "\n";
  folder.write(fittedName(jobFile, ".toml"), text.str());
}

Job histogramJob(const Job& base, const std::vector<double>& starts, const std::vector<double>& levels) {
  Job job = base;
  job.program = 4;
  job.values.NHIST = static_cast<std::int32_t>(starts.size());
  job.values.HTIME = starts;
  job.values.HCONC = levels;
  return job;
}

void writeHistoryJob(const Job& base, const std::filesystem::path& jobFile, const std::vector<double>& starts,
                     const std::vector<double>& concentrations, ResultFolder& folder) {
  folder.write(fittedName(jobFile, ".INP"), inputFileText(histogramJob(base, starts, concentrations)));
}

Eigen::MatrixXd unitResponses(const Job& base, const std::vector<double>& starts, const Observations& observations) {
  const PointGroups groups = groupByPoint(observations);
  const auto n = static_cast<Eigen::Index>(observations.rows.size()), m = static_cast<Eigen::Index>(starts.size());
  Eigen::MatrixXd G(n, m);
  Workspace workspace;
  std::vector<double> buffer, column(static_cast<std::size_t>(n));
  for (Eigen::Index k = 0; k < m; ++k) {
    std::vector<double> stepStarts{starts[static_cast<std::size_t>(k)]}, levels{1};
    if (k + 1 < m) stepStarts.push_back(starts[static_cast<std::size_t>(k + 1)]), levels.push_back(0);
    evaluateAt(histogramJob(base, stepStarts, levels), groups, workspace, buffer, column);
    G.col(k) = Eigen::Map<const Eigen::VectorXd>(column.data(), n);
  }
  return G;
}

}  // namespace plumex::fit
