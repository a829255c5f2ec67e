// Outline tracer and contour writer.
//
// Each row pair is scanned with a 2 x 2 window; the window codes start, extend
// and join crack chains (runs of unit steps along pixel edges). Every contour
// has one or more start records (its topmost corners), each with two chains
// leaving it, one running right and one running down. Chains are linked lists
// of 8-step records; two chains that meet are joined tail to tail. The writer
// walks each contour once from start record to start record.
#include "vectorize/trace.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "afxexcept.h"
#include "afxwin.h"
#include "common/tmemfile.h"
#include "vectorize/centreline.h"
#include "vectorize/status_impl.h"
#include "winapi.h"

namespace {

// Contour start record (number 0 is unused).
struct StartRec {
    BYTE flags;      // bit 0 live (not yet written), bit 1 outline of an ink area
    int y, x;        // pixel coordinates of the start corner
    int32_t chain0;  // chain whose first step is horizontal
    int32_t chain1;  // chain whose first step is vertical
};

// Crack chain record: up to 8 steps, bit i = step i (1 down, 0 right).
struct ChainRec {
    BYTE steps;
    BYTE bits;
    int32_t next;  // > 0 next record; <= 0 tail: -(partner tail), 0 while open
    int32_t prev;  // > 0 previous record; in the first record -(start record)
};

constexpr size_t kMinQueue = 32000;
constexpr int kQueueStart = 10;

class ContourState {
public:
    std::vector<StartRec> starts;
    std::vector<ChainRec> chains;
    std::vector<int32_t> queue;
    int head = kQueueStart, tail = kQueueStart - 1;
    int64_t stepCount = 0;
    bool failed = false;

    void Reset(size_t queueSize) {
        starts.assign(1, StartRec{});
        chains.assign(1, ChainRec{});
        queue.assign(queueSize, 0);
        head = kQueueStart;
        tail = kQueueStart - 1;
        stepCount = 0;
        failed = false;
    }

    void Release() {
        std::vector<StartRec>().swap(starts);
        std::vector<ChainRec>().swap(chains);
        std::vector<int32_t>().swap(queue);
    }

    int32_t Pop() {
        if (head > tail) {
            failed = true;
            return 0;
        }
        return queue[size_t(head++)];
    }
    void PushHead(int32_t v) {
        if (head <= 0) {
            failed = true;
            return;
        }
        queue[size_t(--head)] = v;
    }
    void PushTail(int32_t v) {
        if (size_t(tail) + 1 >= queue.size()) {
            // Move the live entries down to the start.
            const int live = tail - head + 1;
            if (live + kQueueStart + 1 >= int(queue.size())) {
                failed = true;  // more active chains than the queue holds
                return;
            }
            std::memmove(&queue[kQueueStart], &queue[size_t(head)], size_t(std::max(live, 0)) * sizeof(int32_t));
            head = kQueueStart;
            tail = kQueueStart + live - 1;
        }
        queue[size_t(++tail)] = v;
    }
    int32_t AtHead(int k = 0) {
        if (head + k > tail) {
            failed = true;
            return 0;
        }
        return queue[size_t(head + k)];
    }

    void RotateContourQueue() { PushTail(Pop()); }

    int32_t NewCrackChain(int32_t previous, int firstBit) {
        const int32_t n = int32_t(chains.size());
        chains.push_back(ChainRec{1, BYTE(firstBit ? 1 : 0), 0, previous});
        return n;
    }

    void StartContour(int y, int x, int code) {
        const int32_t n = int32_t(starts.size());
        starts.push_back(StartRec{BYTE(code == 1 ? 3 : 1), y, x, 0, 0});
        const int32_t down = NewCrackChain(-n, 1);
        const int32_t right = NewCrackChain(-n, 0);
        starts[size_t(n)].chain1 = down;
        starts[size_t(n)].chain0 = right;
        PushTail(down);
        PushHead(right);
        stepCount += 2;
    }

    void AppendCrackStep(int32_t chain, int bit) {
        if (chain <= 0 || size_t(chain) >= chains.size()) {
            failed = true;
            return;
        }
        ChainRec& r = chains[size_t(chain)];
        if (r.steps >= 8) {
            const int32_t n = NewCrackChain(chain, bit);
            chains[size_t(chain)].next = n;
            queue[size_t(head)] = n;
        } else {
            if (bit) r.bits |= BYTE(1 << r.steps);
            ++r.steps;
        }
        ++stepCount;
    }

    void JoinCrackChains(int32_t a, int32_t b) {
        if (a <= 0 || b <= 0 || size_t(a) >= chains.size() || size_t(b) >= chains.size()) {
            failed = true;
            return;
        }
        chains[size_t(a)].next = -b;
        chains[size_t(b)].next = -a;
    }

    // One row pair: cur is the row at y, prev the row above; bytes 0 and
    // nBytes - 1 are zero borders. x of bit j of byte b is xBase + 8 * b + j.
    void ScanContourRow(const BYTE* cur, const BYTE* prev, int nBytes, int y, int xBase) {
        int c = 0;
        for (int b = 0; b < nBytes && !failed; ++b) {
            const BYTE cb = cur[b], pb = prev[b];
            // Runs of blank or solid bytes hold no event.
            if (cb == 0 && pb == 0 && (c & 5) == 0) {
                c = 0;
                continue;
            }
            if (cb == 0xFF && pb == 0xFF && (c & 5) == 5) {
                c = 15;
                continue;
            }
            for (int j = 0; j < 8; ++j) {
                const int mask = 0x80 >> j;
                c = ((c & 5) * 2) | ((cb & mask) ? 1 : 0) | ((pb & mask) ? 4 : 0);
                switch (c) {
                    case 0:
                    case 15:
                        break;
                    case 1:
                    case 14:
                        StartContour(y, xBase + 8 * b + j, c);
                        break;
                    case 2:
                    case 5:
                    case 10:
                    case 13:
                        AppendCrackStep(AtHead(), 1);
                        RotateContourQueue();
                        break;
                    case 3:
                    case 4:
                    case 11:
                    case 12:
                        AppendCrackStep(AtHead(), 0);
                        break;
                    case 7:
                    case 8:
                        JoinCrackChains(AtHead(), AtHead(1));
                        head += 2;
                        break;
                    // Ink touching at a corner is one area, either way the
                    // pixels lie. "/": the chains from the left and from above
                    // close the white above-left, and the white below-right
                    // starts an outline of its own.
                    case 6:
                        JoinCrackChains(AtHead(), AtHead(1));
                        head += 2;
                        StartContour(y, xBase + 8 * b + j, c);
                        break;
                    // "\": the chain from the left turns down and the one from
                    // above turns right, around the two whites.
                    case 9:
                        AppendCrackStep(AtHead(), 1);
                        RotateContourQueue();
                        AppendCrackStep(AtHead(), 0);
                        break;
                }
                if (failed) return;
            }
        }
    }
};

ContourState g_state;

bool TraceArgumentsValid(const CTMemFile* traceFile, const CVSettings* settings, int left, int top, int right,
                         int bottom, const TRACEROWCONTEXT* rows) {
    return traceFile && settings && rows && settings->dpi > 0 && settings->dpi <= 254000 && left >= 0 &&
           right > left && bottom > top;
}

// pixel * u as a world coordinate; false outside the int32 range.
bool WorldCoordinate(int pixel, int u, int32_t& world) {
    const int64_t w = int64_t(pixel) * u;
    if (w < INT32_MIN || w > INT32_MAX) return false;
    world = int32_t(w);
    return true;
}


// Runs a trace: out of memory or a failing file gives -1, with the status
// cleared.
template <class Fn>
int GuardedTrace(StatusScope& status, Fn&& trace) {
    try {
        return trace();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    status.Clear();
    return -1;
}

// Appends to the trace file through write; the file is cut back to its length
// before when write throws.
template <class Fn>
auto AppendOrCutBack(CTMemFile* traceFile, Fn&& write) {
    const ULONGLONG length = traceFile->GetLength();
    try {
        return write();
    } catch (...) {
        traceFile->SetLength(length);
        throw;
    }
}

// --- small outlines -----------------------------------------------------------
//
// Despeckle needs only the outlines of small ink areas. Every outline of an ink
// area has one first corner in row order: the leftmost corner of its top row,
// whose lower-right pixel is ink and whose other three pixels are white. From every corner of that kind (an outline may have several) the
// outline is followed along the pixel edges with the ink on its left (on the
// screen), first downwards, as the writer above walks a contour, and the walk
// stops as soon as the outline leaves the speck size or its step limit, or
// comes back above its start row or to the left of its start on that row: then
// the corner is not the first of its outline, or the outline bounds a hole.
// Ink pixels that touch at a corner join, either way they lie, as in the row
// scan. An outline shorter than maxSize
// rows lies inside the maxSize + 1 rows from the one above its start, so the
// rows pass through a window of that many.

// Headings: 0 right, 1 up, 2 left, 3 down (on the screen); the step codes of
// the trace file are the same numbers.
constexpr int kStepX[4] = {1, 0, -1, 0};
constexpr int kStepY[4] = {0, -1, 0, 1};

// The heading after a corner. q holds the four pixels around it: 8 upper-left,
// 4 upper-right, 2 lower-left, 1 lower-right.
constexpr int TurnAt(int heading, int q) {
    const bool nw = q & 8, ne = q & 4, sw = q & 2, se = q & 1;
    bool aheadLeft = false, aheadRight = false;
    switch (heading) {
        case 0: aheadLeft = ne, aheadRight = se; break;
        case 1: aheadLeft = nw, aheadRight = ne; break;
        case 2: aheadLeft = sw, aheadRight = nw; break;
        default: aheadLeft = se, aheadRight = sw; break;
    }
    const int leftTurn = (heading + 1) & 3, rightTurn = (heading + 3) & 3;
    if (aheadLeft != aheadRight) {
        if (aheadLeft) return heading;
        // Ink only behind on the left and ahead on the right: the two pixels
        // touch at the corner and are joined.
        return rightTurn;
    }
    return aheadLeft ? rightTurn : leftTurn;
}

struct TurnTable {
    int next[4][16];
    constexpr TurnTable() : next{} {
        for (int h = 0; h < 4; ++h)
            for (int q = 0; q < 16; ++q) next[h][q] = TurnAt(h, q);
    }
};
constexpr TurnTable kTurns;

class SpeckSearch {
public:
    static constexpr int kPad = 8;  // zero bytes on each side of a window row

    // packedBytes: bytes of a row as ReadTraceRow delivers them; height: rows
    // of the box.
    SpeckSearch(int packedBytes, int height, int maxSize, int maxSteps)
        : m_words((packedBytes + 7) / 8),
          m_stride(kPad + 8 * m_words + kPad),
          m_height(height),
          m_maxSize(maxSize),
          m_maxSteps(maxSteps),
          m_keep(std::min(maxSize, height) + 1),
          m_bits(size_t(m_stride) * size_t(m_keep + 1), 0),
          m_done(m_bits.size(), 0) {
        m_codes.reserve(size_t(std::min(maxSteps, 4096)));
    }

    // Ring slot of row y for ReadTraceRow (from byte kPad on) and clears the
    // first corners marked in it.
    BYTE* Slot(int y) {
        const size_t o = size_t(y % m_keep) * size_t(m_stride);
        std::memset(&m_bits[o], 0, size_t(m_stride));
        std::memset(&m_done[o], 0, size_t(m_stride));
        return &m_bits[o];
    }
    // Rows that must be in the window before the corners of row y are looked at.
    int RowsNeeded(int y) const { return std::min(y + m_maxSize, m_height); }
    // Rows of the box; below them all is white.
    int Height() const { return m_height; }
    void EndAfter(int rows) { m_height = std::min(m_height, rows); }

    // Follows every first corner of row y (box row) whose outline is a speck;
    // appends their records to out. x and y of a corner in the trace file:
    // xWorld + pixel, yWorld - row.
    void ScanRow(int y, int xWorld, int yWorld, int u, std::vector<BYTE>& out) {
        if (y >= m_height) return;
        const BYTE* cur = Row(y) + kPad;
        const BYTE* above = Row(y - 1) + kPad;
        const BYTE* done = &m_done[size_t(y % m_keep) * size_t(m_stride)] + kPad;
        uint64_t carry = 0, aboveCarry = 0;  // the pixels left of the word
        for (int i = 0; i < m_words; ++i) {
            const uint64_t c = Load(cur + 8 * i), a = Load(above + 8 * i);
            if (!c) {
                carry = 0;
                aboveCarry = a << 63;
                continue;
            }
            // Ink with white to its left, above and above-left.
            uint64_t first = c & ~((c >> 1) | carry) & ~a & ~((a >> 1) | aboveCarry);
            carry = c << 63;
            aboveCarry = a << 63;
            while (first) {
                const int bit = __builtin_clzll(first);
                first &= ~(uint64_t(1) << (63 - bit));
                const int x = 64 * i + bit;
                if ((done[x >> 3] >> (7 - (x & 7))) & 1) continue;
                if (!Follow(x, y)) continue;
                int32_t wy = 0, wx = 0;
                if (!WorldCoordinate(yWorld - y, u, wy) || !WorldCoordinate(xWorld + x, u, wx)) {
                    m_outOfRange = true;
                    return;
                }
                const size_t at = out.size();
                out.resize(at + 16 + m_codes.size());
                const int32_t header[4] = {3, wy, wx, int32_t(m_codes.size())};
                std::memcpy(&out[at], header, sizeof header);
                std::memcpy(&out[at + 16], m_codes.data(), m_codes.size());
            }
        }
    }

private:
    static uint64_t Load(const BYTE* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return __builtin_bswap64(v);
    }
    const BYTE* ZeroRow() const { return &m_bits[size_t(m_keep) * size_t(m_stride)]; }
    const BYTE* Row(int y) const {
        if (y < 0 || y >= m_height) return ZeroRow();
        return &m_bits[size_t(y % m_keep) * size_t(m_stride)];
    }
    // Pixels x - 1 (bit 1) and x (bit 0) of a window row.
    static int TwoPixels(const BYTE* row, int x) {
        const int p = kPad * 8 + x - 1;
        const int pair = row[p >> 3] << 8 | row[(p >> 3) + 1];
        return (pair >> (14 - (p & 7))) & 3;
    }

    // Follows the outline from the first corner (x0, y0) into m_codes; false
    // when it is no speck or (x0, y0) is not its first corner. Other first
    // corners passed on the way are marked: they lie on the same outline, so
    // they give no speck of their own either.
    bool Follow(int x0, int y0) {
        m_codes.clear();
        // Ring slot of row y0; the walk stays within rows y0 - 1 .. y0 + m_maxSize - 1.
        const int slot0 = y0 % m_keep;
        auto rowAt = [&](int y, std::vector<BYTE>& ring) -> BYTE* {
            if (y < 0 || y >= m_height) return nullptr;
            int k = slot0 + (y - y0);
            if (k < 0)
                k += m_keep;
            else if (k >= m_keep)
                k -= m_keep;
            return &ring[size_t(k) * size_t(m_stride)];
        };
        auto pixelRow = [&](int y) -> const BYTE* {
            const BYTE* r = rowAt(y, m_bits);
            return r ? r : ZeroRow();
        };
        int x = x0, y = y0, heading = 3;
        int minX = x0, maxX = x0, maxY = y0;
        const BYTE* up = pixelRow(y - 1);
        const BYTE* down = pixelRow(y);
        for (;;) {
            m_codes.push_back(BYTE(heading));
            if (int(m_codes.size()) >= m_maxSteps) return false;
            x += kStepX[heading];
            if (const int dy = kStepY[heading]) {
                y += dy;
                if (y < y0) return false;
                maxY = std::max(maxY, y);
                if (maxY - y0 >= m_maxSize) return false;
                up = pixelRow(y - 1);
                down = pixelRow(y);
            } else {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                if (maxX - minX >= m_maxSize) return false;
            }
            if (y == y0) {
                if (x == x0) return true;
                if (x < x0) return false;
            }
            const int next = kTurns.next[heading][TwoPixels(up, x) << 2 | TwoPixels(down, x)];
            if (heading == 2 && next == 3) {
                if (BYTE* mark = rowAt(y, m_done)) mark[kPad + (x >> 3)] |= BYTE(0x80 >> (x & 7));
            }
            heading = next;
        }
    }

    const int m_words;   // 64-bit words of a row's pixels
    const int m_stride;  // bytes of a window row
    int m_height;
    const int m_maxSize, m_maxSteps;
    const int m_keep;          // rows in the ring
    std::vector<BYTE> m_bits;  // the ring, then one zero row
    std::vector<BYTE> m_done;  // first corners already passed by a walk
    std::vector<BYTE> m_codes;

public:
    bool m_outOfRange = false;  // a record's world coordinates left the int32 range
};

class OutlineTracer : public CRasterTracer {
public:
    CMemFile* NewTraceFile() override { return new CTMemFile; }
    int PrepareSettings(CVSettings* settings, int dpi) override {
        if (!settings) return 0;
        settings->dpi = dpi;
        return settings->lwidth;
    }
    int TraceOutlines(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                      TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId) override {
        auto* file = dynamic_cast<CTMemFile*>(traceFile);
        if (!file) return -3;
        return TraceRasterRuns(file, settings, left, top, right, bottom, rows, rasterHeight, xOffset, yOffset,
                               statusId);
    }
    int TraceSpecks(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                    TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId, int maxSize,
                    int maxSteps) override {
        auto* file = dynamic_cast<CTMemFile*>(traceFile);
        if (!file) return -3;
        return TraceRasterSpecks(file, settings, left, top, right, bottom, rows, rasterHeight, xOffset, yOffset,
                                 statusId, maxSize, maxSteps);
    }
    int TraceLines(CMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                   TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset) override {
        auto* file = dynamic_cast<CTMemFile*>(traceFile);
        if (!file) return -3;
        return TraceRaster(file, settings, left, top, right, bottom, rows, rasterHeight, xOffset, yOffset);
    }
    CString ErrorText(int code) override {
        CString text;
        text.Format(AfxLoadStringOr(kTraceErrorId, "Trace error \"#%d\"").GetString(), code);
        return text;
    }
};

OutlineTracer g_outlineTracer;

}  // namespace

void RegisterRasterTracer() { SetRasterTracer(&g_outlineTracer); }

int WriteContourFile(CTMemFile* traceFile, const CVSettings* settings, UINT statusId) {
    if (!traceFile || !settings || settings->dpi <= 0 || settings->dpi > 254000) return -3;
    ContourState& s = g_state;
    const int u = 254000 / settings->dpi;
    const ULONGLONG startLength = traceFile->GetLength();
    traceFile->SeekToEnd();
    StatusScope status(statusId ? statusId : kJoiningContoursId);
    const int count = int(s.starts.size());
    const int every = count / 100 + 1;
    std::vector<BYTE> rec;
    for (int i = 1; i < count; ++i) {
        if (i % every == 0) {
            status.Progress(int(int64_t(i) * 100 / count));
            if (status.Escape()) {
                traceFile->SetLength(startLength);
                status.Clear();
                return -2;
            }
        }
        if (!(s.starts[size_t(i)].flags & 1)) continue;
        const StartRec& first = s.starts[size_t(i)];
        rec.assign(16, 0);
        rec[0] = BYTE((first.flags & 2) + 1);
        int32_t hy = 0, hx = 0;
        if (!WorldCoordinate(first.y, u, hy) || !WorldCoordinate(first.x, u, hx)) {
            traceFile->SetLength(startLength);
            status.Clear();
            return -3;
        }
        std::memcpy(&rec[4], &hy, 4);
        std::memcpy(&rec[8], &hx, 4);
        int32_t from = first.chain0;
        int32_t cur = i;
        for (;;) {
            StartRec& st = s.starts[size_t(cur)];
            st.flags = 0;
            int32_t c = st.chain1 != from ? st.chain1 : st.chain0;
            // Forward along this chain.
            while (c > 0) {
                const ChainRec& r = s.chains[size_t(c)];
                for (int k = 0; k < r.steps; ++k) rec.push_back((r.bits >> k) & 1 ? 3 : 0);
                c = r.next;
            }
            c = -c;
            // Backward along the partner chain.
            int32_t last = c;
            while (c > 0) {
                const ChainRec& r = s.chains[size_t(c)];
                for (int k = r.steps - 1; k >= 0; --k) rec.push_back((r.bits >> k) & 1 ? 1 : 2);
                last = c;
                c = r.prev;
            }
            from = last;
            const int32_t next = -c;
            if (next <= 0 || size_t(next) >= s.starts.size() || !(s.starts[size_t(next)].flags & 1)) break;
            cur = next;
        }
        const int32_t n = int32_t(rec.size() - 16);
        std::memcpy(&rec[12], &n, 4);
        traceFile->Write(rec.data(), UINT(rec.size()));
    }
    status.Clear();
    return 0;
}

bool BeginContours(int rowBytes) {
    try {
        g_state.Reset(std::max(kMinQueue, size_t(8) * size_t(std::max(rowBytes, 1)) * 2 + 64));
    } catch (const std::bad_alloc&) {
        g_state.Release();
        return false;
    }
    return true;
}

void EndContours() { g_state.Release(); }

int ScanContourRow(const BYTE* cur, const BYTE* prev, int nBytes, int y, int xBase) {
    if (g_state.failed) return -3;
    try {
        g_state.ScanContourRow(cur, prev, nBytes, y, xBase);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return g_state.failed ? -3 : 0;
}

int TraceRasterRuns(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                    TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId) {
    if (!TraceArgumentsValid(traceFile, settings, left, top, right, bottom, rows)) return -3;
    StatusScope status(statusId ? statusId : kCreatingContoursId);
    ContourState& s = g_state;
    struct Release {
        ~Release() { g_state.Release(); }
    } release;
    // Row bytes: a zero border, the bytes from the one holding left to the one
    // holding right - 1, a zero border.
    const int packed = int(((right - 1) >> 3) - (left >> 3) + 1);
    const int nBytes = packed + 2;
    std::vector<BYTE> cur, prev;
    try {
        cur.assign(size_t(nBytes) + 3, 0);
        prev.assign(size_t(nBytes) + 3, 0);
        s.Reset(std::max(kMinQueue, size_t(8) * size_t(nBytes) * 2 + 64));
    } catch (const std::bad_alloc&) {
        status.Clear();
        return -1;
    }
    const int h = bottom - top;
    const int y0 = rasterHeight - top + yOffset;
    const int xBase = xOffset - 8 + 8 * (left >> 3);
    const int every = h / 100 + 1;
    int r = 0;
    bool prevEmpty = true;
    return GuardedTrace(status, [&]() -> int {
        for (;; ++r) {
            std::memset(cur.data(), 0, cur.size());
            const BOOL last = ReadTraceRow(cur.data() + 1, 1, rows);
            if (r % every == 0) {
                status.Progress(int(int64_t(r) * 100 / h));
                if (status.Escape()) {
                    status.Clear();
                    return -2;
                }
            }
            const bool curEmpty = std::all_of(cur.begin(), cur.end(), [](BYTE b) { return b == 0; });
            if (!(curEmpty && prevEmpty)) {
                s.ScanContourRow(cur.data(), prev.data(), nBytes, y0 - r, xBase);
                if (s.failed) {
                    status.Clear();
                    return -3;
                }
            }
            std::swap(cur, prev);
            prevEmpty = curEmpty;
            // A reader that runs past the region's rows ends it too.
            if (last || r + 1 >= h) break;
        }
        const int rowsRead = r + 1;
        std::memset(cur.data(), 0, cur.size());
        if (!prevEmpty) s.ScanContourRow(cur.data(), prev.data(), nBytes, y0 - rowsRead, xBase);
        if (s.failed) {
            status.Clear();
            return -3;
        }
        status.Clear();
        return AppendOrCutBack(traceFile, [&] { return WriteContourFile(traceFile, settings, statusId); });
    });
}

int TraceRasterSpecks(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                      TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId, int maxSize,
                      int maxSteps) {
    if (!TraceArgumentsValid(traceFile, settings, left, top, right, bottom, rows)) return -3;
    StatusScope status(statusId ? statusId : kCreatingContoursId);
    const int h = bottom - top;
    const int packed = int(((right - 1) >> 3) - (left >> 3) + 1);
    const int u = 254000 / settings->dpi;
    // The smallest outline, one pixel, has 4 steps and a box of 1.
    const bool any = maxSize > 1 && maxSteps > 4;
    const int every = h / 100 + 1;
    std::vector<BYTE> out;
    return GuardedTrace(status, [&]() -> int {
        SpeckSearch search(packed, h, any ? maxSize : 1, maxSteps);
        int loaded = 0;
        for (int y = 0; y < search.Height(); ++y) {
            while (loaded < search.RowsNeeded(y)) {
                const BOOL last = ReadTraceRow(search.Slot(loaded) + SpeckSearch::kPad, 1, rows);
                if (loaded % every == 0) {
                    status.Progress(int(int64_t(loaded) * 100 / h));
                    if (status.Escape()) {
                        status.Clear();
                        return -2;
                    }
                }
                ++loaded;
                // A reader that ends early leaves the rows after it white.
                if (last) search.EndAfter(loaded);
            }
            if (any) search.ScanRow(y, xOffset + 8 * (left >> 3), rasterHeight - top + yOffset, u, out);
            if (search.m_outOfRange) {
                status.Clear();
                return -3;
            }
        }
        status.Clear();
        return AppendOrCutBack(traceFile, [&] {
            traceFile->SeekToEnd();
            if (!out.empty()) traceFile->Write(out.data(), UINT(out.size()));
            return 0;
        });
    });
}
