// The skeleton graph that the centre-line scan builds and the assembly and
// join pass read, and the centre-line file between them.
//
// Graph records are numbered from 1 (record 0 of each table is a zero record,
// so 0 means "none"). Pixel coordinates, node numbers and positions are 32-bit.
//
// The centre-line file holds trace records (trace.h) after one leading blank
// byte, so every record position is above 0 and a centre-line is referred to
// by its position, signed: +position from the node where it starts, -position
// from the node where it ends. A dead record (type 0) keeps in its y field the
// reference of the record it was merged into, as seen from the node at its far
// end, or 0 when it was deleted.
#pragma once

#include <cstdint>
#include <vector>

#include "vectorize/centreline.h"
#include "wintypes.h"

class CTMemFile;
class CVSettings;

// Where a skeleton chain begins.
struct SkelStart {
    BYTE flags = 0;      // 0x05 a free end, 0x25 at a node, 0x11 a corner; 0 once taken
    int32_t y = 0, x = 0;
    int32_t second = 0;  // 0x25: the node; 0x11: the chain that starts eastwards
    int32_t chain = 0;   // the chain (0x11: the one that starts southwards)
};

// Up to 8 values of a skeleton chain: +d one step south, -d one step east, d
// the pixel's distance to white (half the local line width).
struct SkelChain {
    BYTE count = 0;
    int8_t values[8] = {};
    BYTE fine[8] = {};  // the width of the line at each value's pixel, eighths of a pixel (0: none)
    // > 0 the next record; at the tail -(partner tail) when joined, or
    // kChainEnd - node when the chain ends (node 0: a free end); 0 while open.
    int32_t next = 0;
    // > 0 the previous record; in the first record -(its start record).
    int32_t prev = 0;
};
constexpr int32_t kChainEnd = -10000000;

// An intersection pixel with the centre-lines that meet there.
struct SkelNode {
    int32_t y = 0, x = 0;
    int32_t link[4] = {};   // signed references, 0 free
    int32_t other[4] = {};  // the node at the far end of each link, 0 a free end
    bool visited = false;   // the join pass has taken this node
};

struct SkeletonGraph {
    std::vector<SkelStart> starts;
    std::vector<SkelChain> chains;
    std::vector<SkelNode> nodes;
    int64_t values = 0;
};

// The half width kept in type bits 3..7 is at most this.
constexpr int kMaxHalfWidth = 31;

// Follows every chain of the graph and appends one centre-line record per
// stretch between ends, nodes and starts to centre (which holds the leading
// blank), recording at the nodes which records start and end there. u is world
// units per pixel. 0, -2 Escape, -3 a broken graph or a coordinate outside
// int32, -4 out of memory.
int AssembleCentrelines(std::vector<BYTE>& centre, SkeletonGraph& graph, int u);

// The join pass at every node (fusing close nodes, deleting spurs, joining
// branches that continue each other, pulling the rest to the node's centre),
// then the copy of every live record to the end of traceFile (the start-node
// bit turned into the end-node bit). 0, -2 Escape, -4 out of memory, -1111 a
// node number out of range, -2222 a straight connection of more than 999
// steps, -3333 a branch that was not measured.
int JoinAtNodes(std::vector<SkelNode>& nodes, CTMemFile* traceFile, std::vector<BYTE>& centre,
                const CVSettings& settings);
