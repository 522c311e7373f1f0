/*
 * Counts what the global operator new is asked for while a plumex::test::AllocationCounter is
 * alive. Its constructor zeroes the shared atomic counters and arms them, its destructor disarms
 * them, and the replaced new and new[] add to them from any thread. Every block, counted or not,
 * comes from malloc and goes back to free.
 */
#include "allocation_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<std::size_t> largestAllocation{0};

void* countedAllocation(std::size_t size) {
  if (armed.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = largestAllocation.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads largest, so the loop ends once the stored value is
    // at least size.
    while (size > largest && !largestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace plumex::test {

AllocationCounter::AllocationCounter() {
  allocations = 0;
  largestAllocation = 0;
  armed = true;
}

AllocationCounter::~AllocationCounter() { armed = false; }

long AllocationCounter::count() const { return allocations.load(); }

std::size_t AllocationCounter::largest() const { return largestAllocation.load(); }

}  // namespace plumex::test
