// Percentiles against numpy, sums that do not depend on how the realisations
// were split, exact selection across ranks, and the mean and sd of the sums.
#include "mc/statistics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "mc/result_files.hpp"

namespace plumex::mc {
namespace {

constexpr double kPercents[] = {5, 10, 25, 50, 75, 90, 95};

std::vector<double> numbers(const std::string& line) {
  std::vector<double> v;
  std::istringstream in(line);
  for (std::string token; in >> token;) {
    double x = 0;
    std::from_chars(token.data(), token.data() + token.size(), x);
    v.push_back(x);
  }
  return v;
}

struct Case {
  std::vector<double> values, expected;
};

// tests/mc/data/percentiles.txt, written by make_percentiles.py with numpy.
std::vector<Case> numpyCases() {
  std::ifstream in(PLUMEX_TEST_DATA_DIR "/percentiles.txt");
  std::vector<Case> cases;
  for (std::string values, expected; std::getline(in, values) && std::getline(in, expected);)
    cases.push_back({numbers(values), numbers(expected)});
  return cases;
}

TEST(Percentiles, EqualNumpyBitForBit) {
  const auto cases = numpyCases();
  ASSERT_EQ(cases.size(), 7u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values.size());
    auto sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < std::size(kPercents); ++k)
      EXPECT_EQ(percentileOfSorted(sorted, kPercents[k]), c.expected[k]) << kPercents[k];
  }
}

// Ranks simulated by threads: sums through a shared buffer between barriers.
class ThreadRanks {
 public:
  explicit ThreadRanks(int size) : size_(size), barrier_(size) {}

  class Member final : public Communicator {
   public:
    Member(ThreadRanks& all, int rank) : all_(all), rank_(rank) {}
    int rank() const override { return rank_; }
    int size() const override { return all_.size_; }
    void sumOverRanks(std::span<std::int64_t> values) override {
      all_.barrier_.arrive_and_wait();
      if (rank_ == 0) all_.total_.assign(values.size(), 0);
      all_.barrier_.arrive_and_wait();
      {
        std::lock_guard lock(all_.mutex_);
        for (std::size_t i = 0; i < values.size(); ++i) all_.total_[i] += values[i];
      }
      all_.barrier_.arrive_and_wait();
      std::copy(all_.total_.begin(), all_.total_.end(), values.begin());
      all_.barrier_.arrive_and_wait();
    }
    void send(int, std::span<const double>) override {}
    void receive(int, std::span<double>) override {}
    void broadcast(std::span<double>) override {}
    void barrier() override { all_.barrier_.arrive_and_wait(); }
    void abort(int) override {}

   private:
    ThreadRanks& all_;
    int rank_;
  };

 private:
  int size_;
  std::barrier<> barrier_;
  std::mutex mutex_;
  std::vector<std::int64_t> total_;
};

TEST(Percentiles, AcrossRanksEqualThoseOfAllValuesTogether) {
  for (const auto& c : numpyCases()) {
    for (int ranks : {1, 2, 3}) {
      SCOPED_TRACE(std::to_string(c.values.size()) + " values on " + std::to_string(ranks) + " ranks");
      ThreadRanks all(ranks);
      std::vector<std::vector<double>> results(ranks);
      std::vector<std::thread> threads;
      for (int r = 0; r < ranks; ++r)
        threads.emplace_back([&, r] {
          // Rank r holds every ranks-th value; a quantity of its negatives beside it.
          std::vector<std::vector<double>> local(2);
          for (std::size_t i = r; i < c.values.size(); i += ranks) {
            local[0].push_back(c.values[i]);
            local[1].push_back(-c.values[i]);
          }
          for (auto& l : local) std::sort(l.begin(), l.end());
          ThreadRanks::Member comm(all, r);
          results[r] = percentilesAcrossRanks(local, c.values.size(), kPercents, comm);
        });
      for (auto& t : threads) t.join();
      for (int r = 0; r < ranks; ++r)
        for (std::size_t k = 0; k < std::size(kPercents); ++k) {
          EXPECT_EQ(results[r][k], c.expected[k]);
          // Percentile 100 - p of the negatives is minus percentile p, up to rounding of the interpolation.
          EXPECT_NEAR(results[r][std::size(kPercents) + std::size(kPercents) - 1 - k], -c.expected[k],
                      1e-12 * (1 + std::abs(c.expected[k])));
        }
    }
  }
}

TEST(Selection, FindsExactOrderStatisticsWithSignedZerosAndDuplicates) {
  std::vector<std::vector<double>> local{{-3.5, -0.0, 0.0, 0.0, 2.0, 2.0, 1e300}};
  const std::size_t quantity[] = {0, 0, 0, 0, 0, 0, 0};
  const std::uint64_t ranks[] = {0, 1, 2, 3, 4, 5, 6};
  SerialCommunicator serial;
  const auto found = selectAcrossRanks(local, quantity, ranks, serial);
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(found[k], local[0][k]);
  EXPECT_TRUE(std::signbit(found[1]));
}

TEST(OrderedSum, SumsInAFixedTreeWhateverTheSplit) {
  // 1e16 + 1 rounds back to 1e16: added in order these give 1, in the pairwise
  // tree ((a + b) + (c + d)) + e they give 0 + e.
  const std::vector<std::vector<double>> leaves{{1e16, 1}, {1, 2}, {-1e16, 3}, {1, 4}, {0.5, 5}};
  const std::vector<std::vector<std::size_t>> splits{{5}, {1, 4}, {2, 3}, {3, 2}, {1, 1, 1, 1, 1}, {2, 2, 1}};
  for (const auto& split : splits) {
    OrderedSum whole(2);
    std::size_t index = 0;
    for (std::size_t size : split) {
      OrderedSum part(2);
      for (std::size_t k = 0; k < size; ++k, ++index) part.add(index, leaves[index]);
      whole.merge(OrderedSum::unpack(2, part.pack()));
    }
    const auto total = whole.total();
    EXPECT_EQ(total[0], 0.5);
    EXPECT_EQ(total[1], 15);
  }
}

TEST(OrderedSum, SkippedRealisationsAddNothing) {
  OrderedSum sum(1);
  const double one[] = {1.0};
  sum.addNothing(0);
  sum.add(1, one);
  sum.addNothing(2);
  sum.add(3, one);
  sum.add(4, one);
  EXPECT_EQ(sum.total()[0], 3);
  EXPECT_EQ(OrderedSum(2).total(), (std::vector<double>{0, 0}));
}

// Differences 1, 2, 3 from a base of 10: mean 12, sd 1. Values of a growing
// solute can overflow the sums: three of 2^700 sum to 3 * 2^700, their squares
// beyond the largest double. The sd is then not a number, never 0.
TEST(MeanAndSd, FromTheSumsAndNoneWhenTheyOverflow) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> base{10, 0, 10};
  const std::vector<double> sums{6, std::ldexp(3.0, 700), inf, 14, inf, inf};
  std::vector<double> mean, sd;
  meanAndSd(base, sums, 3, mean, sd);
  EXPECT_EQ(mean, (std::vector<double>{12, std::ldexp(1.0, 700), inf}));
  EXPECT_EQ(sd[0], 1);
  EXPECT_TRUE(std::isnan(sd[1]));
  EXPECT_TRUE(std::isnan(sd[2]));
  meanAndSd({10}, {5, 25}, 1, mean, sd);
  EXPECT_EQ(sd, std::vector<double>{0});
}

TEST(Spearman, RankCorrelationOfSmallSeries) {
  // Textbook: d = rank differences, rho = 1 - 6 sum d^2 / (n (n^2 - 1)) without ties.
  const double a[] = {1, 2, 3, 4, 5}, b[] = {2, 1, 4, 3, 5};
  EXPECT_NEAR(spearman(a, b), 1 - 6.0 * 4 / (5 * 24), 1e-15);
  const double c[] = {5, 4, 3, 2, 1}, constant[] = {1, 1, 1, 1, 1};
  EXPECT_NEAR(spearman(a, c), -1, 1e-15);
  EXPECT_EQ(spearman(a, constant), 0);
  // Ties take average ranks: x = (1, 2, 2, 3) ranks (1, 2.5, 2.5, 4) against (1, 2, 3, 4):
  // Pearson of the ranks = 4.5 / sqrt(4.5 * 5).
  const double x[] = {1, 2, 2, 3}, y[] = {1, 2, 3, 4};
  EXPECT_NEAR(spearman(x, y), 4.5 / std::sqrt(4.5 * 5), 1e-15);
}

}  // namespace
}  // namespace plumex::mc
