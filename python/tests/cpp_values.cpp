// The C++ library's values for the Python tests to compare with, bit for bit.
//
//   cpp_values JOBFILE PROGRAM breakthrough   stdin: n x1 y1 z1 ... xn yn zn m t1 ... tm
//   cpp_values JOBFILE PROGRAM distribution   stdin: nx x... ny y... nz z... nt t...
//
// Numbers on stdin are decimal texts that round-trip (Python's repr). The
// values go to stdout as native float64, in the layout of the C++ call:
// [well][time] and [time][z][y][x]. Errors: one line on stderr, status 1.
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "plumex/plumex.hpp"

namespace {

class Numbers {
 public:
  explicit Numbers(std::istream& in) : words_(std::istream_iterator<std::string>(in), {}) {}

  double next() {
    if (at_ >= words_.size()) throw std::runtime_error("input ends early");
    const std::string& word = words_[at_++];
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) throw std::runtime_error("not a number: " + word);
    return value;
  }

  std::vector<double> list() {
    std::vector<double> values(static_cast<std::size_t>(next()));
    for (double& v : values) v = next();
    return values;
  }

 private:
  std::vector<std::string> words_;
  std::size_t at_ = 0;
};

std::vector<double> evaluate(const plumex::Job& job, const std::string& what, Numbers& in) {
  if (what == "breakthrough") {
    std::vector<plumex::Point> wells(static_cast<std::size_t>(in.next()));
    for (plumex::Point& w : wells) w = {in.next(), in.next(), in.next()};
    const std::vector<double> times = in.list();
    return plumex::breakthrough(job, wells, times);
  }
  if (what == "distribution") {
    plumex::GridAxes axes;
    axes.x = in.list(), axes.y = in.list(), axes.z = in.list();
    const std::vector<double> times = in.list();
    return plumex::distribution(job, axes, times);
  }
  throw std::runtime_error("unknown request " + what);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc != 4) throw std::runtime_error("usage: cpp_values JOBFILE PROGRAM breakthrough|distribution");
    const plumex::Job job = plumex::readJob(argv[1], std::stoi(argv[2]));
    Numbers in(std::cin);
    const std::vector<double> values = evaluate(job, argv[3], in);
    std::fwrite(values.data(), sizeof(double), values.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cpp_values: %s\n", e.what());
    return 1;
  }
}
