// Centre-line assembly and the join pass at the intersection nodes.
//
// The assembly walks every skeleton chain from its start to the next end,
// node or start and writes it as one record of the centre-line file; corners
// (two chains leaving one pixel) are walked through, so a record may pass any
// number of them. The join pass then takes every node once: it fuses nodes
// joined by a short link, deletes short spurs, joins the pairs of branches
// that continue each other and pulls the other branches to the node's centre.
// Records that are merged into a new one stay in the file, dead, with a
// forwarding reference to it, so the file only grows.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "afxexcept.h"
#include "common/tmemfile.h"
#include "vectorize/centreline_impl.h"
#include "vectorize/status_impl.h"
#include "vectorize/tracesettings.h"

namespace {

// --- records of the centre-line file ----------------------------------------------

struct Header {
    int type = 0;
    int32_t y = 0, x = 0, count = 0;
    int eighths = 0;  // a centre-line's mean fine width in eighths of a pixel (the second byte)
};

int32_t ReadInt32(const std::vector<BYTE>& f, size_t at) {
    int32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
}
void WriteInt32(std::vector<BYTE>& f, size_t at, int32_t v) { std::memcpy(&f[at], &v, 4); }

// The header at pos; false when no whole record lies there.
bool ReadHeader(const std::vector<BYTE>& f, size_t pos, Header& h) {
    if (pos < 1 || pos + 16 > f.size()) return false;
    h.type = f[pos];
    h.eighths = f[pos + 1];
    h.y = ReadInt32(f, pos + 4);
    h.x = ReadInt32(f, pos + 8);
    h.count = ReadInt32(f, pos + 12);
    return h.count >= 0 && size_t(h.count) <= f.size() - pos - 16;
}
void WriteHeader(std::vector<BYTE>& f, size_t pos, const Header& h) {
    f[pos] = BYTE(h.type);
    f[pos + 1] = BYTE(h.eighths);
    f[pos + 2] = f[pos + 3] = 0;
    WriteInt32(f, pos + 4, h.y);
    WriteInt32(f, pos + 8, h.x);
    WriteInt32(f, pos + 12, h.count);
}
// Appends a header; its position.
size_t AppendHeader(std::vector<BYTE>& f, const Header& h) {
    const size_t pos = f.size();
    f.resize(pos + 16);
    WriteHeader(f, pos, h);
    return pos;
}

constexpr int kStepDx[4] = {1, 0, -1, 0};
constexpr int kStepDy[4] = {0, 1, 0, -1};

struct Pixel {
    int32_t x = 0, y = 0;
    friend bool operator==(Pixel a, Pixel b) { return a.x == b.x && a.y == b.y; }
};

Pixel Walk(const std::vector<BYTE>& f, size_t from, int64_t n, Pixel p) {
    for (int64_t k = 0; k < n; ++k) {
        const int c = f[from + size_t(k)] & 3;
        p.x += kStepDx[c];
        p.y += kStepDy[c];
    }
    return p;
}

// Reverses steps [from, to) in place: order reversed, each code its opposite.
void ReverseSteps(std::vector<BYTE>& f, size_t from, size_t to) {
    std::reverse(f.begin() + std::ptrdiff_t(from), f.begin() + std::ptrdiff_t(to));
    for (size_t k = from; k < to; ++k) f[k] = BYTE((f[k] + 2) & 3);
}

int RoundedMean(int64_t sum, int64_t n) {
    if (n <= 0) return 0;
    return int(std::min<int64_t>((sum + n / 2) / n, kMaxHalfWidth));
}

// The rounded mean of sum over n, at most 255.
int MeanByte(int64_t sum, int64_t n) {
    if (n <= 0) return 0;
    return int(std::min<int64_t>((sum + n / 2) / n, 255));
}

bool ToWorld(int64_t pixel, int u, int32_t& world) {
    const int64_t v = pixel * u;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    world = int32_t(v);
    return true;
}

// The unit steps of a straight connection from a to b: each step goes along
// x or along y, whichever keeps the point nearer to the straight line from a
// to b (y on a tie), so a long connection does not bend. Calls step with
// each code.
template <class Step>
void StraightSteps(Pixel a, Pixel b, Step&& step) {
    const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
    int64_t x = 0, y = 0;  // from a
    auto aside = [&](int64_t px, int64_t py) {
        const int64_t c = px * dy - py * dx;
        return c < 0 ? -c : c;
    };
    while (x != dx || y != dy) {
        const bool canX = x != dx, canY = y != dy;
        if (canY && (!canX || aside(x, y + sy) <= aside(x + sx, y))) {
            step(sy > 0 ? 1 : 3);
            y += sy;
        } else {
            step(sx > 0 ? 0 : 2);
            x += sx;
        }
    }
}

// A straight line fitted to points: a point on it (their centroid) and its
// unit direction.
struct FittedLine {
    double mx = 0, my = 0, ux = 1, uy = 0;
    // The distance of p from the line.
    double Aside(Pixel p) const { return std::fabs((double(p.x) - mx) * uy - (double(p.y) - my) * ux); }
};

// The line of least squared distances to q[from .. to], directed from
// q[from] towards q[to].
FittedLine FitLine(const std::vector<Pixel>& q, size_t from, size_t to) {
    FittedLine l;
    const size_t a = std::min(from, to), b = std::max(from, to);
    for (size_t k = a; k <= b; ++k) l.mx += q[k].x, l.my += q[k].y;
    const double n = double(b - a + 1);
    l.mx /= n, l.my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (size_t k = a; k <= b; ++k) {
        const double dx = q[k].x - l.mx, dy = q[k].y - l.my;
        sxx += dx * dx, syy += dy * dy, sxy += dx * dy;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    l.ux = std::cos(angle), l.uy = std::sin(angle);
    if (l.ux * (double(q[to].x) - q[from].x) + l.uy * (double(q[to].y) - q[from].y) < 0) l.ux = -l.ux, l.uy = -l.uy;
    return l;
}

// --- assembly -----------------------------------------------------------------------

class Assembler {
public:
    Assembler(std::vector<BYTE>& centre, SkeletonGraph& graph, int u) : m_f(centre), m_g(graph), m_u(u) {}

    // One record from start record i; 0 or -3.
    int Take(int32_t i, int pass) {
        SkelStart& st = m_g.starts[size_t(i)];
        const BYTE flags = st.flags;
        m_pos = AppendHeader(m_f, Header{pass - 1, 0, 0, 0});
        m_type = pass - 1;
        m_startNode = 0;
        m_startSlot = -1;
        m_sum = 0;
        MedianFine();  // clears what an earlier record left
        Pixel start{st.x, st.y};
        m_at = start;
        if (pass == 1 && flags == 0x25) {
            m_type |= 2;
            if (!AddLink(st.second, int32_t(m_pos), 0, m_startSlot)) return -3;
            m_startNode = st.second;
        }
        st.flags = 0;
        const bool corner = flags == 0x11;
        bool firstHalf = corner;
        int32_t c = st.chain;
        for (;;) {
            int32_t last = 0;
            // Forward along chain c.
            while (c > 0) {
                if (size_t(c) >= m_g.chains.size()) return -3;
                const SkelChain& r = m_g.chains[size_t(c)];
                for (int k = 0; k < r.count && k < 8; ++k) Put(r.values[k], r.fine[k], r.values[k] >= 1 ? 3 : 0);
                last = c;
                c = r.next;
            }
            if (last == 0) return -3;
            if (c <= kChainEnd) {
                const int64_t node = int64_t(kChainEnd) - c;
                if (node < 0 || node >= int64_t(m_g.nodes.size())) return -3;
                if (firstHalf) {
                    // The record will start at this end: reverse what was
                    // written and go on from the corner along its second chain.
                    if (node > 0) {
                        m_type |= 2;
                        if (!AddLink(int32_t(node), int32_t(m_pos), 0, m_startSlot)) return -3;
                        m_startNode = int32_t(node);
                    }
                    ReverseSteps(m_f, m_pos + 16, m_f.size());
                    start = m_at;
                    m_at = Pixel{st.x, st.y};
                    m_type &= ~1;
                    firstHalf = false;
                    c = st.second;
                    continue;
                }
                if (node > 0 && !EndAt(int32_t(node))) return -3;
                break;
            }
            // Joined: back along the partner chain to its start record.
            int32_t p = -c, first = 0;
            while (p > 0) {
                if (size_t(p) >= m_g.chains.size()) return -3;
                const SkelChain& r = m_g.chains[size_t(p)];
                for (int k = std::min<int>(r.count, 8) - 1; k >= 0; --k)
                    Put(r.values[k], r.fine[k], r.values[k] >= 1 ? 1 : 2);
                first = p;
                p = r.prev;
            }
            const int32_t s = -p;
            if (first == 0 || s <= 0 || size_t(s) >= m_g.starts.size()) return -3;
            SkelStart& other = m_g.starts[size_t(s)];
            if (other.flags & 4) {
                if (other.flags == 0x25 && !EndAt(other.second)) return -3;
                other.flags = 0;
                break;
            }
            if (other.flags == 0x11) {
                other.flags = 0;
                c = other.chain == first ? other.second : other.chain;
                continue;
            }
            break;  // back at the start corner: a closed loop
        }
        const int64_t steps = int64_t(m_f.size() - m_pos - 16);
        Header h;
        h.type = m_type | (RoundedMean(m_sum, steps) << 3);
        h.eighths = MedianFine();
        h.count = int32_t(steps);
        if (!ToWorld(start.y, m_u, h.y) || !ToWorld(start.x, m_u, h.x)) return -3;
        WriteHeader(m_f, m_pos, h);
        return 0;
    }

private:
    void Put(int value, int fine, int code) {
        m_f.push_back(BYTE(code));
        m_at.x += kStepDx[code];
        m_at.y += kStepDy[code];
        m_sum += std::abs(value);
        if (fine) {
            if (!m_fineCounts[size_t(fine)]++) m_fineSeen.push_back(BYTE(fine));
            ++m_fineCount;
        }
    }
    // Enters ref in the first free slot of node n (slot out); false when none.
    bool AddLink(int32_t n, int32_t ref, int32_t other, int& slot) {
        if (n <= 0 || size_t(n) >= m_g.nodes.size()) return false;
        SkelNode& node = m_g.nodes[size_t(n)];
        for (int k = 0; k < 4; ++k)
            if (!node.link[k]) {
                node.link[k] = ref;
                node.other[k] = other;
                slot = k;
                return true;
            }
        return false;
    }
    // The record ends at node n.
    bool EndAt(int32_t n) {
        int slot = -1;
        if (!AddLink(n, -int32_t(m_pos), m_startNode, slot)) return false;
        if (m_startNode > 0 && m_startSlot >= 0) m_g.nodes[size_t(m_startNode)].other[m_startSlot] = n;
        m_type |= 4;
        return true;
    }

    std::vector<BYTE>& m_f;
    SkeletonGraph& m_g;
    const int m_u;
    size_t m_pos = 0;
    int m_type = 0;
    int32_t m_startNode = 0;
    int m_startSlot = -1;
    int64_t m_sum = 0;
    // The fine widths of the steps that have one: how many of each value,
    // the values seen.
    std::array<int64_t, 256> m_fineCounts{};
    std::vector<BYTE> m_fineSeen;
    int64_t m_fineCount = 0;

    // The median of the fine widths (a pixel where another line joins or
    // crosses measures both), 0 when none; the counts are cleared.
    int MedianFine() {
        int median = 0;
        if (m_fineCount) {
            std::sort(m_fineSeen.begin(), m_fineSeen.end());
            int64_t below = 0;
            for (BYTE v : m_fineSeen) {
                below += m_fineCounts[v];
                if (2 * below >= m_fineCount) {
                    median = v;
                    break;
                }
            }
        }
        for (BYTE v : m_fineSeen) m_fineCounts[v] = 0;
        m_fineSeen.clear();
        m_fineCount = 0;
        return median;
    }
    Pixel m_at;
};

// --- join pass ---------------------------------------------------------------------

// The far ends of the spurs at a line's free end, by the end's pixel.
using EndTips = std::unordered_map<int64_t, std::vector<Pixel>>;
int64_t EndKey(Pixel p) { return int64_t(uint64_t(uint32_t(p.x)) << 32 | uint32_t(p.y)); }

constexpr int kMaxBranches = 50;
constexpr int kMaxPairs = kMaxBranches * (kMaxBranches - 1) / 2;

struct Branch {
    int type = 0;        // of the live record; 0 once consumed
    int32_t ref = 0;     // signed reference, resolved
    int length = 0;      // steps; -1 a fused link, -2 a duplicate link
    int32_t other = 0;   // the node at the far end
    Pixel end;           // the point at this node
    int dx = 0, dy = 0;  // pointing away from the node
    char marker = 0;     // '.' once measured
    int trim = 0;        // steps at this node left out when the record is copied
    bool fitted = false; // line holds the branch's own line, directed away from the node
    FittedLine line;
};

struct Pair {
    int64_t key;
    int16_t a, b;
};

// v + 0.5 truncated, kept within +-1e9 (set values far outside the dialogs'
// ranges).
int RoundHalf(double v) {
    const double r = v + 0.5;
    if (!(r > -1e9)) return -1000000000;
    if (!(r < 1e9)) return 1000000000;
    return int(r);
}

class JoinPass {
public:
    JoinPass(std::vector<SkelNode>& nodes, std::vector<BYTE>& centre, const CVSettings& set)
        : m_nodes(nodes), m_f(centre) {
        const double dpi = set.dpi;
        m_u = 254000 / set.dpi;
        m_minPath = std::max(3, RoundHalf(set.minpath / 50.0 * dpi / 25.4));
        m_minLink = RoundHalf(set.minlink / 50.0 * dpi / 25.4);
        m_h = std::max(5, RoundHalf(set.compdist / 10.0 * dpi / 25.4));
        // The divergence is an angle of 0 to 90 degrees.
        const double t = std::tan(std::clamp(set.angdiff, 0, 90) * 3.14159265358979323846 / 180.0);
        const int64_t hp = m_h - RoundHalf(m_h / (t + 1));
        m_joinLimit = 2 * hp * hp;
    }

    // The spur ends kept with the free ends that the pass made (EndAtCut).
    EndTips& Tips() { return m_endTips; }

    // The node pass; 0 or an error.
    int Run(StatusScope& status) {
        const int count = int(m_nodes.size());
        const int every = count / 100 + 1;
        for (int i = 1; i < count; ++i) {
            if (i % every == 0) {
                status.Progress(int(int64_t(i) * 100 / count));
                if (status.Escape()) return -2;
            }
            if (m_nodes[size_t(i)].visited) continue;
            const int rc = Node(i);
            if (rc) return rc;
        }
        return 0;
    }

private:
    // The live record that ref leads to, with the sign as seen from this
    // node; 0 when the record was deleted or the file is broken.
    int32_t Resolve(int32_t ref) const {
        for (;;) {
            const int64_t pos = std::abs(int64_t(ref));
            Header h;
            if (!ReadHeader(m_f, size_t(pos), h)) return 0;
            if (h.type) return ref;
            // Forwarding goes only to records appended later.
            if (std::abs(int64_t(h.y)) <= pos) return 0;
            ref = h.y;
        }
    }

    Pixel StartOf(const Header& h) const { return Pixel{h.x / m_u, h.y / m_u}; }

    // Fills a branch for reference ref; false when its record is gone.
    bool MeasureBranch(Branch& e, int32_t ref, int32_t other) {
        ref = Resolve(ref);
        if (!ref) return false;
        const size_t pos = size_t(std::abs(int64_t(ref)));
        Header h;
        ReadHeader(m_f, pos, h);
        e = Branch{};
        e.type = h.type;
        e.ref = ref;
        e.length = h.count;
        e.other = other;
        const size_t steps = pos + 16;
        const Pixel start = StartOf(h);
        const int len = h.count;
        Pixel p1, p2;
        if (len > m_minPath) {
            if (ref <= 0) {
                const int m = len > m_h + 1 ? len - m_h - 2 : 0;
                p1 = Walk(m_f, steps, m, start);
                p2 = Walk(m_f, steps + size_t(m), len - m - 2, p1);
                e.end = Walk(m_f, steps + size_t(len - 2), 2, p2);
            } else {
                e.end = start;
                p2 = Walk(m_f, steps, 2, start);
                p1 = Walk(m_f, steps + 2, std::min(m_h, len - 2), p2);
            }
            e.dx = p1.x - p2.x;
            e.dy = p1.y - p2.y;
        } else {
            const Pixel far = Walk(m_f, steps, len, start);
            const Pixel atNode = ref <= 0 ? far : start;
            const Pixel away = ref <= 0 ? start : far;
            e.end = atNode;
            e.dx = away.x - atNode.x;
            e.dy = away.y - atNode.y;
        }
        const int l1 = std::abs(e.dx) + std::abs(e.dy);
        if (l1 > 0 && l1 < m_h) {
            const double v = double(e.dx) * m_h / l1;
            e.dx = int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
            const int rest = m_h - std::abs(e.dx);
            e.dy = e.dy < 0 ? -rest : rest;
        }
        e.marker = '.';
        return true;
    }

    bool NodeToNode(const Branch& e) const { return (e.type & 6) == 6; }

    // The record of a branch dies without forwarding.
    void DeleteRecord(const Branch& e) {
        const size_t pos = size_t(std::abs(int64_t(e.ref)));
        Header h;
        if (!ReadHeader(m_f, pos, h)) return;
        h.type = 0;
        h.y = 0;
        WriteHeader(m_f, pos, h);
    }

    // The branch's record no longer ends at this node.
    void FreeBranchEnd(const Branch& e) {
        const size_t pos = size_t(std::abs(int64_t(e.ref)));
        Header h;
        if (!ReadHeader(m_f, pos, h) || !h.type) return;
        h.type &= e.ref > 0 ? ~2 : ~4;
        WriteHeader(m_f, pos, h);
    }

    // Appends the steps of the branch's record (reversed with opposite codes
    // when asked) and leaves the old record dead, forwarding to newRef. The
    // first point of the copied steps goes to start.
    void CopyBranchSteps(const Branch& e, bool reverse, int32_t newRef, Pixel* start) {
        const size_t pos = size_t(std::abs(int64_t(e.ref)));
        Header h;
        ReadHeader(m_f, pos, h);
        // The trimmed steps are the last ones of a record that ends at this
        // node, the first ones of one that starts here.
        const int trim = std::clamp(e.trim, 0, int(h.count));
        const int32_t skip = e.ref < 0 ? 0 : trim, n = h.count - trim;
        const Pixel first = Walk(m_f, pos + 16, skip, StartOf(h));
        const size_t from = m_f.size();
        m_f.resize(from + size_t(n));
        std::memcpy(&m_f[from], &m_f[pos + 16 + size_t(skip)], size_t(n));
        if (start) *start = reverse ? Walk(m_f, from, n, first) : first;
        if (reverse) ReverseSteps(m_f, from, m_f.size());
        Header dead = h;
        dead.type = 0;
        dead.y = newRef;
        WriteHeader(m_f, pos, dead);
    }

    // The unit steps of a straight connection from a to b (StraightSteps);
    // their number or -2222 when more than 999.
    int WriteStraightSteps(Pixel a, Pixel b) {
        if (std::llabs(int64_t(b.x) - a.x) + std::llabs(int64_t(b.y) - a.y) > 999) return -2222;
        int n = 0;
        StraightSteps(a, b, [&](int code) {
            m_f.push_back(BYTE(code));
            ++n;
        });
        return n;
    }

    // The points of a branch's record from this node outwards.
    void BranchPoints(const Branch& e, std::vector<Pixel>& q) const {
        const size_t pos = size_t(std::abs(int64_t(e.ref)));
        Header h;
        q.clear();
        if (!ReadHeader(m_f, pos, h)) return;
        q.push_back(StartOf(h));
        for (int32_t k = 0; k < h.count; ++k) {
            const int c = m_f[pos + 16 + size_t(k)] & 3;
            q.push_back(Pixel{q.back().x + kStepDx[c], q.back().y + kStepDy[c]});
        }
        if (e.ref < 0) std::reverse(q.begin(), q.end());
    }

    // The first point of q at least d pixels from q[0] (the last point when
    // none is).
    static size_t PointAtDistance(const std::vector<Pixel>& q, size_t from, double d) {
        size_t i = from;
        while (i + 1 < q.size() && std::hypot(double(q[i].x) - q[from].x, double(q[i].y) - q[from].y) < d) ++i;
        return i;
    }

    // Where lines meet, the skeleton of a branch bends towards the others
    // before it reaches the node. The branch's own line is fitted to its
    // points from zone pixels off the node on over h pixels (at least a
    // third of that); false when the branch is too short for it.
    bool FitBranchLine(Branch& e, int zone) {
        e.trim = 0;
        e.fitted = false;
        BranchPoints(e, m_points);
        const std::vector<Pixel>& q = m_points;
        if (q.size() < 2) return false;
        const size_t i1 = PointAtDistance(q, 0, zone), i2 = PointAtDistance(q, i1, m_h);
        if (std::hypot(double(q[i2].x) - q[i1].x, double(q[i2].y) - q[i1].y) < m_h / 3.0) return false;
        e.line = FitLine(q, i1, i2);  // directed away from the node
        e.fitted = true;
        return true;
    }

    // Cuts the branch back to line: from zone pixels off the node towards it,
    // the points up to the first one that leaves the line by more than three
    // quarters of a pixel (a thin line's stair steps stay within that) are
    // kept, the rest is left out of the copy, and the branch's end moves to
    // the last point kept.
    void CutToLine(Branch& e, int zone, const FittedLine& line) {
        BranchPoints(e, m_points);
        const std::vector<Pixel>& q = m_points;
        if (q.empty()) return;
        size_t c = PointAtDistance(q, 0, zone);
        while (c > 0 && line.Aside(q[c - 1]) <= 0.75) --c;
        e.trim = int(c);
        e.end = q[c];
    }

    // Cuts the two branches that continue each other through this node back
    // to their lines; the point to join them through (the meeting point of
    // their lines when they differ in direction, else the end of a).
    Pixel CutPair(Branch& a, Branch& b, int zone) {
        const Pixel nodeA = a.end, nodeB = b.end;
        const bool fa = FitBranchLine(a, zone), sa = fa && Straight(a, zone);
        const bool fb = FitBranchLine(b, zone), sb = fb && Straight(b, zone);
        if (!fa && !fb) return a.end;
        // An arc through the junction (a bore that a dash touches) is not
        // cut to lines: their crossing lies off the arc. It is joined
        // through the node as it is.
        if ((fa && !sa) || (fb && !sb)) {
            a.fitted = b.fitted = false;
            return a.end;
        }
        // A branch too short to fit is cut back to the other's line.
        const Branch& la = fa ? a : b;
        const Branch& lb = fb ? b : a;
        CutToLine(a, zone, la.line);
        CutToLine(b, zone, lb.line);
        if (!fa || !fb) return a.end;
        // Lines that bend at the node (more than about 3 degrees) meet at
        // the crossing of their lines when that lies near.
        const FittedLine &p = a.line, &r = b.line;
        const double cross = p.ux * r.uy - p.uy * r.ux;
        if (std::fabs(cross) < 0.05) return a.end;
        const double t = ((r.mx - p.mx) * r.uy - (r.my - p.my) * r.ux) / cross;
        const double x = p.mx + t * p.ux, y = p.my + t * p.uy;
        const double reach = std::hypot(double(a.end.x) - b.end.x, double(a.end.y) - b.end.y) + 2 * zone;
        if (std::hypot(x - a.end.x, y - a.end.y) > reach || std::hypot(x - b.end.x, y - b.end.y) > reach) return a.end;
        // Where they bend by more than about 10 degrees it lies in the ink
        // around the node, within the widest line's half width and a pixel
        // and a half of where the skeletons met. The lines of an arc's short
        // pieces between close nodes cross outside it: the arc is joined
        // through the node uncut, as above.
        const double ink = (zone - 4) / 4.0 + 1.5;
        if (std::fabs(cross) >= 0.18 &&
            std::min(std::hypot(x - nodeA.x, y - nodeA.y), std::hypot(x - nodeB.x, y - nodeB.y)) > ink) {
            a.trim = b.trim = 0;
            a.end = nodeA, b.end = nodeB;
            a.fitted = b.fitted = false;
            return a.end;
        }
        return Pixel{int32_t(std::lround(x)), int32_t(std::lround(y))};
    }

    // A branch left over at a junction: cut back to its own line when it is
    // long enough to fit one.
    void CutBranch(Branch& e, int zone) {
        if (FitBranchLine(e, zone)) CutToLine(e, zone, e.line);
    }

    int FinishRecord(size_t m, int type, int eighths, Pixel start) {
        Header h;
        h.type = type;
        h.eighths = eighths;
        h.count = int32_t(m_f.size() - m - 16);
        if (!ToWorld(start.y, m_u, h.y) || !ToWorld(start.x, m_u, h.x)) return -3;
        WriteHeader(m_f, m, h);
        return 0;
    }

    // Joins a and b through point; with zone > 0 (a junction of three or
    // more branches) both are first cut back out of the junction (CutPair).
    int JoinBranches(Branch& a, Branch& b, Pixel point, int zone = 0) {
        a.ref = Resolve(a.ref);
        b.ref = Resolve(b.ref);
        if (!a.ref || !b.ref) {
            a.type = b.type = 0;
            return 0;
        }
        // Joined straight between the cut ends, the through line keeps its
        // own direction instead of bending to the junction's centre.
        if (std::abs(int64_t(a.ref)) != std::abs(int64_t(b.ref)) && zone > 0) point = CutPair(a, b, zone);
        if (std::abs(int64_t(a.ref)) == std::abs(int64_t(b.ref))) {
            // A loop through the node is closed there. When its ends lie
            // apart (nodes fused into this one) a copy of it gets the straight
            // steps back to its start.
            a.type = b.type = 0;
            const size_t pos = size_t(std::abs(int64_t(a.ref)));
            Header h;
            ReadHeader(m_f, pos, h);
            const Pixel start = StartOf(h), end = Walk(m_f, pos + 16, h.count, start);
            const int type = (h.type & 0xF9) | 1;
            if (end == start) {
                h.type = type;
                WriteHeader(m_f, pos, h);
                return 0;
            }
            Branch whole = a;
            whole.ref = int32_t(pos);
            whole.trim = 0;
            const size_t m = AppendHeader(m_f, Header{});
            CopyBranchSteps(whole, false, int32_t(m), nullptr);
            const int rc = WriteStraightSteps(end, start);
            if (rc < 0) return rc;
            return FinishRecord(m, type, h.eighths, start);
        }
        Header ha, hb;
        ReadHeader(m_f, size_t(std::abs(int64_t(a.ref))), ha);
        ReadHeader(m_f, size_t(std::abs(int64_t(b.ref))), hb);
        const bool bShorter = hb.count < ha.count;
        Branch& L = bShorter ? a : b;
        Branch& S = bShorter ? b : a;
        const Header& hl = bShorter ? ha : hb;
        const Header& hs = bShorter ? hb : ha;
        const int64_t total = int64_t(ha.count) + hb.count;
        const int width = RoundedMean(int64_t(hl.type >> 3) * hl.count + int64_t(hs.type >> 3) * hs.count, total);
        // The fine widths weighted alike, of the branches that have one.
        const int64_t lw = hl.eighths ? hl.count : 0, sw = hs.eighths ? hs.count : 0;
        const int eighths = MeanByte(int64_t(hl.eighths) * lw + int64_t(hs.eighths) * sw, lw + sw);
        const size_t m = AppendHeader(m_f, Header{});
        const int32_t ref = int32_t(m);
        int type = 0;
        Pixel start;
        int rc;
        if (L.ref < 0) {
            CopyBranchSteps(L, false, ref, &start);
            if ((rc = WriteStraightSteps(L.end, point)) < 0) return rc;
            if ((rc = WriteStraightSteps(point, S.end)) < 0) return rc;
            if (S.ref < 0) {
                CopyBranchSteps(S, true, -ref, nullptr);
                if (hs.type & 2) type |= 4;
            } else {
                CopyBranchSteps(S, false, -ref, nullptr);
                if (hs.type & 4) type |= 4;
            }
            if (hl.type & 2) type |= 2;
        } else {
            if (S.ref < 0) {
                CopyBranchSteps(S, false, ref, &start);
                if (hs.type & 2) type |= 2;
            } else {
                CopyBranchSteps(S, true, ref, &start);
                if (hs.type & 4) type |= 2;
            }
            if ((rc = WriteStraightSteps(S.end, point)) < 0) return rc;
            if ((rc = WriteStraightSteps(point, L.end)) < 0) return rc;
            CopyBranchSteps(L, false, -ref, nullptr);
            if (hl.type & 4) type |= 4;
        }
        a.type = b.type = 0;
        ++m_joins;
        return FinishRecord(m, type | (width << 3), eighths, start);
    }

    int ExtendBranchToNode(Branch& e, Pixel centre) {
        e.ref = Resolve(e.ref);
        if (!e.ref) {
            e.type = 0;
            return 0;
        }
        Header h;
        ReadHeader(m_f, size_t(std::abs(int64_t(e.ref))), h);
        const size_t m = AppendHeader(m_f, Header{});
        Pixel start = centre;
        int rc;
        if (e.ref < 0) {
            CopyBranchSteps(e, false, int32_t(m), &start);
            if ((rc = WriteStraightSteps(e.end, centre)) < 0) return rc;
        } else {
            if ((rc = WriteStraightSteps(centre, e.end)) < 0) return rc;
            CopyBranchSteps(e, false, -int32_t(m), nullptr);
        }
        e.type = 0;
        return FinishRecord(m, h.type, h.eighths, start);
    }

    // Where e's own line, continued from its end towards the node, crosses
    // line ahead of it and within half the junction's zone of the centre;
    // false when it does not.
    static bool CrossingNear(const Branch& e, const FittedLine& line, Pixel centre, int zone, double& x, double& y) {
        const double ux = e.fitted ? -e.line.ux : -double(e.dx), uy = e.fitted ? -e.line.uy : -double(e.dy);
        const double ul = std::hypot(ux, uy);
        if (ul == 0) return false;
        const double den = (ux * line.uy - uy * line.ux) / ul;
        if (std::fabs(den) <= 0.1) return false;
        const double ex = double(e.end.x) - line.mx, ey = double(e.end.y) - line.my;
        // e.end + t u / |u| = m + s line.u
        const double t = (line.ux * ey - line.uy * ex) / den, s = (ux * ey - uy * ex) / ul / den;
        x = line.mx + s * line.ux, y = line.my + s * line.uy;
        const double reach = std::hypot(double(e.end.x) - centre.x, double(e.end.y) - centre.y) + zone;
        return t >= -1 && t <= reach && std::hypot(x - centre.x, y - centre.y) <= zone / 2.0;
    }

    // Where a branch left over at a junction meets the line joined through
    // it by the pair a, b: its own line continued from its end where that
    // crosses the pair's straight line near the centre (CrossingNear; the
    // mean of the pair's fitted lines when these run on within about 3
    // degrees, else the fitted line whose crossing lies nearest to the
    // centre). At a junction close to the next one both cut ends of the pair
    // can lie on one side of that crossing. Else where it crosses the
    // straight connection of the pair's cut ends; else that connection's
    // point nearest to the centre.
    static Pixel MeetingPoint(const Branch& e, const Branch& a, const Branch& b, Pixel centre, int zone) {
        const double ux = e.fitted ? -e.line.ux : -double(e.dx), uy = e.fitted ? -e.line.uy : -double(e.dy);  // towards the node
        double x, y;
        if (a.fitted && b.fitted && std::fabs(a.line.ux * b.line.uy - a.line.uy * b.line.ux) < 0.05) {
            // Both point away from the node: a's direction less b's runs along.
            const double mx = a.line.ux - b.line.ux, my = a.line.uy - b.line.uy, l = std::hypot(mx, my);
            FittedLine mean;
            mean.ux = mx / l, mean.uy = my / l;
            mean.mx = (a.line.mx + b.line.mx) / 2, mean.my = (a.line.my + b.line.my) / 2;
            if (CrossingNear(e, mean, centre, zone, x, y)) return Pixel{int32_t(std::lround(x)), int32_t(std::lround(y))};
        } else {
            double best = 1e18;
            Pixel found{0, 0};
            for (const Branch* f : {&a, &b})
                if (f->fitted && CrossingNear(e, f->line, centre, zone, x, y) &&
                    std::hypot(x - centre.x, y - centre.y) < best) {
                    best = std::hypot(x - centre.x, y - centre.y);
                    found = Pixel{int32_t(std::lround(x)), int32_t(std::lround(y))};
                }
            if (best < 1e18) return found;
        }
        const Pixel p = a.end, q = b.end;
        const double sx = double(q.x) - p.x, sy = double(q.y) - p.y, len2 = sx * sx + sy * sy;
        if (len2 == 0) return p;
        const double den = ux * sy - uy * sx;
        const double ex = double(e.end.x) - p.x, ey = double(e.end.y) - p.y;
        if (std::fabs(den) > 1e-9) {
            // e.end + t u = p + s (q - p)
            const double t = (sx * ey - sy * ex) / den, s = (ux * ey - uy * ex) / den;
            const double reach = std::hypot(ux * t, uy * t);
            if (t >= 0 && s >= 0 && s <= 1 && reach <= 2 * std::sqrt(len2))
                return Pixel{int32_t(std::lround(p.x + s * sx)), int32_t(std::lround(p.y + s * sy))};
        }
        const double s = std::clamp(((double(centre.x) - p.x) * sx + (double(centre.y) - p.y) * sy) / len2, 0.0, 1.0);
        return Pixel{int32_t(std::lround(p.x + s * sx)), int32_t(std::lround(p.y + s * sy))};
    }

    // A line that is left alone at a node once its spurs are gone ends
    // there: its end is a free one again. Where it ends in a cut across it,
    // its skeleton forks short of the cut into the cut's corners, and the
    // far ends of the spurs deleted there (m_tips) lie at those corners:
    // they are kept with the end for its lengthening (EndTips).
    void EndAtCut(const Branch& e) {
        if (m_tips.empty()) return;
        FreeBranchEnd(e);
        std::vector<Pixel>& tips = m_endTips[EndKey(e.end)];
        tips.insert(tips.end(), m_tips.begin(), m_tips.end());
    }

    // Whether branch e, whose points FitBranchLine left in m_points, runs
    // straight from zone pixels off the node over twice h (as far as it
    // goes): within a pixel of the line fitted there. An arc leaves it.
    bool Straight(const Branch& e, int zone) const {
        const std::vector<Pixel>& q = m_points;
        const size_t i1 = PointAtDistance(q, 0, zone);
        size_t i3 = PointAtDistance(q, i1, 2.0 * m_h);
        // A branch to the next node bends towards that node's other lines
        // in its last zone pixels.
        if (NodeToNode(e))
            while (i3 > i1 + 1 && std::hypot(double(q[i3].x) - q.back().x, double(q[i3].y) - q.back().y) < zone) --i3;
        const FittedLine line = FitLine(q, i1, i3);
        for (size_t i = i1; i <= i3; ++i)
            if (line.Aside(q[i]) > 1.0) return false;
        return true;
    }

    // Where no two branches of a junction continue each other (lines that
    // meet at a corner, or end on a corner), they meet where their own lines
    // do, not at the mean of their ends: the point nearest to the lines of
    // the branches long enough to fit one, when those run straight (no arc
    // among them), cross at a steady angle and the point lies within the
    // junction's zone of its centre.
    // The fitted branches are cut back to their lines (CutToLine). False
    // when there is no such point.
    bool CommonPoint(int n, Pixel centre, int zone, Pixel& meet) {
        double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0, cc = 0;
        int fitted = 0;
        for (int b = 0; b < n; ++b) {
            Branch& e = m_table[b];
            if (!e.type) continue;
            e.ref = Resolve(e.ref);
            if (!e.ref) {
                e.type = 0;
                continue;
            }
            if (!FitBranchLine(e, zone)) continue;
            if (!Straight(e, zone)) return false;
            // The line's normal and its distance from the origin.
            const double nx = -e.line.uy, ny = e.line.ux, c = nx * e.line.mx + ny * e.line.my;
            a11 += nx * nx, a12 += nx * ny, a22 += ny * ny, b1 += nx * c, b2 += ny * c, cc += c * c;
            ++fitted;
        }
        // The determinant sums sin^2 of the angles between pairs of lines.
        const double det = a11 * a22 - a12 * a12;
        if (fitted < 2 || det < 0.25) return false;
        const double x = (b1 * a22 - b2 * a12) / det, y = (a11 * b2 - a12 * b1) / det;
        if (std::hypot(x - centre.x, y - centre.y) > zone) return false;
        // Of the four pixels around it, the one with the least sum of
        // squared distances to the lines.
        double best = 1e18;
        for (double px : {std::floor(x), std::floor(x) + 1})
            for (double py : {std::floor(y), std::floor(y) + 1}) {
                const double sum = a11 * px * px + 2 * a12 * px * py + a22 * py * py - 2 * (b1 * px + b2 * py) + cc;
                if (sum < best) best = sum, meet = Pixel{int32_t(px), int32_t(py)};
            }
        for (int b = 0; b < n; ++b)
            if (m_table[b].type && m_table[b].fitted) CutToLine(m_table[b], zone, m_table[b].line);
        return true;
    }

    int Node(int i) {
        SkelNode& node = m_nodes[size_t(i)];
        node.visited = true;
        const SkelNode here = node;
        int n = 0;
        for (int k = 0; k < 4; ++k)
            if (here.link[k] && MeasureBranch(m_table[n], here.link[k], here.other[k])) ++n;

        // Fusing: a short link to a close node makes the two one node.
        for (int b = 0; b < n; ++b) {
            Branch& e = m_table[b];
            if (!NodeToNode(e) || e.length < 0 || e.length > m_minLink) continue;
            const int32_t o = e.other;
            if (o < 1 || o >= int32_t(m_nodes.size())) return -1111;
            SkelNode& far = m_nodes[size_t(o)];
            if (far.visited) continue;
            // The straight distance: the sum of |dx| and |dy| would fuse
            // nodes of a crossing at a slant only within 1.06 times the
            // intersection distance, and split the line crossing there.
            if (std::hypot(double(far.x) - here.x, double(far.y) - here.y) >= 1.5 * m_minLink) continue;
            if (n + 4 > kMaxBranches) continue;  // the table is full: no further node is fused
            for (int k = 0; k < 4; ++k) {
                if (!far.link[k]) continue;
                const int32_t l = Resolve(far.link[k]);
                if (!l || l == -e.ref) continue;
                int dup = -1;
                for (int j = 0; j < n; ++j)
                    if (j != b && m_table[j].ref == -l && m_table[j].length <= m_minLink) dup = j;
                if (dup >= 0) {
                    m_table[dup].length = -2;
                } else if (MeasureBranch(m_table[n], l, far.other[k])) {
                    ++n;
                }
            }
            m_table[b].length = -1;
            far.visited = true;
        }

        // Spurs and the links inside a fused node go.
        int kept = 0;
        m_tips.clear();
        for (int b = 0; b < n; ++b) {
            Branch& e = m_table[b];
            if (e.length < 0 || (e.length <= m_minPath && !NodeToNode(e))) {
                if (e.length >= 0) {
                    BranchPoints(e, m_points);
                    if (!m_points.empty()) m_tips.push_back(m_points.back());
                }
                DeleteRecord(e);
                continue;
            }
            m_table[kept++] = e;
        }
        n = kept;
        for (int b = 0; b < n; ++b)
            if (m_table[b].marker != '.') return -3333;
        if (n == 1) EndAtCut(m_table[0]);
        if (n < 2) return 0;

        if (n > 2) {
            std::stable_sort(m_table, m_table + n, [this](const Branch& x, const Branch& y) {
                const bool nx = NodeToNode(x), ny = NodeToNode(y);
                if (nx != ny) return ny;
                return !nx && x.length < y.length;
            });
            // Short free branches no longer than twice the line width go.
            int first = 0;
            while (n - first >= 3 && !NodeToNode(m_table[first]) && m_table[first].length <= 4 * (m_table[first].type >> 3))
                DeleteRecord(m_table[first++]);
            std::move(m_table + first, m_table + n, m_table);
            n -= first;
        }
        if (n == 2) return JoinBranches(m_table[0], m_table[1], m_table[0].end);

        // Three or more: join the pairs that point in opposite directions.
        int64_t sx = 0, sy = 0;
        for (int b = 0; b < n; ++b) sx += m_table[b].end.x, sy += m_table[b].end.y;
        const Pixel centre{int32_t(std::floor(double(sx) / n + 0.5)), int32_t(std::floor(double(sy) / n + 0.5))};
        int pairs = 0;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n && pairs < kMaxPairs; ++b) {
                const int64_t dx = int64_t(m_table[a].dx) + m_table[b].dx, dy = int64_t(m_table[a].dy) + m_table[b].dy;
                m_pairs[pairs++] = Pair{dx * dx + dy * dy, int16_t(a), int16_t(b)};
            }
        std::stable_sort(m_pairs, m_pairs + pairs, [](const Pair& x, const Pair& y) { return x.key < y.key; });
        // The stretch next to the junction where the skeletons bend towards
        // each other: up to about twice the widest line's width.
        int widest = 0;
        for (int b = 0; b < n; ++b) widest = std::max(widest, m_table[b].type >> 3);
        const int zone = 4 * widest + 4;
        int left = n;
        bool through = false;
        int pa = -1, pb = -1;  // the first pair joined
        for (int p = 0; p < pairs && left > 1; ++p) {
            Branch& a = m_table[m_pairs[p].a];
            Branch& b = m_table[m_pairs[p].b];
            if (!a.type || !b.type) continue;
            if (m_pairs[p].key > m_joinLimit) break;
            const bool loop = std::abs(int64_t(Resolve(a.ref))) == std::abs(int64_t(Resolve(b.ref)));
            const int rc = JoinBranches(a, b, centre, zone);
            if (rc) return rc;
            if (!through && !loop) {
                through = true;
                pa = m_pairs[p].a;
                pb = m_pairs[p].b;
            }
            left -= 2;
        }
        Pixel meet = centre;
        const bool common = !through && CommonPoint(n, centre, zone, meet);
        for (int b = 0; b < n; ++b) {
            Branch& e = m_table[b];
            if (!e.type) continue;
            e.ref = Resolve(e.ref);
            if (!e.ref) {
                e.type = 0;
                continue;
            }
            Pixel target = centre;
            if (through) {
                CutBranch(e, zone);
                target = MeetingPoint(e, m_table[pa], m_table[pb], centre, zone);
            } else if (common) {
                target = meet;
            }
            if (e.end == target && e.trim == 0) continue;
            const int rc = ExtendBranchToNode(e, target);
            if (rc) return rc;
        }
        return 0;
    }

    std::vector<SkelNode>& m_nodes;
    std::vector<BYTE>& m_f;
    int m_u = 1;
    int m_minPath = 3, m_minLink = 0, m_h = 5;
    int64_t m_joinLimit = 0;
    int m_joins = 0;
    Branch m_table[kMaxBranches];
    Pair m_pairs[kMaxPairs];
    std::vector<Pixel> m_points;
    std::vector<Pixel> m_tips;  // far ends of the spurs deleted at the node
    EndTips m_endTips;
};

// --- free ends ---------------------------------------------------------------------

// Where a line ends in a cut across it, the distance ridge runs from the
// middle of the cut into both of its corners, and the thinning keeps one of
// those diagonals: the skeleton's last steps turn up to the half width aside.
// pts are a record's points with the end to look at last, k its half width.
// The record's line is fitted to its points from max(2k, 3) to max(4k, 15)
// pixels before the end (a thin line's stair steps need the longer stretch
// for a steady direction). When the last point lies more than max(1,
// (k - 1) / 2) pixels off that line, the points that leave it by more than a
// pixel are replaced by its continuation, up to the place across from the
// old end. An arc of a radius well above k leaves its line
// by less and stays. True when the end was changed.
bool StraightenEnd(std::vector<Pixel>& pts, int k) {
    if (k < 1 || pts.size() < 3) return false;
    auto dist2 = [](Pixel a, Pixel b) {
        const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
        return dx * dx + dy * dy;
    };
    const int64_t near = std::max(2 * k, 3), far = std::max(4 * k, 15);
    const size_t n = pts.size() - 1;
    size_t z = n;
    while (z > 0 && dist2(pts[z], pts[n]) < near * near) --z;
    size_t r = z;
    while (r > 0 && dist2(pts[r], pts[n]) < far * far) --r;
    if (dist2(pts[r], pts[n]) < far * far || dist2(pts[z], pts[n]) < near * near) return false;
    const FittedLine line = FitLine(pts, r, z);
    if (line.Aside(pts[n]) <= std::max(1.0, (k - 1) / 2.0)) return false;
    size_t c = z;
    while (c < n && line.Aside(pts[c + 1]) <= 1.0) ++c;
    const Pixel from = pts[c];
    const double along = line.ux * (double(pts[n].x) - from.x) + line.uy * (double(pts[n].y) - from.y);
    pts.resize(c + 1);
    if (along <= 0) return true;
    const Pixel to{int32_t(std::lround(from.x + line.ux * along)), int32_t(std::lround(from.y + line.uy * along))};
    StraightSteps(from, to, [&](int code) {
        const Pixel last = pts.back();
        pts.push_back(Pixel{last.x + kStepDx[code], last.y + kStepDy[code]});
    });
    return true;
}

// The thinning wears a line's skeleton down from its ends as from its sides:
// a free end stops about the half width k inside the ink's end. The end is
// lengthened by k - 1 pixels along the line fitted to its last max(4k, 15)
// steps (the whole record when it is shorter), from the end's foot on that
// line, so the line ends where its ink does. True when the end was changed.
bool LengthenEnd(std::vector<Pixel>& pts, int k) {
    if (k < 1 || pts.size() < 2) return false;
    const size_t n = pts.size() - 1, back = std::min<size_t>(n, size_t(std::max(4 * k, 15)));
    const double dx = double(pts[n].x) - pts[n - back].x, dy = double(pts[n].y) - pts[n - back].y;
    if (std::hypot(dx, dy) < 1) return false;
    // Along the line fitted to those steps, from the end's foot on it: the
    // last steps of a skeleton that ended where it forked into the corners
    // of a cut may lean a pixel towards one of them.
    const FittedLine line = FitLine(pts, n - back, n);
    const double along = line.ux * (double(pts[n].x) - line.mx) + line.uy * (double(pts[n].y) - line.my) + (k - 1);
    const Pixel from = pts[n];
    const Pixel to{int32_t(std::lround(line.mx + line.ux * along)), int32_t(std::lround(line.my + line.uy * along))};
    if (to == from) return false;
    StraightSteps(from, to, [&](int code) {
        const Pixel last = pts.back();
        pts.push_back(Pixel{last.x + kStepDx[code], last.y + kStepDy[code]});
    });
    return true;
}

// A free end where the skeleton forked into the corners of a cut across the
// line, pts with that end last and tips the far ends of the spurs that went
// into the corners: the end goes on along the line fitted to its points
// from 2k + 2 to 2k + 2 + max(4k, 15) pixels before the end (the whole
// record when it is shorter), to across from the tip that lies farthest
// ahead, at most 4k + 4 pixels. 1 when the end was changed, 0 when it
// stays, -1 when the record is not straight or no tip lies within the
// line's width.
int ExtendToCut(std::vector<Pixel>& pts, int k, const std::vector<Pixel>& tips) {
    if (pts.size() < 3 || tips.empty()) return -1;
    auto dist2 = [](Pixel a, Pixel b) {
        const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
        return dx * dx + dy * dy;
    };
    const int64_t near = 2 * int64_t(k) + 2, far = std::max(4 * k, 15);
    const size_t n = pts.size() - 1;
    size_t z = n;
    while (z > 0 && dist2(pts[z], pts[n]) < near * near) --z;
    size_t r = z;
    while (r > 0 && dist2(pts[r], pts[z]) < far * far) --r;
    if (dist2(pts[r], pts[z]) < far * far) r = 0, z = n;
    const FittedLine line = FitLine(pts, r, z);  // directed towards the end
    // Only a straight line goes on straight: an arc is left as it is. Its
    // points from three times as far back on stay within a thick line's
    // stair steps of the line fitted to them.
    size_t back = r;
    while (back > 0 && dist2(pts[back], pts[z]) < 9 * far * far) --back;
    const FittedLine longer = FitLine(pts, back, z);
    for (size_t i = back; i <= z; ++i)
        if (longer.Aside(pts[i]) > 1.5) return -1;
    const double a = line.ux * (pts[n].x - line.mx) + line.uy * (pts[n].y - line.my);
    const double fx = line.mx + a * line.ux, fy = line.my + a * line.uy;
    // The corners of a cut lie within half the line's width of its middle
    // (up to 2k + 1 pixels, each chessboard step reaching |ux| + |uy| across
    // it), and the skeleton up to a pixel aside of that middle; spurs that
    // end farther aside go where the ink bends away (the stroke of a
    // letter) and do not say where it ends.
    const double reach = (2 * k + 1) * (std::fabs(line.ux) + std::fabs(line.uy)) / 2 + 1.0;
    double beyond = -1e18, left = 0, right = 0;
    for (Pixel p : tips) {
        const double aside = (p.x - fx) * line.uy - (p.y - fy) * line.ux;
        if (std::fabs(aside) > reach) continue;
        beyond = std::max(beyond, line.ux * (p.x - fx) + line.uy * (p.y - fy));
        left = std::max(left, aside), right = std::min(right, aside);
    }
    if (beyond < -1e17) return -1;
    // At most four times the half width k, and four pixels.
    beyond = std::min(beyond, 4.0 * k + 4);
    if (beyond < 0.5) return 0;
    // With a corner on either side the end moves towards the middle of the
    // cut between them, where the skeleton runs up to a pixel aside of the
    // line's middle: 0.7 of the way, at most a pixel (the spurs' ends are
    // worn unevenly). Else it stays on the line.
    const double shift = left > 0.5 && right < -0.5 ? std::clamp((left + right) / 2 * 0.7, -1.0, 1.0) : 0.0;
    const double ox = fx + line.uy * shift, oy = fy - line.ux * shift;
    // Of the four pixels around that point the one nearest to that line:
    // rounding each coordinate on its own can put it 0.7 pixels aside.
    const double tx = ox + line.ux * beyond, ty = oy + line.uy * beyond;
    Pixel to{0, 0};
    double best = 1e18;
    for (double px : {std::floor(tx), std::floor(tx) + 1})
        for (double py : {std::floor(ty), std::floor(ty) + 1}) {
            const double cost =
                    std::fabs((px - ox) * line.uy - (py - oy) * line.ux) + 0.01 * std::hypot(px - tx, py - ty);
            if (cost < best) best = cost, to = Pixel{int32_t(px), int32_t(py)};
        }
    if (to == pts[n]) return 0;
    StraightSteps(pts[n], to, [&](int code) {
        const Pixel last = pts.back();
        pts.push_back(Pixel{last.x + kStepDx[code], last.y + kStepDy[code]});
    });
    return 1;
}

// Where a line turns a corner, the skeleton cuts the corner by a pixel or
// more, and the corner found on its points lies that far inside. Every turn
// of more than 30 degrees between two straight runs is mended: the lines
// fitted to the runs (from 2k + 2 to 2k + 2 + 2 max(4k, 15) steps off the
// turn, within a pixel of them) meet at the pixel nearest to both, within
// 2k + 2 pixels of the turn, and the points between the last one near each
// line are replaced by straight steps through it. True when any changed.
bool SharpenCorners(std::vector<Pixel>& pts, int k) {
    const size_t far = size_t(std::max(4 * k, 15)), near = size_t(2 * k + 2);
    if (pts.size() < 2 * (near + 2 * far) + 1) return false;
    struct Corner {
        size_t a, b;
        Pixel at;
    };
    std::vector<Corner> corners;
    auto straight = [&](const FittedLine& line, size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i)
            if (line.Aside(pts[i]) > 1.0) return false;
        return true;
    };
    auto turn = [&](size_t i) {  // the cosine of the turn at i
        const double ax = double(pts[i].x) - pts[i - far].x, ay = double(pts[i].y) - pts[i - far].y;
        const double bx = double(pts[i + far].x) - pts[i].x, by = double(pts[i + far].y) - pts[i].y;
        const double l = std::hypot(ax, ay) * std::hypot(bx, by);
        return l > 0 ? (ax * bx + ay * by) / l : 1.0;
    };
    // Whether the turn at i is under 30 degrees (cos^2 above 3/4), without
    // roots: most points of most records are on straight runs.
    auto gentle = [&](size_t i) {
        const int64_t ax = int64_t(pts[i].x) - pts[i - far].x, ay = int64_t(pts[i].y) - pts[i - far].y;
        const int64_t bx = int64_t(pts[i + far].x) - pts[i].x, by = int64_t(pts[i + far].y) - pts[i].y;
        const int64_t dot = ax * bx + ay * by;
        return dot > 0 && 4 * dot * dot > 3 * (ax * ax + ay * ay) * (bx * bx + by * by);
    };
    const size_t reach = near + 2 * far;
    for (size_t i = reach; i + reach < pts.size();) {
        if (gentle(i)) {
            ++i;
            continue;
        }
        // The sharpest point of the turn.
        size_t c = i;
        double least = turn(i);
        for (size_t j = i + 1; j + reach < pts.size() && j < i + 2 * near + far; ++j)
            if (const double v = turn(j); v < least) least = v, c = j;
        i = c + 1;
        if (c < reach || c + reach >= pts.size() || (!corners.empty() && c < corners.back().b + reach)) continue;
        const FittedLine in = FitLine(pts, c - reach, c - near), out = FitLine(pts, c + reach, c + near);
        if (!straight(in, c - reach, c - near) || !straight(out, c + near, c + reach)) continue;
        const double cross = in.ux * out.uy - in.uy * out.ux;
        if (std::fabs(cross) < 0.3) continue;
        const double s = ((out.mx - in.mx) * out.uy - (out.my - in.my) * out.ux) / cross;
        const double x = in.mx + s * in.ux, y = in.my + s * in.uy;
        if (std::hypot(x - pts[c].x, y - pts[c].y) > double(near)) continue;
        Pixel at{0, 0};
        double best = 1e18;
        for (double px : {std::floor(x), std::floor(x) + 1})
            for (double py : {std::floor(y), std::floor(y) + 1}) {
                const Pixel p{int32_t(px), int32_t(py)};
                const double v = std::hypot(in.Aside(p), out.Aside(p));
                if (v < best) best = v, at = Pixel{int32_t(px), int32_t(py)};
            }
        size_t a = c - near, b = c + near;
        while (a < c && in.Aside(pts[a + 1]) <= 0.75) ++a;
        while (b > c && out.Aside(pts[b - 1]) <= 0.75) --b;
        corners.push_back(Corner{a, b, at});
        i = b + 1;
    }
    if (corners.empty()) return false;
    std::vector<Pixel> mended;
    mended.reserve(pts.size());
    size_t from = 0;
    auto step = [&](int code) {
        const Pixel last = mended.back();
        mended.push_back(Pixel{last.x + kStepDx[code], last.y + kStepDy[code]});
    };
    for (const Corner& c : corners) {
        mended.insert(mended.end(), pts.begin() + std::ptrdiff_t(from), pts.begin() + std::ptrdiff_t(c.a + 1));
        StraightSteps(mended.back(), c.at, step);
        StraightSteps(c.at, pts[c.b], step);
        from = c.b + 1;
    }
    mended.insert(mended.end(), pts.begin() + std::ptrdiff_t(from), pts.end());
    pts.swap(mended);
    return true;
}

// The record's steps with its free ends straightened and lengthened, into
// steps (and its start point into h); false when nothing changed. An end
// with spur ends kept in tips goes to its cut instead (ExtendToCut). Closed
// records and ends at a node stay as they are.
bool StraightenFreeEnds(const std::vector<BYTE>& f, size_t pos, Header& h, int u, const EndTips& tips,
                        std::vector<Pixel>& pts, std::vector<BYTE>& steps) {
    const bool freeStart = !(h.type & 2), freeEnd = !(h.type & 4), closed = h.type & 1;
    const int k = h.type >> 3;
    const size_t corners = 2 * (size_t(2 * k + 2) + 2 * size_t(std::max(4 * k, 15))) + 1;
    if (u <= 0 || ((closed || (!freeStart && !freeEnd)) && size_t(h.count) < corners)) return false;
    pts.assign(1, Pixel{h.x / u, h.y / u});
    for (int32_t i = 0; i < h.count; ++i) {
        const int code = f[pos + 16 + size_t(i)] & 3;
        pts.push_back(Pixel{pts.back().x + kStepDx[code], pts.back().y + kStepDy[code]});
    }
    auto mend = [&] {
        const auto cut = tips.find(EndKey(pts.back()));
        // An end that the join pass freed at a fork is mended only when it
        // goes on to its cut; else it stays as it was at the node.
        if (cut != tips.end()) return ExtendToCut(pts, k, cut->second) > 0;
        const bool bent = StraightenEnd(pts, k);
        return (!bent && LengthenEnd(pts, k)) || bent;
    };
    bool changed = SharpenCorners(pts, k);
    if (closed) {
        // A corner at the start of a closed record is one in the middle of
        // the record begun half way round.
        if (pts.size() > 2 && pts.front() == pts.back()) {
            pts.pop_back();
            std::rotate(pts.begin(), pts.begin() + std::ptrdiff_t(pts.size() / 2), pts.end());
            pts.push_back(pts.front());
            changed = SharpenCorners(pts, k) || changed;
        }
        if (!changed) return false;
    } else if (freeEnd) {
        changed = mend() || changed;
    }
    if (freeStart && !closed) {
        std::reverse(pts.begin(), pts.end());
        changed = mend() || changed;
        std::reverse(pts.begin(), pts.end());
    }
    if (!changed) return false;
    Header mended = h;
    if (!ToWorld(pts[0].x, u, mended.x) || !ToWorld(pts[0].y, u, mended.y)) return false;
    steps.clear();
    for (size_t i = 1; i < pts.size(); ++i) {
        const int ddx = pts[i].x - pts[i - 1].x, ddy = pts[i].y - pts[i - 1].y;
        steps.push_back(BYTE(ddx > 0 ? 0 : ddy > 0 ? 1 : ddx < 0 ? 2 : 3));
    }
    mended.count = int32_t(steps.size());
    h = mended;
    return true;
}

// Appends every live record to the trace file, free ends straightened; 0 or
// -2.
int CollectLines(CTMemFile* traceFile, std::vector<BYTE>& f, int u, const EndTips& tips, StatusScope& status) {
    traceFile->SeekToEnd();
    ProgressSteps steps(f.size());
    std::vector<BYTE> chunk, straightened;
    std::vector<Pixel> points;
    chunk.reserve(10000 + 16);
    auto flush = [&] {
        if (!chunk.empty()) traceFile->Write(chunk.data(), UINT(chunk.size()));
        chunk.clear();
    };
    for (size_t pos = 1; pos + 16 <= f.size();) {
        if (steps.Due(pos)) {
            status.Progress(steps.Percent(pos));
            if (status.Escape()) return -2;
        }
        Header h;
        if (!ReadHeader(f, pos, h)) return -3;
        const size_t next = pos + 16 + size_t(h.count);
        if (h.type) {
            const bool mended = StraightenFreeEnds(f, pos, h, u, tips, points, straightened);
            const std::vector<BYTE>& source = mended ? straightened : f;
            const size_t first = mended ? 0 : pos + 16, last = first + size_t(h.count);
            if (h.type & 6) h.type = (h.type & ~2) | 4;
            const size_t at = chunk.size();
            chunk.resize(at + 16);
            WriteHeader(chunk, at, h);
            // Steps in pieces of at most 10000 bytes.
            for (size_t k = first; k < last;) {
                const size_t piece = std::min<size_t>(10000, last - k);
                chunk.insert(chunk.end(), source.begin() + std::ptrdiff_t(k),
                             source.begin() + std::ptrdiff_t(k + piece));
                k += piece;
                if (chunk.size() >= 10000) flush();
            }
        }
        pos = next;
    }
    flush();
    return 0;
}

}  // namespace

int AssembleCentrelines(std::vector<BYTE>& centre, SkeletonGraph& graph, int u) {
    const int count = int(graph.starts.size());
    if (count <= 1) return 0;
    StatusScope status(kJoiningCentrelinesId);
    const int every = count / 100 + 1;
    int rc = 0;
    try {
        Assembler assembler(centre, graph, u);
        for (int pass = 1; pass <= 2 && !rc; ++pass)
            for (int i = 1; i < count; ++i) {
                if (i % every == 0) {
                    status.Progress(int((int64_t(pass - 1) * count + i) * 50 / count));
                    if (status.Escape()) {
                        rc = -2;
                        break;
                    }
                }
                const BYTE flags = graph.starts[size_t(i)].flags;
                if (!flags || (pass == 1 && flags == 0x11)) continue;
                if ((rc = assembler.Take(i, pass)) != 0) break;
            }
    } catch (const std::bad_alloc&) {
        rc = -4;
    }
    status.Clear();
    return rc;
}

int JoinAtNodes(std::vector<SkelNode>& nodes, CTMemFile* traceFile, std::vector<BYTE>& centre,
                const CVSettings& settings) {
    if (!traceFile || settings.dpi <= 0) return -3;
    int rc = 0;
    const ULONGLONG startLength = traceFile->GetLength();
    try {
        EndTips tips;
        {
            StatusScope status(kJoiningIntersectionsId);
            auto pass = std::make_unique<JoinPass>(nodes, centre, settings);
            rc = pass->Run(status);
            tips.swap(pass->Tips());
            status.Clear();
        }
        if (!rc) {
            StatusScope status(kCollectingLinesId);
            rc = CollectLines(traceFile, centre, 254000 / settings.dpi, tips, status);
            status.Clear();
        }
    } catch (const std::bad_alloc&) {
        rc = -4;
    } catch (CException* e) {
        e->Delete();
        rc = -4;
    }
    if (rc) traceFile->SetLength(startLength);
    return rc;
}
