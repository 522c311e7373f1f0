// What the global operator new is asked for while a counter is alive. A test
// binary that links allocation_counter.cpp has operator new replaced by one
// that counts while a counter is armed, and only then; every thread counts.
#pragma once

#include <cstddef>

namespace plumex::test {

class AllocationCounter {
 public:
  AllocationCounter();   // armed, from zero
  ~AllocationCounter();  // disarmed
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  /// Allocations so far.
  long count() const;
  /// The largest single allocation so far, in bytes.
  std::size_t largest() const;
};

}  // namespace plumex::test
