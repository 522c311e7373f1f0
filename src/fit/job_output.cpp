/*
 * Writes a fit's jobs into the results folder under "<stem>_fit" names. The estimates are applied
 * to a copy of the job's definition, which is always written as an input file when asked. A TOML
 * job's own text is also parsed again, and each estimated key is overwritten in that tree: through
 * dotted tables, created when missing, or numbered entries of table lists. A history fit writes
 * only the histogram input file.
 */
#include "fit/job_output.hpp"

#include <toml++/toml.h>

#include <sstream>

#include "fit/evaluation.hpp"
#include "fit/fit_output.hpp"
#include "tooling/failure.hpp"

namespace plumex::fit {

namespace {

std::string fittedName(const std::filesystem::path& jobFile, const char* extension) {
  // "site.toml" with ".INP" gives "site_fit.INP".
  return jobFile.stem().string() + "_fit" + extension;
}

toml::table* tableOf(toml::table& parent, const std::string& name) {
  // A missing table on the path is created empty, so a key the TOML never wrote can still be
  // added.
  if (!parent.contains(name)) parent.insert(name, toml::table{});
  return parent.get_as<toml::table>(name);
}

// "species[2]": the second table of the list of tables "species".
toml::table* entryOf(toml::table& parent, const std::string& part) {
  const std::size_t open = part.find('[');
  if (open == std::string::npos) return nullptr;
  toml::array* list = parent.get_as<toml::array>(part.substr(0, open));
  // For "species[2]", the index text is "2", the characters between '[' and the final ']'.
  const std::size_t index = std::stoul(part.substr(open + 1, part.size() - open - 2));
  // The index is 1-based: 0, an index past the list, or a missing list gives nullptr, and the
  // caller refuses the key.
  if (list == nullptr || index < 1 || index > list->size()) return nullptr;
  return list->get_as<toml::table>(index - 1);
}

// Replaces (or adds) the value of a dotted key: a text "value unit" where the
// job wrote a text, a number otherwise.
void setKey(toml::table& root, const std::string& key, double value, const std::string& unit) {
  toml::table* table = &root;
  std::size_t start = 0;
  // Walks every dotted part but the last; "aquifer.porosity" descends into "aquifer" and leaves
  // "porosity" to be set.
  for (std::size_t dot = key.find('.'); dot != std::string::npos; start = dot + 1, dot = key.find('.', start)) {
    const std::string part = key.substr(start, dot - start);
    table = part.ends_with(']') ? entryOf(*table, part) : tableOf(*table, part);
    if (table == nullptr) tooling::refuse(key + ": the job's TOML has no table for this key");
  }
  const std::string last = key.substr(start);
  const toml::node* old = table->get(last);
  // A value the job wrote as text stays text with its unit appended after a space. A new key with
  // a unit becomes text. Otherwise the key gets a plain number.
  if ((old != nullptr && old->is_string()) || (old == nullptr && !unit.empty()))
    table->insert_or_assign(last, full(value) + (unit.empty() ? "" : " " + unit));
  else
    table->insert_or_assign(last, value);
}

}  // namespace

void writeFittedJob(const JobFile& job, const std::filesystem::path& jobFile, const std::vector<std::string>& keys,
                    const std::vector<Estimate>& estimates, tooling::WholeFolder& folder, bool inputFile) {
  jobs::JobDefinition definition = job.definition;
  // estimates are indexed in the same order as keys.
  for (std::size_t i = 0; i < keys.size(); ++i) definition.set(keys[i], estimates[i].value);
  if (inputFile) folder.write(fittedName(jobFile, ".INP"), inputFileText(definition.derive()));
  if (!job.toml) return;
  // The job's original text is parsed, not the definition, so each key sits in the table the job
  // wrote it in.
  toml::table root = toml::parse(job.tomlText, jobFile.string());
  for (std::size_t i = 0; i < keys.size(); ++i) setKey(root, keys[i], estimates[i].value, definition.unitOf(keys[i]));
  std::ostringstream text;
  text << "# " << jobFile.filename().string() << " with the values estimated by plumex fit\n" << root << "\n";
  folder.write(fittedName(jobFile, ".toml"), text.str());
}

void writeHistoryJob(const Job& base, const std::filesystem::path& jobFile, const std::vector<double>& starts,
                     const std::vector<double>& concentrations, tooling::WholeFolder& folder) {
  // The history result is always an input file: base with its source replaced by the estimated
  // steps.
  folder.write(fittedName(jobFile, ".INP"), inputFileText(histogramJob(base, starts, concentrations)));
}

}  // namespace plumex::fit
