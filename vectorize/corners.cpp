// Corner search over the trace file and vector creation over the corner file.
#include "vectorize/corners.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "afxexcept.h"
#include "common/tmemfile.h"
#include "raster/geometry.h"
#include "vector/entity.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "vectorize/curvefit.h"
#include "vectorize/status_impl.h"
#include "vectorize/tracesettings.h"

namespace {

constexpr int kFirst = 0x01, kLast = 0x02, kCorner = 0x04, kMiddle = 0x08, kClosed = 0x10, kArea = 0x20;

int32_t ReadInt(const BYTE* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The points of one path in the record's steps: the walker's index counts
// steps from the start (a closed path goes on around past its count).
class PathWalker {
public:
    PathWalker(CPoint start, const BYTE* steps, int count) : m_start(start), m_steps(steps), m_count(count) {}
    CPoint Pos() const { return m_pos; }
    long long Index() const { return m_index; }
    void Forward(long long n) {
        for (; n > 0; --n) Move(Code(m_index++), 1);
    }
    void Back(long long n) {
        for (; n > 0 && m_index > 0; --n) Move(Code(--m_index), -1);
    }
    void To(long long index) {
        if (index > m_index)
            Forward(index - m_index);
        else
            Back(m_index - index);
    }

private:
    int Code(long long i) const { return m_count > 0 ? m_steps[i % m_count] & 3 : 0; }
    void Move(int code, int sign) {
        static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
        m_pos.x += sign * dx[code];
        m_pos.y += sign * dy[code];
    }
    CPoint m_start;
    const BYTE* m_steps;
    int m_count;
    CPoint m_pos = m_start;
    long long m_index = 0;
};

struct Candidate {
    CPoint p;
    long long index;
};

// The corner file being written, with the two points written last.
class CornerWriter {
public:
    explicit CornerWriter(std::vector<int32_t>& out) : m_out(out) {}
    void Put(CPoint p, int flags) {
        m_out.insert(m_out.end(), {int32_t(p.x), int32_t(p.y), int32_t(flags)});
        m_prev2 = m_prev1;
        m_prev1 = p;
        ++m_written;
    }
    // An intermediate point equal to one of the two written last is left out.
    void PutMiddle(CPoint p) {
        if ((m_written >= 1 && p == m_prev1) || (m_written >= 2 && p == m_prev2)) return;
        Put(p, kMiddle);
    }
    void NewPath() { m_written = 0; }

private:
    std::vector<int32_t>& m_out;
    CPoint m_prev1, m_prev2;
    int m_written = 0;
};

// The points of a piece of an outline from index a to b are points q steps
// apart; a detail between two of them (the shoulder of an arrowhead, a
// notch, the end of a stroke shorter than the corner window) would be cut
// off by the chord between them, and the entities follow the chord. Where
// the path strays from it by more than the fitting's tolerance f the step
// farthest from it is written too, and the two halves again so.
// steps holds the path's points from index a on; from and to index it.
void AddDetailPoints(const std::vector<CPoint>& steps, long long a, size_t from, size_t to, double tolerance,
                     std::vector<long long>& indices) {
    if (to - from < 2) return;
    const CPoint pa = steps[from], pb = steps[to];
    const long long dx = pb.x - pa.x, dy = pb.y - pa.y, l2 = dx * dx + dy * dy;
    // Distances times the chord's length, squared, in whole numbers.
    double most = tolerance * tolerance * double(l2 > 0 ? l2 : 1);
    size_t farthest = 0;
    for (size_t j = from + 1; j < to; ++j) {
        const long long ex = steps[j].x - pa.x, ey = steps[j].y - pa.y;
        const long long cross = ex * dy - ey * dx;
        const double d = l2 > 0 ? double(cross * cross) : double(ex * ex + ey * ey);
        if (d > most) {
            most = d;
            farthest = j;
        }
    }
    if (farthest == 0) return;
    AddDetailPoints(steps, a, from, farthest, tolerance, indices);
    indices.push_back(a + static_cast<long long>(farthest));
    AddDetailPoints(steps, a, farthest, to, tolerance, indices);
}

// Writes the pieces of a long path from index from to index end through the
// corners (each after the one before, before end).
// detail > 0 adds the detail points of an outline's pieces.
void WritePieces(PathWalker& w, CornerWriter& out, long long from, long long end,
                 const std::vector<Candidate>& corners, int firstFlags, int q, double detail) {
    std::vector<long long> at{from};
    for (const Candidate& c : corners)
        if (c.index > at.back() && c.index < end) at.push_back(c.index);
    at.push_back(end);
    bool anyPiece = false;
    std::vector<CPoint> steps;
    std::vector<long long> detailed;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const long long cur = at[i], next = at[i + 1];
        w.To(cur);
        out.Put(w.Pos(), (i == 0 ? firstFlags : 0) | kCorner);
        anyPiece = true;
        const long long length = next - cur;
        long long spacing = q;
        if (length / q < 5) spacing = length < 6 ? 1 : length / 5 + 1;
        if (detail <= 0) {
            for (long long k = cur + spacing; k < next - spacing / 2; k += spacing) {
                w.To(k);
                out.PutMiddle(w.Pos());
            }
            continue;
        }
        // The interval up to each point (and the last one up to the next
        // corner) in one walk, its detail points before the point.
        long long last = cur;
        for (long long k = cur + spacing;; k += spacing) {
            const bool atEnd = !(k < next - spacing / 2);
            if (atEnd) k = next;
            steps.assign(1, w.Pos());
            for (long long j = last; j < k; ++j) {
                w.Forward(1);
                steps.push_back(w.Pos());
            }
            detailed.clear();
            AddDetailPoints(steps, last, 0, steps.size() - 1, detail, detailed);
            for (long long d : detailed) out.PutMiddle(steps[size_t(d - last)]);
            if (atEnd) break;
            out.PutMiddle(w.Pos());
            last = k;
        }
    }
    w.To(end);
    out.Put(w.Pos(), kLast | kCorner | (anyPiece ? 0 : firstFlags));
}

// The line through points by least squares: a point on it and its unit
// direction. False for fewer than two distinct points.
bool LeastSquaresLine(const DPOINT* p, int n, DPOINT& on, DPOINT& dir) {
    if (n < 2) return false;
    DPOINT c{};
    for (int i = 0; i < n; ++i) c = c + p[i];
    c = c * (1.0 / n);
    double sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        const DPOINT d = p[i] - c;
        sxx += d.x * d.x, sxy += d.x * d.y, syy += d.y * d.y;
    }
    if (sxx + syy == 0) return false;
    const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);
    on = c;
    dir = DPOINT{std::cos(a), std::sin(a)};
    return true;
}

// The window finds one corner where an outline turns back within m steps
// (the end of a stroke of m pixels or less): its two corners lie closer than
// m, so only one is kept, and the pieces on either side each carry a part of
// the end. Such a corner (the path leaves it about opposite to the way it
// came: the chords from 3m to m steps before it and from m to 3m steps after
// it point about opposite ways) becomes the two points where the path
// reaches the end and where it leaves it: the path points within half a
// pixel of the farthest along the mean way in. The indices stay ascending;
// on a closed path the first corner's first half may lie before the start,
// and then goes after the last corner, once around.
void SplitTurnsBack(std::vector<Candidate>& corners, CPoint start, const BYTE* codes, int count, bool closed, int m) {
    if (corners.empty() || count < 8LL * m) return;
    PathWalker w(start, codes, count);
    auto at = [&](long long index) {
        if (closed) index = ((index % count) + count) % count;
        w.To(std::clamp<long long>(index, 0, closed ? count - 1 : count));
        return w.Pos();
    };
    std::vector<Candidate> out;
    std::vector<CPoint> window;
    std::vector<DPOINT> pts;
    long long wrapped = -1;  // the first corner's first half, once around
    for (size_t i = 0; i < corners.size(); ++i) {
        const long long c = corners[i].index;
        if (!closed && (c < 3LL * m || c > count - 3LL * m)) {
            out.push_back(corners[i]);
            continue;
        }
        const CPoint in = at(c - m) - at(c - 3LL * m), outward = at(c + 3LL * m) - at(c + m);
        const double li = std::hypot(in.x, in.y), lo = std::hypot(outward.x, outward.y);
        const double dot = double(in.x) * outward.x + double(in.y) * outward.y;
        if (li == 0 || lo == 0 || dot > -0.7 * li * lo) {
            out.push_back(corners[i]);
            continue;
        }
        // The path's points from 4m steps before the corner to 4m after it.
        const long long first = c - 4LL * m;
        window.clear();
        if (closed) {  // one walk: the walker goes on around past the count
            w.To(((first % count) + count) % count);
            window.push_back(w.Pos());
            for (long long j = first; j < c + 4LL * m; ++j) {
                w.Forward(1);
                window.push_back(w.Pos());
            }
        } else {
            for (long long j = first; j <= c + 4LL * m; ++j) window.push_back(at(j));
        }
        auto pos = [&](long long j) { return window[size_t(j - first)]; };
        const double dx = in.x / li - outward.x / lo, dy = in.y / li - outward.y / lo;
        double most = -1e300;
        for (long long j = c - 2LL * m; j <= c + 2LL * m; ++j) {
            const CPoint p = pos(j);
            most = std::max(most, p.x * dx + p.y * dy);
        }
        const double norm = std::hypot(dx, dy), near = most - 0.5 * norm;
        long long reach = -1, leave = -1;
        for (long long j = c - 2LL * m; j <= c + 2LL * m; ++j) {
            const CPoint p = pos(j);
            if (p.x * dx + p.y * dy < near) continue;
            if (reach < 0) reach = j;
            leave = j;
        }
        // Those points need not be the end's corners: across a slanted end
        // the pixel corners of the end reach about as far, and half a pixel
        // keeps only its middle. The end begins where the path leaves the
        // line of the side it came along (least squares through its points
        // from 4m to m steps before, every step) and ends where it reaches
        // the line of the side it goes on along; a staircase's corners lie
        // within 0.7 pixels of its line, the end's first step goes farther.
        // The corners found so lie beyond those points, by no more than the
        // end is long (m).
        if (reach >= 0 && reach < leave) {
            auto sideLine = [&](long long from, long long to, DPOINT& on, DPOINT& dir) {
                pts.clear();
                for (long long j = from; j <= to; ++j) pts.push_back(PointToDouble(pos(j)));
                return LeastSquaresLine(pts.data(), int(pts.size()), on, dir);
            };
            auto off = [&](long long j, DPOINT on, DPOINT dir) {
                const DPOINT d = PointToDouble(pos(j)) - on;
                return std::fabs(d.x * dir.y - d.y * dir.x);
            };
            constexpr double kOff = 0.9;
            DPOINT onIn, dirIn, onOut, dirOut;
            if (sideLine(c - 4LL * m, c - m, onIn, dirIn) && off(c - 2LL * m, onIn, dirIn) <= kOff) {
                long long j = c - 2LL * m;
                while (j + 1 < leave && off(j + 1, onIn, dirIn) <= kOff) ++j;
                reach = std::clamp(j, reach - m, reach);
            }
            if (sideLine(c + m, c + 4LL * m, onOut, dirOut) && off(c + 2LL * m, onOut, dirOut) <= kOff) {
                long long j = c + 2LL * m;
                while (j - 1 > reach && off(j - 1, onOut, dirOut) <= kOff) --j;
                leave = std::clamp(j, leave, leave + m);
            }
        }
        // A stroke a pixel wide at a slant ends in one pixel corner farther
        // than all others, the tip of its last pixel: the end's corners are
        // the corners of that pixel on either side of the tip (the window
        // may have found one a few steps short of it), and each edge ends
        // on its own side.
        if (reach == leave) {
            --reach;
            ++leave;
        }
        const long long before = out.empty() ? -1 : out.back().index;
        const long long after = i + 1 < corners.size() ? corners[i + 1].index : (closed ? count + c : count);
        if (leave >= after || leave <= before) {
            out.push_back(corners[i]);
            continue;
        }
        if (reach < 0 && i == 0 && closed)
            wrapped = reach + count;
        else if (reach > before)
            out.push_back(Candidate{pos(reach), reach});
        out.push_back(Candidate{pos(leave), leave});
    }
    if (wrapped >= 0 && wrapped > out.back().index && wrapped < count + out.front().index)
        out.push_back(Candidate{at(wrapped), wrapped});
    corners = std::move(out);
}

// A record of fewer steps than the noise length v that no node holds is
// noise. A centre-line record (half width k > 0) stands for ink about
// count + 1 long and 2k - 1 wide: it is measured by the length of that
// ink's outline, 2 count + 4k steps, as the outline road measures a speck,
// so a dot of a colon (a few steps long and wide) is kept on both roads.
bool Noise(unsigned type, long long count, int v) {
    if (type & 4) return false;
    const long long k = type >> 3;
    return (k > 0 ? 2 * count + 4 * k : count) < v;
}

}  // namespace

CornerParameters GetCornerParameters(const CVSettings& set) {
    CornerParameters p;
    const int dpi = set.dpi;
    p.noise = static_cast<int>(set.nois * 5 / 300.0 * dpi);
    const double a = set.details / 50.0;
    if (dpi >= 300)
        p.window = static_cast<int>(a * 12 + 3);
    else
        p.window = std::max(3, static_cast<int>((a * 12 + 3) / 300.0 * dpi + 0.5));
    p.window = std::max(p.window, 1);
    const double m = p.window;
    p.turn = m * m / 7.02179;
    p.keep = m * m / 1.69114;
    p.spacing = std::max(2, static_cast<int>((a * 30 + 6) / 300.0 * dpi + 0.5));
    return p;
}

long long PointDistanceSq(CPoint a, CPoint b) {
    const long long dx = static_cast<long long>(a.x) - b.x, dy = static_cast<long long>(a.y) - b.y;
    return dx * dx + dy * dy;
}

CPoint CornerPoint(CPoint a, CPoint b, CPoint c, CPoint d) {
    const double a1 = GetAngle(a, b), a2 = GetAngle(c, d);
    const DPOINT da = PointToDouble(a), dc = PointToDouble(c);
    if (GetAngleDiff(a1, a2) > 1e-4) {
        DPOINT foot = GetPolarPointD(da, a1, GetDistanceD(da, dc) * std::cos(GetAngleD(da, dc) - a1));
        if (foot == dc) return RoundPoint(foot);
        const double e = GetAngleD(dc, foot);
        const double diff = AngleDiffD(e, a2);
        if (diff > 1e-4) {
            const DPOINT x = GetPolarPointD(dc, a2, GetDistanceD(dc, foot) / std::cos(diff));
            if (std::isfinite(x.x) && std::isfinite(x.y)) return RoundPoint(x);
        }
        return RoundPoint(foot);
    }
    const DPOINT mid{(b.x + d.x) / 2.0, (b.y + d.y) / 2.0};
    return RoundPoint(GetPolarPointD(mid, a1, GetDistance(a, b)));
}

int SearchCorners(CMemFile* traceFile, CTMemFile* cornerFile, const CVSettings* settings) {
    if (!traceFile || !cornerFile || !settings || settings->dpi <= 0 || settings->dpi > 254000) return -3;
    const BYTE* data = traceFile->GetBuffer();
    const ULONGLONG size = traceFile->GetLength();
    // Every record must fit the file before anything is written.
    for (ULONGLONG pos = 0; pos < size;) {
        if (size - pos < 16) return -3;
        const int32_t count = ReadInt(data + pos + 12);
        if (count < 0 || ULONGLONG(count) > size - pos - 16) return -3;
        pos += 16 + ULONGLONG(count);
    }
    const int u = 254000 / settings->dpi;
    const CornerParameters prm = GetCornerParameters(*settings);
    const int m = prm.window, v = prm.noise;
    const long long shortLimit = std::max<long long>(v, 3LL * m);
    const double detail = FitTolerance(settings->details, settings->dpi);  // outlines' detail points
    StatusScope status(kSearchingCornersId);
    status.Progress(1);
    ProgressSteps steps(size);
    std::vector<int32_t> out;
    CornerWriter writer(out);
    std::vector<Candidate> corners;
    auto cancelled = [&](ULONGLONG position) {
        if (!steps.Due(position)) return false;
        status.Progress(steps.Percent(position));
        return status.Escape();
    };
    try {
        for (ULONGLONG pos = 0; pos < size;) {
            const unsigned type = data[pos];
            const CPoint start(ReadInt(data + pos + 8) / u, ReadInt(data + pos + 4) / u);
            const int count = ReadInt(data + pos + 12);
            const BYTE* codes = data + pos + 16;
            const ULONGLONG recordPos = pos;
            pos += 16 + ULONGLONG(count);
            if (cancelled(recordPos)) {
                status.Clear();
                return -2;
            }
            // k in bits 6..10 and, for a centre-line, its fine width in
            // eighths of a pixel (the record's second byte) in bits 11..18.
            const unsigned width = (type & ~7u) * 8 | (type >> 3 ? unsigned(data[recordPos + 1]) << 11 : 0u);
            const bool closed = type & 1;
            writer.NewPath();
            PathWalker w(start, codes, count);
            if (count < shortLimit) {
                if (Noise(type, count, v)) continue;
                int flags = int(width) + kFirst + kCorner;
                if (closed && count > 1) flags |= kClosed;
                if (type & 2) flags |= kArea;
                writer.Put(start, flags);
                long long f = 0;
                if (count >= 2) {
                    f = count < 3 ? count / 2 : count / 3;
                    w.To(f);
                    writer.Put(w.Pos(), kMiddle);
                }
                if (count > 2) {
                    f += count / 3;
                    w.To(f);
                    writer.Put(w.Pos(), kMiddle);
                }
                w.To(count);
                writer.Put(w.Pos(), kLast | kCorner);
                continue;
            }
            // Corner search along the path.
            corners.clear();
            const long long mm = static_cast<long long>(m) * m;
            CPoint p0 = start;
            w.Forward(m);
            CPoint p1 = w.Pos();
            CPoint d01 = p1 - p0;
            long long limit = closed ? static_cast<long long>(count) + m : static_cast<long long>(count) - m - 2;
            int windows = 0;
            while (w.Index() <= limit) {
                if (cancelled(recordPos + 16 + ULONGLONG(std::min<long long>(w.Index(), count)))) {
                    status.Clear();
                    return -2;
                }
                w.Back(m - 1);
                const CPoint pa = w.Pos();
                w.Forward(m);
                const CPoint pb = w.Pos();
                const CPoint d = pb - pa;
                bool kept = false;
                if (PointDistanceSq(d01, d) > prm.turn) {
                    w.Forward(m);
                    const CPoint pc = w.Pos();
                    const long long pcIndex = w.Index();
                    const CPoint d2 = pc - pb;
                    if (PointDistanceSq(d01, d2) > prm.keep) {
                        const CPoint q = CornerPoint(p0, p1, pc, pb);
                        const CPoint mid((p0.x + pc.x) / 2, (p0.y + pc.y) / 2);
                        const CPoint r = GetPolarPoint(mid, GetAngle(mid, q), 3.0 * m);
                        // The path point nearest to r among pc and those before it.
                        PathWalker back = w;
                        const long long n = std::min<long long>(pcIndex, 3LL * m);
                        long long best = 100000, bestIndex = -1;
                        CPoint bestPoint;
                        for (long long k = 0; k < n; ++k) {
                            const long long dist = PointDistanceSq(back.Pos(), r);
                            if (dist < best) {
                                best = dist;
                                bestIndex = back.Index();
                                bestPoint = back.Pos();
                            }
                            back.Back(1);
                        }
                        if (bestIndex >= 0) {
                            const bool far = corners.empty() ||
                                             (PointDistanceSq(bestPoint, corners.back().p) > mm &&
                                              PointDistanceSq(bestPoint, corners.front().p) > mm &&
                                              bestIndex > corners.back().index);
                            if (far) {
                                corners.push_back(Candidate{bestPoint, bestIndex});
                                if (corners.size() == 1 && bestIndex < m) limit = count;
                                p0 = pb;
                                p1 = pc;
                                d01 = d2;
                                kept = true;
                                windows = 0;
                            }
                        }
                    }
                    if (!kept) w.Back(m);  // back to pb
                }
                if (!kept && ++windows >= m) {
                    p0 = pa;
                    p1 = pb;
                    d01 = d;
                    windows = 0;
                }
            }
            if (width == 0) SplitTurnsBack(corners, start, codes, count, closed, m);
            // Output.
            PathWalker outWalker(start, codes, count);
            if (!closed) {
                WritePieces(outWalker, writer, 0, count, corners, int(width) | kFirst, prm.spacing,
                            width == 0 ? detail : 0);
            } else {
                const long long from = corners.empty() ? 0 : corners.front().index;
                const int flags =
                        int((((type & 2) * 2) | (type & ~5u)) * 8 | (width & (255u << 11))) | kFirst | kClosed;
                std::vector<Candidate> rest;
                if (corners.size() > 1) rest.assign(corners.begin() + 1, corners.end());
                WritePieces(outWalker, writer, from, count + from, rest, flags, prm.spacing,
                            width == 0 ? detail : 0);
            }
        }
        if (!out.empty()) {
            cornerFile->SeekToEnd();
            cornerFile->Write(out.data(), UINT(out.size() * sizeof(int32_t)));
        }
    } catch (CException* e) {
        e->Delete();
        status.Clear();
        return -1;
    } catch (const std::bad_alloc&) {
        status.Clear();
        return -1;
    }
    status.Clear();
    return 0;
}

// --- vector creation ---------------------------------------------------------------------------

namespace {

// The undo group around one run: opened with the run, closed on every exit.
// Both brackets or neither: while undo is suspended the run records nothing,
// so an empty pair would only clutter the document's undo list.
class UndoBrackets {
public:
    UndoBrackets() : m_bOpen(IsUndoRecording()) { Open(); }
    ~UndoBrackets() { Open(); }

private:
    void Open() const {
        if (m_bOpen && g_pActiveDoc) new CUndoGroup;  // links itself into the document's list
    }
    const bool m_bOpen;
};

// The polyline being built, ended on every exit.
class PolylineScope {
public:
    explicit PolylineScope(CQZVdb* vdb) : m_vdb(vdb) {}
    ~PolylineScope() {
        try {
            End();
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    }
    // The database ignores the width handed to BeginPolyline; the polyline
    // gets the entities' line width here, its segments as they are made.
    void Begin(int closed, int fillMode, int width, int lineWidth, COLORREF colour, int layer, COLORREF fill) {
        m_vdb->BeginPolyline(closed, fillMode, width, colour, layer, 0, fill, 0, 0);
        m_open = true;
        if (CEntity* polyline = m_vdb->GetCurrentEntity()) {
            CUndoSuspender quiet;  // EndPolyline records the addition
            polyline->SetLineWidth(lineWidth);
        }
    }
    void End() {
        if (m_open) m_vdb->EndPolyline();
        m_open = false;
    }

private:
    CQZVdb* m_vdb;
    bool m_open = false;
};

struct CornerRecord {
    int x, y, flags;
};

// A piece of an outline as a line for its corners: a point on it, its unit
// direction and whether the piece is straight.
struct PieceLine {
    bool straight = false;
    DPOINT on, dir;
};
// The line of a piece: its least-squares line when the piece passes the line
// test. Two kinds of piece that fail it by their stair steps still give a
// line to place their corners by:
// - a short one (the square end of a stroke wider than the corner window,
//   under 30 pixels), held to the tighter tolerance of short pieces, when all
//   its points lie within the line tolerance of their least-squares line;
// - a long one whose own ends (the corners in question) lie off it, up to
//   1.5 pixels, by the pixel corners of the stroke's end: the line of the
//   points between them, when those with its ends moved onto that line pass
//   the line test.
PieceLine StraightFit(std::vector<DPOINT>& run, double cur, double lineTolerance) {
    PieceLine f;
    const int n = static_cast<int>(run.size());
    if (!LeastSquaresLine(run.data(), n, f.on, f.dir)) return f;
    f.straight = FitsOneLine(run.data(), n, cur, lineTolerance);
    if (f.straight) return f;
    double worst = 0, length = 0;
    for (int j = 0; j < n; ++j) {
        const DPOINT d = run[size_t(j)] - f.on;
        worst = std::max(worst, std::fabs(d.x * f.dir.y - d.y * f.dir.x));
        if (j > 0) length += std::sqrt(SquaredLength(run[size_t(j)] - run[size_t(j) - 1]));
    }
    if (length < 30) {
        f.straight = worst * worst <= lineTolerance;
        return f;
    }
    PieceLine g;
    if (n <= 4 || !LeastSquaresLine(run.data() + 1, n - 2, g.on, g.dir)) return f;
    auto onLine = [&](DPOINT q) { return g.on + g.dir * Dot(q - g.on, g.dir); };
    if (SquaredLength(run.front() - onLine(run.front())) > 1.5 * 1.5 ||
        SquaredLength(run.back() - onLine(run.back())) > 1.5 * 1.5)
        return f;
    // The chord of the moved ends is that line: a point farther from it than
    // the line tolerance fails the test (a curved piece, the most of them).
    for (int j = 1; j + 1 < n; ++j)
        if (SquaredLength(run[size_t(j)] - onLine(run[size_t(j)])) > lineTolerance) return f;
    run.front() = onLine(run.front());
    run.back() = onLine(run.back());
    g.straight = FitsOneLine(run.data(), n, cur, lineTolerance);
    return g.straight ? g : f;
}

// An outline's points are pixel corners, and along a slanted edge they lie
// on a staircase, its outer corners up to 0.7 pixels outside the ink's edge
// and its inner ones inside: a line from corner to corner tilts by the
// stairs at its two ends. A corner between pieces that are straight (by
// StraightFit) moves to where the pieces' lines meet, a corner beside one
// straight piece onto that piece's line, within 1.5 pixels of where it was;
// the pieces still share it.
void SettleOutlineCorners(std::vector<DPOINT>& pts, const std::vector<size_t>& corners, bool closed, double cur,
                          double lineTolerance) {
    const size_t pieces = corners.size() < 2 ? 0 : corners.size() - 1;
    if (pieces == 0) return;
    using Fit = PieceLine;
    std::vector<Fit> fits(pieces);
    std::vector<DPOINT> run;
    for (size_t p = 0; p < pieces; ++p) {
        run.clear();
        for (size_t j = corners[p]; j <= corners[p + 1]; ++j)
            if (run.empty() || !(run.back() == pts[j])) run.push_back(pts[j]);
        fits[p] = StraightFit(run, cur, lineTolerance);
    }
    auto project = [](DPOINT p, const Fit& f) { return f.on + f.dir * Dot(p - f.on, f.dir); };
    std::vector<DPOINT> moved(corners.size());
    for (size_t c = 0; c < corners.size(); ++c) {
        const DPOINT p = pts[corners[c]];
        moved[c] = p;
        const Fit* before = c > 0 ? &fits[c - 1] : (closed ? &fits.back() : nullptr);
        const Fit* after = c < pieces ? &fits[c] : (closed ? &fits.front() : nullptr);
        if (before && !before->straight) before = nullptr;
        if (after && !after->straight) after = nullptr;
        DPOINT x = p;
        if (before && after) {
            const double cross = before->dir.x * after->dir.y - before->dir.y * after->dir.x;
            if (std::fabs(cross) < 0.26) continue;  // about in line: no corner to settle
            const DPOINT d = after->on - before->on;
            const double t = (d.x * after->dir.y - d.y * after->dir.x) / cross;
            x = before->on + before->dir * t;
        } else if (before || after) {
            x = project(p, before ? *before : *after);
        } else {
            continue;
        }
        if (SquaredLength(x - p) <= 1.5 * 1.5) moved[c] = x;
    }
    for (size_t c = 0; c < corners.size(); ++c) pts[corners[c]] = moved[c];
    if (closed) pts[corners.back()] = pts[corners.front()];
}

}  // namespace

int CreateVectors(CQZVdb* vdb, CTMemFile* cornerFile, const CVSettings* settings,
                  const std::vector<VdbLayerRecord>* rules, int rasterHeight, int rasterWidth) {
    if (!vdb || !cornerFile || !settings || settings->dpi <= 0) return -1;
    VectorState& vs = GetVectorState();
    vs = VectorState{};
    vs.settings = settings;
    vs.vdb = vdb;
    vs.rasterHeight = rasterHeight;
    vs.rasterWidth = rasterWidth;
    vs.s = 254000.0 / settings->dpi;
    const double d = FitTolerance(settings->details, settings->dpi);
    const double curveTolerance = d * d, lineTolerance = (settings->lines / 20.0 * d) * (settings->lines / 20.0 * d);
    StatusScope status(kCreatingVectorsId);
    status.Progress(1);
    const ULONGLONG bytes = cornerFile->GetLength();
    const size_t records = size_t(bytes / 12);
    const BYTE* data = cornerFile->GetBuffer();
    auto record = [&](size_t i) {
        CornerRecord r;
        std::memcpy(&r, data + 12 * i, 12);
        return r;
    };
    ProgressSteps steps(bytes);
    UndoBrackets undo;
    int result = 0;
    try {
        std::vector<DPOINT> points, path;
        for (size_t i = 0; i < records;) {
            const CornerRecord head = record(i);
            const unsigned flags = unsigned(head.flags);
            const bool closed = (flags & kClosed) && settings->polarcbez != 0;
            int filled = (flags & kArea) ? 1 : 0;
            // Wd, the width the fitting and the circle test work with (1/100
            // mm): (2k + 1) pixels. k is the mean distance of the
            // centre-line's pixels to the nearest white pixel, the pixel itself
            // counted, so a line of 2k - 1 pixels has k at its middle. The
            // traced width the layer rules compare and the entities carry is
            // finer (below).
            const unsigned k = (flags >> 6) & 31, eighths = (flags >> 11) & 255;
            auto hundredths = [&](double pixels) {
                return static_cast<int>(std::min<long long>(static_cast<long long>(pixels * (vs.s / 100)), 32767));
            };
            // The path's records: up to the one with the last-point flag.
            size_t n = 1;
            while (i + n - 1 < records && !(record(i + n - 1).flags & kLast)) ++n;
            n = std::min(n, records - i);
            const size_t end = i + n;
            // k counts chessboard steps, and across a line at an angle a to
            // the axes such a step reaches |cos a| + |sin a| pixels: a line
            // of 2k - 1 pixels at 45 degrees is 1.41 times as wide as its
            // k says. The factor along the whole path is the sum of |dx| +
            // |dy| of its point-to-point steps over the sum of their lengths.
            double slant = 1;
            if (k) {
                double l1 = 0, l2 = 0;
                for (size_t j = i + 1; j < end; ++j) {
                    const CornerRecord a = record(j - 1), b = record(j);
                    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
                    l1 += std::fabs(dx) + std::fabs(dy);
                    l2 += std::hypot(dx, dy);
                }
                if (l2 > 0) slant = l1 / l2;
            }
            int width = k == 0 ? 0 : hundredths(2.0 * k + 1);
            // The traced width: the record's fine width when it has one (the
            // mean over its pixels of the line's width from its ink runs),
            // else (2k - 1) pixels across the slant.
            int traced = k == 0 ? 0 : eighths ? hundredths(eighths / 8.0) : hundredths((2.0 * k - 1) * slant);
            COLORREF fill = COLORREF(-1);
            if (!filled && !width) {
                fill = 0xFFFFFF;  // the outline of a hole
                filled = 1;
            }
            short layer = vdb->m_nCurLayer;
            if (settings->laysep) {
                layer = 0;
                if (rules)
                    for (const VdbLayerRecord& rule : *rules)
                        if (rule.upto >= traced) {
                            layer = rule.layer;
                            width = traced = rule.width;
                            break;
                        }
            }
            vs.layer = layer;
            vs.width = width;
            vs.lineWidth = EntityLineWidth(traced);
            vs.filled = filled;
            vs.fillColour = fill;
            vs.colour = COLORREF(-1);
            // A centre-line's points are its skeleton pixels, written as the
            // pixel's corner at the lower left in the trace's y-up
            // coordinates; the line runs through the pixel centres, half a
            // pixel up and right. An outline's points are pixel corners.
            const double centre = k ? 0.5 : 0.0;
            // The path's points; an outline's corners settled on its
            // straight pieces (after the circle test, which reads them as
            // they were traced).
            path.clear();
            for (size_t j = i; j < end; ++j) {
                const CornerRecord r = record(j);
                path.push_back(DPOINT{double(r.x) + centre, double(r.y) + centre});
            }
            // Coincident neighbours count as one point.
            auto collect = [&](size_t from, size_t to) {
                points.clear();
                for (size_t j = from; j < to; ++j) {
                    const DPOINT p = path[j - i];
                    if (points.empty() || !(points.back() == p)) points.push_back(p);
                }
            };
            const CornerRecord tail = record(end - 1);
            if (settings->polarcbez != 2 && ((flags & kClosed) || (head.x == tail.x && head.y == tail.y))) {
                collect(i, end);
                FitArc circle;
                const double dev =
                    FitClosedCircle(points.data(), 0, static_cast<int>(points.size()) - 1, circle, d);
                // The deviation (pixels) in world units against the width (a
                // closed outline within 0.25 mm of its circle at any dpi), and
                // within the curve tolerance of the details.
                if ((width ? width : 50) * 100.0 > 2 * dev * vs.s && dev <= d) {
                    AddCircleEntity(circle.centre.x, circle.centre.y, circle.radius);
                    i = end;
                    continue;
                }
            }
            // The tracer's outlines are closed.
            if (k == 0 && settings->polarcbez != 2) {
                std::vector<size_t> cornerAt;
                for (size_t j = i; j < end; ++j)
                    if ((record(j).flags & kCorner) || j == i || j + 1 == end) cornerAt.push_back(j - i);
                if ((flags & kClosed) || (head.x == tail.x && head.y == tail.y))
                    SettleOutlineCorners(path, cornerAt, true, curveTolerance, lineTolerance);
            }
            PolylineScope polyline(vdb);
            if (settings->polarcbez != 0)
                polyline.Begin(closed, filled ? -1 : -2, width, vs.lineWidth, vs.colour, layer, fill);
            size_t from = i;
            while (from + 1 < end) {
                if (steps.Due(12 * from)) {
                    status.Progress(steps.Percent(12 * from));
                    if (status.Escape()) {
                        result = -2;
                        break;
                    }
                }
                auto pieceEnd = [&](size_t at) {
                    size_t to = at + 1;
                    while (to + 1 < end && !(record(to).flags & kCorner)) ++to;
                    return to;
                };
                size_t to = pieceEnd(from);
                // A corner between pieces that together pass the line test is
                // a kink within the line tolerance (a skeleton bent where
                // another line meets it, the stair steps of a thin slanted
                // line): the pieces are fitted as one. A corner where the path
                // turns by 45 degrees or more stays (the end of a stroke one
                // pixel wide would otherwise tilt the edges along it).
                while (to + 1 < end) {
                    const size_t next = pieceEnd(to);
                    const CornerRecord a = record(from), b = record(to), c = record(next);
                    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
                    if (ux * vx + uy * vy < std::sqrt(0.5) * std::hypot(ux, uy) * std::hypot(vx, vy)) break;
                    collect(from, next + 1);
                    if (!FitsOneLine(points.data(), static_cast<int>(points.size()), curveTolerance, lineTolerance))
                        break;
                    to = next;
                }
                if (settings->polarcbez == 2) vdb->m_bCurveFlag = 0;
                collect(from, to + 1);
                if (FitPiece(points.data(), static_cast<int>(points.size()), curveTolerance, lineTolerance) != 0) {
                    result = -1;
                    break;
                }
                from = to;
            }
            polyline.End();
            if (result) break;
            i = end;
        }
    } catch (CException* e) {
        e->Delete();
        result = -1;
    } catch (const std::bad_alloc&) {
        result = -1;
    }
    status.Clear();
    return result ? result : vs.count;
}
