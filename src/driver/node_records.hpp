// The records of every node of a distribution grid, written to one or more
// outputs at once (the console's progress records and JOBID.ASC), rendered
// ahead by several threads and written in order.
//
// The nodes go in the order of computing, x outermost, z innermost, in pieces
// of NODES_PER_PIECE; the items of work are the pieces of every stream, piece
// by piece. Each thread renders the next item not yet taken into its stream's
// ring of buffers (once the piece that held that slot has been written). Each
// stream has one writing thread (with two threads and two streams, one each,
// so that both files are written at the same time), which writes its pieces in
// order as they become ready and renders an item itself whenever it would
// otherwise wait. So writing overlaps rendering, and the output does not
// depend on the number of threads.
//
// A failure of the first stream (the console) stops everything at once. A
// failure of a later stream leaves the streams before it to finish, as they
// would have when written one after the other, and is then thrown again.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "driver/distribution_run.hpp"
#include "records/text_output.hpp"

namespace plumex {

// Buffers in each stream's ring: some hundred kilobytes each, whatever the grid.
inline constexpr std::size_t NODE_RING_SLOTS = 8;

// The grid indices (0-based) of a node.
struct NodeAt {
  std::size_t i, j, k;
};

// The node after `at` in the order of computing.
void advance(const DistributionGrid& grid, NodeAt& at);

// Renders the records of `count` consecutive nodes, the first at `first`, of
// stream `stream` into `buffer` (empty, room reserved). Called from several
// threads at once, never twice for one piece.
using RenderPiece =
    std::function<void(std::size_t stream, NodeAt first, std::size_t count, records::RecordBuffer& buffer)>;

// Writes the records of every node of `grid` to each of `outs` (stream s to
// outs[s], through the ring rings[s] of NODE_RING_SLOTS buffers), with
// `threads` threads. The first stream is the console: an interrupted run stops
// before each of its pieces.
void writeNodeRecords(const DistributionGrid& grid, int threads,
                      std::span<std::vector<records::RecordBuffer>* const> rings,
                      std::span<records::TextOutput* const> outs, const RenderPiece& renderPiece);

// The same, with the record of each node added by addRecord(stream, at, buffer).
template <class AddRecord>
void writeEachNodeRecord(const DistributionGrid& grid, int threads,
                         std::span<std::vector<records::RecordBuffer>* const> rings,
                         std::span<records::TextOutput* const> outs, AddRecord&& addRecord) {
  writeNodeRecords(grid, threads, rings, outs,
                   [&](std::size_t stream, NodeAt at, std::size_t count, records::RecordBuffer& buffer) {
                     for (std::size_t n = 0; n < count; ++n, advance(grid, at)) addRecord(stream, at, buffer);
                   });
}

}  // namespace plumex
