#include "driver/node_records.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "kernel/node_accumulation.hpp"
#include "records/run_stop.hpp"

namespace plumex {
namespace {

// Node records are rendered in pieces of this many nodes.
constexpr std::size_t NODES_PER_PIECE = 1 << 11;
// Room in a buffer for the node records of a piece: a text record of 7 + 4 * 13
// characters and its line end, or a progress record of 37, with some to spare.
constexpr std::size_t RECORD_BYTES = 64;

// Node q in the order of computing.
NodeAt nodeInOrder(const DistributionGrid& grid, std::size_t q) {
  const auto ny = static_cast<std::size_t>(grid.NY), nz = static_cast<std::size_t>(grid.NZ);
  return {q / (nz * ny), q / nz % ny, q % nz};
}

// Waiting for another thread's piece: a short spin first (the wait is usually
// a few microseconds), then the processor is given away.
class Backoff {
 public:
  void wait() {
    if (++spins_ > SPINS) {
      std::this_thread::yield();
      return;
    }
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 64; ++i) __builtin_ia32_pause();
#endif
  }
  void reset() { spins_ = 0; }

 private:
  static constexpr int SPINS = 200;
  int spins_ = 0;
};

// One call of writeNodeRecords: the items, which of them are taken, rendered
// and written, and the failures of the later streams. Item w is piece
// w / streams of stream w % streams.
class NodeRecordWriter {
 public:
  NodeRecordWriter(const DistributionGrid& grid, int threads,
                   std::span<std::vector<records::RecordBuffer>* const> rings,
                   std::span<records::TextOutput* const> outs, const RenderPiece& renderPiece)
      : grid_(grid),
        threads_(threads),
        rings_(rings),
        outs_(outs),
        renderPiece_(renderPiece),
        streams_(outs.size()),
        nodes_(nodeCount(grid)),
        items_((nodes_ + NODES_PER_PIECE - 1) / NODES_PER_PIECE * streams_),
        slots_(rings[0]->size()),
        writers_(std::min(streams_, static_cast<std::size_t>(std::max(threads, 1)))),
        written_(streams_),
        dropped_(streams_),
        failure_(streams_),
        ready_(streams_ * slots_) {
    for (std::size_t s = 0; s < streams_; ++s) {
      written_[s].store(0);
      dropped_[s].store(false);
    }
    for (std::atomic<std::size_t>& r : ready_) r.store(0);
  }

  // Every thread writes its share of the streams, if it has one, then renders
  // what is left. Then the first failure of a later stream is thrown again.
  void run() {
    kernel::forEachPart(threads_, [&](int part, int) {
      try {
        const auto p = static_cast<std::size_t>(part);
        if (p < writers_) writeAll(p);
        renderAll();
      } catch (...) {
        abandoned_.store(true);
        throw;
      }
    });
    for (const std::exception_ptr& f : failure_) {
      if (f) std::rethrow_exception(f);
    }
  }

 private:
  std::atomic<std::size_t>& readySlot(std::size_t stream, std::size_t piece) {
    return ready_[stream * slots_ + piece % slots_];
  }

  // Takes the next item when its slot is free (always, for a dropped stream).
  bool take(std::size_t& item) {
    std::size_t w = next_.load();
    while (w < items_) {
      const std::size_t stream = w % streams_;
      if (!dropped_[stream].load() && w / streams_ >= written_[stream].load() + slots_) return false;
      if (next_.compare_exchange_weak(w, w + 1)) {
        item = w;
        return true;
      }
    }
    return false;
  }

  // Renders an item into its slot (nothing for a dropped stream) and marks it ready.
  void render(std::size_t item) {
    const std::size_t stream = item % streams_, piece = item / streams_;
    if (!dropped_[stream].load()) {
      records::RecordBuffer& buffer = (*rings_[stream])[piece % slots_];
      buffer.clear();
      buffer.reserve(NODES_PER_PIECE * RECORD_BYTES);
      const std::size_t first = piece * NODES_PER_PIECE;
      const std::size_t count = std::min(nodes_, first + NODES_PER_PIECE) - first;
      renderPiece_(stream, nodeInOrder(grid_, first), count, buffer);
    }
    readySlot(stream, piece).store(piece + 1);
  }

  // Renders items until none is left or everything stops.
  void renderAll() {
    std::size_t item = 0;
    Backoff backoff;
    while (!abandoned_.load() && next_.load() < items_) {
      if (take(item)) {
        render(item);
        backoff.reset();
      } else {
        backoff.wait();
      }
    }
  }

  // Waits until the piece is rendered, rendering other items meanwhile; false
  // when everything stops first.
  bool awaitPiece(std::size_t stream, std::size_t piece) {
    Backoff backoff;
    std::atomic<std::size_t>& slot = readySlot(stream, piece);
    while (slot.load() != piece + 1) {
      if (abandoned_.load()) return false;
      std::size_t other = 0;
      if (take(other)) {
        render(other);
      } else {
        backoff.wait();
      }
    }
    return true;
  }

  // Writes a rendered piece. A failure of the console is thrown; one of a
  // later stream drops that stream and is kept for the end.
  void writePiece(std::size_t stream, std::size_t piece) {
    // A safe point before each console piece: an interrupted run stops here
    // as after a failure of the console.
    if (stream == 0) records::stopIfInterrupted();
    try {
      outs_[stream]->writeBuffered((*rings_[stream])[piece % slots_]);
    } catch (...) {
      if (stream == 0) throw;
      failure_[stream] = std::current_exception();
      dropped_[stream].store(true);
      return;
    }
    written_[stream].store(piece + 1);
  }

  // Writes the streams s with s % writers == part, in the order of the items.
  void writeAll(std::size_t part) {
    const std::size_t stride = writers_ == streams_ ? streams_ : 1;
    for (std::size_t w = part; w < items_; w += stride) {
      const std::size_t stream = w % streams_, piece = w / streams_;
      if (stream % writers_ != part || dropped_[stream].load()) continue;
      if (!awaitPiece(stream, piece)) return;
      writePiece(stream, piece);
    }
  }

  const DistributionGrid& grid_;
  const int threads_;
  const std::span<std::vector<records::RecordBuffer>* const> rings_;
  const std::span<records::TextOutput* const> outs_;
  const RenderPiece& renderPiece_;
  const std::size_t streams_, nodes_, items_, slots_, writers_;
  std::atomic<std::size_t> next_{0};               // the first item not yet taken
  std::atomic<bool> abandoned_{false};             // the first stream has failed: all stop
  std::vector<std::atomic<std::size_t>> written_;  // pieces written, per stream
  std::vector<std::atomic<bool>> dropped_;         // a later stream has failed
  std::vector<std::exception_ptr> failure_;
  std::vector<std::atomic<std::size_t>> ready_;  // 1 + the piece a slot holds, once rendered
};

}  // namespace

void advance(const DistributionGrid& grid, NodeAt& at) {
  if (++at.k < static_cast<std::size_t>(grid.NZ)) return;
  at.k = 0;
  if (++at.j < static_cast<std::size_t>(grid.NY)) return;
  at.j = 0;
  ++at.i;
}

void writeNodeRecords(const DistributionGrid& grid, int threads,
                      std::span<std::vector<records::RecordBuffer>* const> rings,
                      std::span<records::TextOutput* const> outs, const RenderPiece& renderPiece) {
  NodeRecordWriter(grid, threads, rings, outs, renderPiece).run();
}

}  // namespace plumex
