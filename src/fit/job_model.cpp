#include "fit/job_model.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

namespace plumex::fit {

PointGroups groupByPoint(const Observations& observations) {
  std::map<std::tuple<double, double, double>, std::vector<std::size_t>> byPoint;
  std::vector<std::tuple<double, double, double>> order;
  for (std::size_t i = 0; i < observations.rows.size(); ++i) {
    const Point& p = observations.rows[i].point;
    auto key = std::make_tuple(p.x, p.y, p.z);
    auto [it, inserted] = byPoint.try_emplace(key);
    if (inserted) order.push_back(key);
    it->second.push_back(i);
  }
  PointGroups g;
  for (const auto& key : order) {
    g.points.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key)});
    g.first.push_back(g.times.size());
    for (std::size_t i : byPoint[key]) {
      g.times.push_back(observations.rows[i].time);
      g.index.push_back(i);
    }
  }
  g.first.push_back(g.times.size());
  return g;
}

void evaluateAt(const Job& job, const PointGroups& groups, Workspace& workspace, std::vector<double>& buffer,
                std::span<double> out) {
  buffer.resize(groups.times.size());
  for (std::size_t g = 0; g < groups.points.size(); ++g) {
    const std::size_t begin = groups.first[g], count = groups.first[g + 1] - begin;
    breakthrough(job, std::span<const Point>(&groups.points[g], 1),
                 std::span<const double>(groups.times).subspan(begin, count), workspace,
                 std::span<double>(buffer).subspan(begin, count));
  }
  for (std::size_t k = 0; k < groups.index.size(); ++k) out[groups.index[k]] = buffer[k];
}

jobs::JobSpec readJobSpec(const std::filesystem::path& path, int program) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".toml" ? jobs::JobSpec::fromToml(path) : jobs::JobSpec::fromInput(path, program);
}

JobModel::JobModel(jobs::JobSpec spec, std::vector<std::string> keys, const PointGroups& groups)
    : spec_(std::move(spec)), keys_(std::move(keys)), groups_(groups), workspace_(EvaluationOptions{1}) {}

bool JobModel::concentrations(std::span<const double> values, std::span<double> out) {
  try {
    for (std::size_t i = 0; i < keys_.size(); ++i) spec_.set(keys_[i], values[i]);
    evaluateAt(spec_.derive(), groups_, workspace_, buffer_, out);
    return true;
  } catch (const JobError&) {
    return false;
  } catch (const jobs::JobFileError&) {
    return false;
  }
}

}  // namespace plumex::fit
