// Centre-line scan: distance map, area mask, ridge marks, thinning and the
// skeleton graph, all in one pass over the rows.
//
// The stages work on rows of different age in three ring buffers of rows
// (row 0 newest): image row r is read at step r, gets its distances at r + W
// (the whole (2W + 1) window around it is then read), its area mask is
// complete and its thin parts move to the line buffer at r + 2W, it gets its
// ridge marks at r + 2W + 1, thinning pass l at r + 2W + l + 2 and becomes
// part of the skeleton at r + 3W + 7, when its last pass and that of the row
// below are done.
#include "vectorize/centreline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "afxexcept.h"
#include "common/tmemfile.h"
#include "vectorize/centreline_impl.h"
#include "vectorize/status_impl.h"

namespace {

constexpr int kMaxWindow = 127;
constexpr int kQueueStart = 10;
constexpr size_t kMinQueue = 32000;

// Active chains of the skeleton row by row, in left-to-right order: entries
// from head on are the chains not yet met on this row, entries pushed at the
// tail those already passed (for the next row).
class SkeletonQueue {
public:
    void Reset(size_t size) {
        m_q.assign(size, 0);
        head = kQueueStart;
        tail = kQueueStart - 1;
        failed = false;
    }
    void Release() { std::vector<int32_t>().swap(m_q); }
    int32_t At(int k) {
        if (head + k > tail) {
            failed = true;
            return 0;
        }
        return m_q[size_t(head + k)];
    }
    void Pop() {
        if (head > tail)
            failed = true;
        else
            ++head;
    }
    void Replace(int32_t v) {
        if (head > tail)
            failed = true;
        else
            m_q[size_t(head)] = v;
    }
    void PushHead(int32_t v) {
        if (head <= 0) {
            failed = true;
            return;
        }
        m_q[size_t(--head)] = v;
    }
    void PushTail(int32_t v) {
        if (size_t(tail) + 1 >= m_q.size()) {
            const int live = tail - head + 1;
            if (live + kQueueStart + 1 >= int(m_q.size())) {
                failed = true;
                return;
            }
            std::memmove(&m_q[kQueueStart], &m_q[size_t(head)], size_t(std::max(live, 0)) * sizeof(int32_t));
            head = kQueueStart;
            tail = kQueueStart + live - 1;
        }
        m_q[size_t(++tail)] = v;
    }
    void Rotate() {
        const int32_t v = At(0);
        Pop();
        PushTail(v);
    }
    int head = kQueueStart, tail = kQueueStart - 1;
    bool failed = false;

private:
    std::vector<int32_t> m_q;
};

// A ring of rows; rows[0] is the newest. ink tells that a row may hold
// nonzero bytes (false: all zero).
struct RowRing {
    std::vector<BYTE> memory;
    std::vector<BYTE*> rows;
    std::vector<char> ink;
    void Allocate(int count, size_t stride) {
        memory.assign(size_t(count) * stride, 0);
        rows.resize(size_t(count));
        ink.assign(size_t(count), 0);
        for (int k = 0; k < count; ++k) rows[size_t(k)] = &memory[size_t(k) * stride];
    }
    void Release() {
        std::vector<BYTE>().swap(memory);
        std::vector<BYTE*>().swap(rows);
        std::vector<char>().swap(ink);
    }
    // The first `count` rows move one place down, the last of them becomes row 0.
    void Rotate(int count) {
        std::rotate(rows.begin(), rows.begin() + (count - 1), rows.begin() + count);
        std::rotate(ink.begin(), ink.begin() + (count - 1), ink.begin() + count);
    }
};

// The next column at or after c below end whose byte is nonzero; end when none.
inline int NextInk(const BYTE* row, int c, int end) {
    if (c < end && row[c]) return c;
    while (c < end && (c & 7)) {
        if (row[c]) return c;
        ++c;
    }
    while (c + 8 <= end) {
        uint64_t w;
        std::memcpy(&w, row + c, 8);
        if (w) return c + __builtin_ctzll(w) / 8;
        c += 8;
    }
    while (c < end && !row[c]) ++c;
    return c;
}

// Module state of one scan.
struct ScanScratch {
    int w = 1;          // window half size W
    int width = 0;      // pixels of a row
    int pad = 0;        // border bytes on each side of a row
    size_t stride = 0;  // bytes of a row
    RowRing raw, area, line;
    // The width of the line through each thin pixel from its ink runs, in
    // eighths of a pixel (see Distance); row 0 is the distance row, row
    // 2W + 7 the skeleton row.
    RowRing fine;
    BYTE fineHere = 0;  // the fine width of the pixel the skeleton is at
    std::vector<BYTE> packedCur, packedPrev;
    std::vector<BYTE> vertical;  // distance to white along each column of the window's centre
    SkeletonGraph graph;
    SkeletonQueue queue;
    std::vector<BYTE> centre;
    StatusScope* status = nullptr;

    void Release() {
        raw.Release();
        area.Release();
        line.Release();
        fine.Release();
        std::vector<BYTE>().swap(packedCur);
        std::vector<BYTE>().swap(packedPrev);
        std::vector<BYTE>().swap(vertical);
        queue.Release();
        std::vector<SkelStart>().swap(graph.starts);
        std::vector<SkelChain>().swap(graph.chains);
        std::vector<SkelNode>().swap(graph.nodes);
        std::vector<BYTE>().swap(centre);
        graph.values = 0;
    }

    // --- skeleton operations -----------------------------------------------------

    int32_t NewSkeletonChainRecord(int32_t previous, int value) {
        const int32_t n = int32_t(graph.chains.size());
        SkelChain rec;
        rec.count = 1;
        rec.values[0] = int8_t(value);
        rec.fine[0] = fineHere;
        rec.prev = previous;
        graph.chains.push_back(rec);
        return n;
    }
    void StartSkeletonChain(int32_t y, int32_t x, int value, int32_t node) {
        const int32_t n = int32_t(graph.starts.size());
        graph.starts.push_back(SkelStart{BYTE(node ? 0x25 : 0x05), y, x, node, 0});
        const int32_t chain = NewSkeletonChainRecord(-n, value);
        graph.starts[size_t(n)].chain = chain;
        if (value < 1)
            queue.PushHead(chain);
        else
            queue.PushTail(chain);
        graph.values += 2;
    }
    // A chain of one value that ends at once and is not queued: a dot the
    // thinning left as one pixel of distance d.
    void StartSkeletonDot(int32_t y, int32_t x, int d) {
        const int32_t n = int32_t(graph.starts.size());
        graph.starts.push_back(SkelStart{0x05, y, x, 0, 0});
        const int32_t chain = NewSkeletonChainRecord(-n, d);
        graph.starts[size_t(n)].chain = chain;
        graph.chains[size_t(chain)].next = kChainEnd;
        graph.values += 2;
    }
    void StartSkeletonCorner(int32_t y, int32_t x, int d) {
        const int32_t n = int32_t(graph.starts.size());
        graph.starts.push_back(SkelStart{0x11, y, x, 0, 0});
        const int32_t south = NewSkeletonChainRecord(-n, d);
        const int32_t east = NewSkeletonChainRecord(-n, -d);
        graph.starts[size_t(n)].chain = south;
        graph.starts[size_t(n)].second = east;
        queue.PushTail(south);
        queue.PushHead(east);
        graph.values += 2;
    }
    bool ValidChain(int32_t chain) {
        if (chain > 0 && size_t(chain) < graph.chains.size()) return true;
        queue.failed = true;
        return false;
    }
    void AppendSkeletonStep(int32_t chain, int value) {
        if (!ValidChain(chain)) return;
        SkelChain& rec = graph.chains[size_t(chain)];
        if (rec.count >= 8) {
            const int32_t n = NewSkeletonChainRecord(chain, value);
            graph.chains[size_t(chain)].next = n;
            queue.Replace(n);
        } else {
            rec.fine[rec.count] = fineHere;
            rec.values[rec.count++] = int8_t(value);
        }
        ++graph.values;
    }
    void EndSkeletonChain(int32_t chain, int32_t node) {
        if (ValidChain(chain)) graph.chains[size_t(chain)].next = kChainEnd - node;
    }
    void JoinSkeletonChains(int32_t a, int32_t b) {
        if (!ValidChain(a) || !ValidChain(b)) return;
        graph.chains[size_t(a)].next = -b;
        graph.chains[size_t(b)].next = -a;
    }
    int32_t NewSkeletonNode(int32_t y, int32_t x) {
        const int32_t n = int32_t(graph.nodes.size());
        SkelNode node;
        node.y = y;
        node.x = x;
        graph.nodes.push_back(node);
        return n;
    }
    void RotateSkeletonQueue() { queue.Rotate(); }

    // --- stages ----------------------------------------------------------------

    BYTE* Raw(int k) { return raw.rows[size_t(k)] + pad; }
    BYTE* Area(int k) { return area.rows[size_t(k)] + pad; }
    BYTE* Line(int k) { return line.rows[size_t(k)] + pad; }
    BYTE* Fine(int k) { return fine.rows[size_t(k)] + pad; }

    // Lines that touch only at a corner become 4-connected: the older row gets
    // the pixel that joins them.
    void Bridge() {
        if (!raw.ink[0] || !raw.ink[1]) return;
        BYTE* older = Raw(1);
        const BYTE* newer = Raw(0);
        for (int x = 0; x + 1 < width; ++x) {
            if (!(x & 7) && x + 8 <= width) {
                // Eight windows whose left pixels are all white change nothing.
                uint64_t a, b;
                std::memcpy(&a, older + x, 8);
                std::memcpy(&b, newer + x, 8);
                if (!(a | b)) {
                    x += 7;
                    continue;
                }
            }
            const int q = (older[x] ? 1 : 0) | (older[x + 1] ? 2 : 0) | (newer[x] ? 4 : 0) | (newer[x + 1] ? 8 : 0);
            if (q == (1 | 8))
                older[x + 1] = 1;
            else if (q == (2 | 4))
                older[x] = 1;
        }
    }

    void MarkArea(int from, int to) {
        const size_t n = size_t(to - from + 2 * w + 1);
        for (int r = 0; r <= 2 * w; ++r) {
            std::memset(Area(r) + from - w, 1, n);
            area.ink[size_t(r)] = 1;
        }
    }

    // The width of a steep line whose run in the centre row is [x0, x1): the
    // run times the sine of its angle, the angle from the shift of the
    // middles of the runs that continue it up to W rows up and down. A row
    // continues it with the run touching the last one whose middle lies
    // nearest to where the line leads, about as long as the first; where
    // none does (another line joins or crosses it) the following stops. 0
    // when it stops at once both ways: no line to measure there.
    double SteepWidth(int x0, int x1, const BYTE* const* up, const BYTE* const* down) const {
        const double across = x1 - x0;
        auto follow = [&](const BYTE* const* rows, double& middle) {
            int a = x0, b = x1, k = 0;
            middle = (a + b) / 2.0;
            double step = 0;
            for (; k < w; ++k) {
                const BYTE* row = rows[k + 1];
                const double expected = middle + step;
                int bestA = -1, bestB = -1;
                for (int c = std::max(a - 1, 0); c <= b && c < width;) {
                    if (!row[c]) {
                        ++c;
                        continue;
                    }
                    // Runs much longer than the first are no continuation.
                    const int longest = 2 * (x1 - x0) + 2;
                    int s = c, e = c;
                    while (s > 0 && row[s - 1] && e - s <= longest) --s;
                    while (e < width && row[e] && e - s <= longest) ++e;
                    if (bestA < 0 || std::fabs((s + e) / 2.0 - expected) < std::fabs((bestA + bestB) / 2.0 - expected))
                        bestA = s, bestB = e;
                    c = e + 1;
                }
                if (bestA < 0 || std::fabs((bestB - bestA) - across) > across / 2 + 1) break;
                const double next = (bestA + bestB) / 2.0;
                step = next - middle;
                middle = next;
                a = bestA, b = bestB;
            }
            return k;
        };
        double top = 0, bottom = 0;
        const int rowsUp = follow(up, top), rowsDown = follow(down, bottom);
        if (rowsUp + rowsDown < 2) return 0;  // no line to measure here
        const double shift = (top - bottom) / (rowsUp + rowsDown);
        return across / std::sqrt(1 + shift * shift);
    }

    // Distances of the centre row of the window: for every ink pixel the
    // chessboard distance to the nearest white pixel of the window, or W + 1
    // when its (2W + 1) square is all ink; those pixels mark their square as
    // area. The distance is min over the columns x' within W of
    // max(|x' - x|, v(x')), v the distance to white along column x' (0 at a
    // white centre pixel).
    void Distance() {
        BYTE* centreRow = Raw(w);
        BYTE* v = vertical.data() + pad;
        std::memset(vertical.data(), 0, vertical.size());
        const BYTE cap = BYTE(w + 1);
        const BYTE* up[kMaxWindow + 1];
        const BYTE* down[kMaxWindow + 1];
        for (int k = 1; k <= w; ++k) up[k] = Raw(w - k), down[k] = Raw(w + k);
        for (int x = NextInk(centreRow, 0, width); x < width; x = NextInk(centreRow, x + 1, width)) {
            int k = 1;
            while (k <= w && up[k][x] && down[k][x]) ++k;
            v[x] = BYTE(k);
        }
        // Runs of pixels too thick for a line.
        int runStart = -1, runEnd = -2;
        for (int x = NextInk(centreRow, 0, width); x < width; x = NextInk(centreRow, x + 1, width)) {
            BYTE d = v[x];
            for (int k = 1; k < d; ++k) {
                const BYTE here = std::max(BYTE(k), std::min(v[x - k], v[x + k]));
                if (here < d) d = here;
            }
            if (d < cap) {
                centreRow[x] = d;
                continue;
            }
            if (x != runEnd + 1) {
                if (runStart >= 0) MarkArea(runStart, runEnd);
                runStart = x;
            }
            runEnd = x;
        }
        if (runStart >= 0) MarkArea(runStart, runEnd);
        // The fine widths, once the distances are known. A straight line w
        // wide at angle a crosses a row in a run of w / |sin a| pixels and a
        // column in one of w / |cos a|, so w is the product of the two runs
        // over their hypotenuse. The column runs reach W rows up and down;
        // where one reaches that far the line is steep, and its slope comes
        // from the middles of its row runs up to W rows above and below
        // instead.
        BYTE* fineRow = Fine(0);
        bool anyFine = false;
        for (int x = NextInk(centreRow, 0, width); x < width;) {
            int end = x;
            bool thick = false;  // a run into an area measures no line
            for (; end < width && centreRow[end]; ++end) thick = thick || v[end] > w;
            const double across = end - x;
            double steep = -1;  // the run's width from its slope, once found
            for (int c = thick ? end : x; c < end; ++c) {
                // Thin pixels as deep as their neighbours in the row: where
                // the skeleton runs (elsewhere it holds no fine width).
                const BYTE d = centreRow[c];
                if (v[c] > w || d > w || d < centreRow[c - 1] || d < centreRow[c + 1]) continue;
                int upRun = 0, downRun = 0;
                while (upRun < w && up[upRun + 1][c]) ++upRun;
                while (downRun < w && down[downRun + 1][c]) ++downRun;
                double est;
                if (upRun < w && downRun < w) {
                    const double column = upRun + downRun + 1;
                    est = across * column / std::sqrt(across * across + column * column);
                } else {
                    if (steep < 0) steep = SteepWidth(x, end, up, down);
                    est = steep;
                }
                if (est <= 0) continue;
                fineRow[c] = BYTE(std::clamp(std::lround(8 * est), 1L, 255L));
                anyFine = true;
            }
            x = NextInk(centreRow, end, width);
        }
        fine.ink[0] = anyFine;
    }

    // Packs an area row into bits: pixel c at bit 8 + c, first byte a border.
    void Pack(int k, std::vector<BYTE>& out) {
        std::fill(out.begin(), out.end(), 0);
        if (!area.ink[size_t(k)]) return;
        const BYTE* row = Area(k);
        for (int c = NextInk(row, 0, width); c < width; c = NextInk(row, c + 1, width))
            out[size_t(1 + (c >> 3))] |= BYTE(0x80 >> (c & 7));
    }

    // Thin parts of the oldest raw row go to the line buffer.
    void CopyThinParts() {
        if (!raw.ink[size_t(2 * w)]) return;
        const BYTE* src = Raw(2 * w);
        const BYTE* mask = Area(2 * w);
        BYTE* dst = Line(0);
        bool any = false;
        for (int x = NextInk(src, 0, width); x < width; x = NextInk(src, x + 1, width))
            if (!mask[x]) {
                dst[x] = src[x];
                any = true;
            }
        line.ink[0] = any;
    }

    // A pixel at least as high as its 8 neighbours (marks included) is a
    // ridge pixel (bit 7).
    void MarkRidge() {
        if (!line.ink[1]) return;
        const BYTE* below = Line(0);
        BYTE* mid = Line(1);
        const BYTE* above = Line(2);
        for (int x = NextInk(mid, 0, width); x < width; x = NextInk(mid, x + 1, width)) {
            const BYTE v = mid[x];
            if (v >= above[x - 1] && v >= above[x] && v >= above[x + 1] && v >= mid[x - 1] && v >= mid[x + 1] &&
                v >= below[x - 1] && v >= below[x] && v >= below[x + 1])
                mid[x] = BYTE(v + 128);
        }
    }

    // Thinning pass l on line row l + 2 (with the row below, l + 1, and the row
    // above, l + 3); pixels are removed in place, left to right.
    void ThinPass(int l, bool protect) {
        if (!line.ink[size_t(l + 2)]) return;
        const BYTE* below = Line(l + 1);
        BYTE* mid = Line(l + 2);
        const BYTE* above = Line(l + 3);
        // Candidates eight at a time: nonzero, distance at most l and, while
        // protected, no ridge mark.
        constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        for (int x0 = 0; x0 < width; x0 += 8) {
            uint64_t word;
            if (!(x0 & 31) && x0 + 32 <= width) {
                // Thirty-two white pixels at once.
                uint64_t four[4];
                std::memcpy(four, mid + x0, 32);
                if (!(four[0] | four[1] | four[2] | four[3])) {
                    x0 += 24;
                    continue;
                }
            }
            std::memcpy(&word, mid + x0, 8);
            if (!word) continue;
            const uint64_t v = word & ~kHigh;
            uint64_t cand = (v + 0x7F * kOnes) & kHigh;
            if (l < 127) cand &= ~(v + uint64_t(127 - l) * kOnes) & kHigh;
            if (protect) cand &= ~word;
            for (; cand; cand &= cand - 1) {
                const int x = x0 + __builtin_ctzll(cand) / 8;
                if (x >= width) break;
                Thin(below, mid, above, x, protect);
            }
        }
    }

    // The rules of a thinning candidate at x: removed (set to 0) or kept.
    static void Thin(const BYTE* below, BYTE* mid, const BYTE* above, int x, bool protect) {
        const int code = (below[x + 1] ? 0x01 : 0) | (below[x] ? 0x02 : 0) | (below[x - 1] ? 0x04 : 0) |
                         (mid[x + 1] ? 0x08 : 0) | (mid[x - 1] ? 0x10 : 0) | (above[x + 1] ? 0x20 : 0) |
                         (above[x] ? 0x40 : 0) | (above[x - 1] ? 0x80 : 0);
        if (code == 0xFF) return;
        // What is left of a dot (a pixel alone that lay deeper in the ink
        // than its edge) stays for the skeleton; a speck of a pixel or two
        // goes.
        if (code == 0 && (mid[x] & 127) >= 2) return;
        const int e = code & 0x5A;
        bool remove = e == 0 || (code & 0x5B) == 0x0B || (code & 0x5E) == 0x16 || (code & 0xDA) == 0xD0 ||
                      (code & 0x7A) == 0x68 || code == 0x6B || (code & 0xDE) == 0xD6 || code == 0x1F ||
                      (code & 0xFA) == 0xF8;
        if (!remove) {
            if (protect)
                remove = e == 0x02 || e == 0x08 || e == 0x10 || e == 0x40;
            else
                remove = (e == 0x08 && (code & 0x21)) || (e == 0x10 && (code & 0x84)) || (code & 0x47) == 0x07 ||
                         (e == 0x40 && (code & 0xA0));
        }
        // The last pixel of a slanted line a pixel wide, below the two of
        // the row above it (the diagonal bridged) and all three at the edge
        // of the ink, stays: the passes would otherwise wear the line down
        // from its lower end row by row.
        if (remove && (mid[x] & 127) == 1 && (code == 0x60 || code == 0xC0) && (above[x] & 127) == 1 &&
            (above[code == 0x60 ? x + 1 : x - 1] & 127) == 1)
            remove = false;
        if (remove) mid[x] = 0;
    }

    // The skeleton events of line row W + 7 (row below W + 6, above W + 8).
    void Skeleton(int32_t y, int32_t xLeft) {
        if (!line.ink[size_t(w + 7)]) return;
        const BYTE* below = Line(w + 6);
        const BYTE* mid = Line(w + 7);
        const BYTE* above = Line(w + 8);
        for (int c = NextInk(mid, 0, width); c < width && !queue.failed; c = NextInk(mid, c + 1, width)) {
            const int d = mid[c] & 127;
            const int side = (below[c] ? 1 : 0) | (mid[c + 1] ? 2 : 0) | (mid[c - 1] ? 4 : 0) | (above[c] ? 8 : 0);
            fineHere = Fine(2 * w + 7)[c];
            const int32_t x = xLeft + c;
            switch (side) {
                case 0:
                    // A pixel alone is dropped; one that lies deeper in the
                    // ink is what is left of a dot: a record of one step.
                    if (d >= 2) StartSkeletonDot(y, x, d);
                    break;
                case 1:
                    StartSkeletonChain(y, x, d, 0);
                    break;
                case 2:
                    StartSkeletonChain(y, x, -d, 0);
                    break;
                case 3:
                    StartSkeletonCorner(y, x, d);
                    break;
                case 4:
                case 8:
                    EndSkeletonChain(queue.At(0), 0);
                    queue.Pop();
                    break;
                case 5:
                case 9:
                    AppendSkeletonStep(queue.At(0), d);
                    RotateSkeletonQueue();
                    break;
                case 6:
                case 10:
                    AppendSkeletonStep(queue.At(0), -d);
                    break;
                case 7:
                case 11: {
                    const int32_t n = NewSkeletonNode(y, x);
                    EndSkeletonChain(queue.At(0), n);
                    queue.Pop();
                    StartSkeletonChain(y, x, d, n);
                    StartSkeletonChain(y, x, -d, n);
                    break;
                }
                case 12:
                    JoinSkeletonChains(queue.At(0), queue.At(1));
                    queue.Pop();
                    queue.Pop();
                    break;
                default: {  // 13, 14, 15: two chains arrive at a node
                    const int32_t n = NewSkeletonNode(y, x);
                    EndSkeletonChain(queue.At(0), n);
                    queue.Pop();
                    EndSkeletonChain(queue.At(0), n);
                    queue.Pop();
                    if (side & 1) StartSkeletonChain(y, x, d, n);
                    if (side & 2) StartSkeletonChain(y, x, -d, n);
                    break;
                }
            }
        }
    }
};

ScanScratch g_scratch;
CentrelineCounts g_counts;

// Releases every buffer of the scan, the contour state and the status; code.
int FreeTraceScratch(int code) {
    g_scratch.Release();
    EndContours();
    if (g_scratch.status) g_scratch.status->Clear();
    return code;
}

int Scan(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom, TRACEROWCONTEXT* rows,
         int rasterHeight, int xOffset, int yOffset) {
    ScanScratch& s = g_scratch;
    const int w = CentrelineWindow(*settings);
    const int h = bottom - top;
    s.w = w;
    s.width = right - left;
    s.pad = ((w + 2 + 7) / 8) * 8;
    s.stride = size_t(s.width) + 2 * size_t(s.pad);
    const int packedBytes = (s.width + 1 + 7) / 8 + 2;
    try {
        s.raw.Allocate(2 * w + 2, s.stride);
        s.area.Allocate(2 * w + 2, s.stride);
        s.line.Allocate(w + 9, s.stride);
        s.fine.Allocate(2 * w + 8, s.stride);
        s.packedCur.assign(size_t(packedBytes), 0);
        s.packedPrev.assign(size_t(packedBytes), 0);
        s.vertical.assign(s.stride, 0);
        s.queue.Reset(std::max(kMinQueue, 2 * size_t(s.width) + 64));
        s.graph.starts.assign(1, SkelStart{});
        s.graph.chains.assign(1, SkelChain{});
        s.graph.nodes.assign(1, SkelNode{});
        s.graph.values = 0;
        s.centre.assign(1, BYTE(' '));
    } catch (const std::bad_alloc&) {
        return FreeTraceScratch(-4);
    }
    if (!BeginContours(packedBytes)) return FreeTraceScratch(-4);

    const int32_t y0 = rasterHeight - top + yOffset;
    const int32_t xLeft = xOffset + left;  // x of the left edge of the region's first pixel
    const int every = h / 100 + 1;
    bool ended = false;
    int emptyAreaRows = 2;
    const int steps = 3 * w + 7 + h;
    for (int n = 0; n < steps; ++n) {
        // 1. Read the newest row.
        BYTE* newest = s.Raw(0);
        std::memset(newest - s.pad, 0, s.stride);
        s.raw.ink[0] = 0;
        if (n < h && !ended) {
            if (n % every == 0) {
                s.status->Progress(int(int64_t(n) * 100 / h));
                if (s.status->Escape()) return FreeTraceScratch(-2);
            }
            ended = ReadTraceRow(newest, 8, rows) != 0;
            s.raw.ink[0] = NextInk(newest, 0, s.width) < s.width;
        }
        // 2. The recycled rows of the other buffers start empty.
        if (s.line.ink[0]) std::memset(s.Line(0) - s.pad, 0, s.stride);
        s.line.ink[0] = 0;
        if (s.area.ink[0]) std::memset(s.Area(0) - s.pad, 0, s.stride);
        s.area.ink[0] = 0;
        if (s.fine.ink[0]) std::memset(s.Fine(0) - s.pad, 0, s.stride);
        s.fine.ink[0] = 0;
        // 3. Diagonal bridging.
        if (n > 0 && n < h) s.Bridge();
        // 4. Distances of row n - W.
        if (n >= w && n < h + w && s.raw.ink[size_t(w)]) s.Distance();
        // 5., 6. and 7. Row n - 2W: its thin parts and the area outlines.
        if (n >= 2 * w) {
            const int r = n - 2 * w;
            if (s.area.ink[size_t(2 * w)])
                emptyAreaRows = 0;
            else
                ++emptyAreaRows;
            if (r < h) s.CopyThinParts();
            if (r <= h && emptyAreaRows < 2) {
                s.Pack(2 * w, s.packedCur);
                s.Pack(2 * w + 1, s.packedPrev);
                const int rc = ScanContourRow(s.packedCur.data(), s.packedPrev.data(), packedBytes, y0 - r, xLeft - 8);
                if (rc == -1) return FreeTraceScratch(-4);
                if (rc) return FreeTraceScratch(-3);
            }
        }
        // 8. Ridge marks of row n - 2W - 1.
        if (n >= 2 * w + 1 && n < 2 * w + 1 + h) s.MarkRidge();
        // 9. Thinning: pass l on row n - 2W - l - 2.
        if (n >= 2 * w + 3) {
            const int passes = std::min(w + 4, n - 2 * w - 2);
            for (int l = 1; l <= passes; ++l) s.ThinPass(l, l <= w + 2);
        }
        // 10. The skeleton of row n - 3W - 7.
        if (n >= 3 * w + 7) {
            s.Skeleton(y0 - (n - 3 * w - 7) - 1, xLeft);
            if (s.queue.failed) return FreeTraceScratch(-3);
        }
        // 11. Rotate; the raw buffer's zero row stays last.
        s.raw.Rotate(2 * w + 1);
        s.area.Rotate(2 * w + 2);
        s.line.Rotate(w + 9);
        s.fine.Rotate(2 * w + 8);
    }

    g_counts.starts = int64_t(s.graph.starts.size()) - 1;
    g_counts.chains = int64_t(s.graph.chains.size()) - 1;
    g_counts.values = s.graph.values;
    g_counts.nodes = int64_t(s.graph.nodes.size()) - 1;
    // The row buffers are no longer needed.
    s.raw.Release();
    s.area.Release();
    s.line.Release();
    s.fine.Release();
    std::vector<BYTE>().swap(s.vertical);
    s.queue.Release();
    s.status->Clear();

    int rc = WriteContourFile(traceFile, settings, 0);
    EndContours();
    if (rc) return FreeTraceScratch(rc);
    rc = AssembleCentrelines(s.centre, s.graph, 254000 / settings->dpi);
    if (rc) return FreeTraceScratch(rc);
    std::vector<SkelStart>().swap(s.graph.starts);
    std::vector<SkelChain>().swap(s.graph.chains);
    rc = JoinAtNodes(s.graph.nodes, traceFile, s.centre, *settings);
    return FreeTraceScratch(rc);
}

}  // namespace

CentrelineCounts LastCentrelineCounts() { return g_counts; }

int CentrelineWindow(const CVSettings& settings) {
    const double half = std::floor(double(int64_t(settings.lwidth) * settings.dpi) / 508.0);
    if (!(half > 0)) return 1;
    return half >= kMaxWindow - 1 ? kMaxWindow : 1 + int(half);
}

int TraceRaster(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset) {
    if (!traceFile || !settings || !rows || settings->dpi <= 0 || settings->dpi > 254000 || left < 0 ||
        right <= left || bottom <= top)
        return -3;
    StatusScope status(kCreatingContoursId);
    g_scratch.status = &status;
    const ULONGLONG startLength = traceFile->GetLength();
    g_counts = CentrelineCounts{};
    int rc;
    try {
        rc = Scan(traceFile, settings, left, top, right, bottom, rows, rasterHeight, xOffset, yOffset);
    } catch (const std::bad_alloc&) {
        rc = FreeTraceScratch(-4);
    } catch (CException* e) {
        e->Delete();
        rc = FreeTraceScratch(-4);
    }
    g_scratch.status = nullptr;
    if (rc) traceFile->SetLength(startLength);
    return rc;
}
