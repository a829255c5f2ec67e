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
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "afxexcept.h"
#include "common/tmemfile.h"
#include "vectorize/vectorizehost.h"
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
        starts.push_back(StartRec{BYTE(code == 1 || code == 9 ? 3 : 1), y, x, 0, 0});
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
                    case 6:
                    case 9:
                        JoinCrackChains(AtHead(), AtHead(1));
                        head += 2;
                        StartContour(y, xBase + 8 * b + j, c);
                        break;
                }
                if (failed) return;
            }
        }
    }
};

ContourState g_state;

struct StatusScope {
    IVectorizeHost& host;
    bool active;
    StatusScope(UINT id) : host(GetVectorizeHost()), active(host.HasMainFrame()) {
        if (active) host.SetStatusTextId(id);
    }
    void Progress(int pct) {
        if (active) host.SetProgress(pct);
    }
    bool Escape() { return active && GetAsyncKeyState(VK_ESCAPE) < 0; }
    void Clear() {
        if (active) {
            host.SetProgress(0);
            host.SetStatusText(CString());
        }
    }
};

// Writes every live contour as a trace record at the end of traceFile.
// 0, or -2 when Escape was pressed (the records written so far are removed).
int WriteContourFile(CTMemFile* traceFile, const CVSettings* settings, UINT statusId) {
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
        const int32_t hy = first.y * u, hx = first.x * u;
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
    int TraceLines(CMemFile*, CVSettings*, int, int, int, int, TRACEROWCONTEXT*, int, int, int) override {
        return -3;  // the centre-line tracer is not part of this build
    }
};

OutlineTracer g_outlineTracer;

}  // namespace

void RegisterRasterTracer() { SetRasterTracer(&g_outlineTracer); }

int TraceRasterRuns(CTMemFile* traceFile, CVSettings* settings, int left, int top, int right, int bottom,
                    TRACEROWCONTEXT* rows, int rasterHeight, int xOffset, int yOffset, UINT statusId) {
    if (!traceFile || !settings || !rows || settings->dpi <= 0 || settings->dpi > 254000 || left < 0 ||
        right <= left || bottom <= top)
        return -3;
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
    try {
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
        const ULONGLONG length = traceFile->GetLength();
        try {
            return WriteContourFile(traceFile, settings, statusId) ? -2 : 0;
        } catch (...) {
            traceFile->SetLength(length);
            throw;
        }
    } catch (CException* e) {
        e->Delete();
        status.Clear();
        return -1;
    } catch (const std::bad_alloc&) {
        status.Clear();
        return -1;
    }
}
