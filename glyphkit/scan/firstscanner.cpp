// Baseline segmentation: ink components -> text areas -> rows by common
// baseline -> broken characters joined -> words by the row's mean gap.
#include <algorithm>
#include <list>

#include "glyphkit/scan/labelling.h"
#include "glyphkit/scan/scanner.h"
#include "glyphkit/scan/workraster.h"

using glyphkit::HorizontalGap;
using glyphkit::HorizontalOverlap;
using glyphkit::RectGap;
using glyphkit::UnionInto;
using glyphkit::VerticalOverlap;

namespace {

// A box with its id: a component, a member of a row or a character.
struct Node {
    RECT box;
    int id;
};

struct AreaCandidate {
    RECT box;
    int id;
    std::vector<Node> components;  // chain order
};

struct RowCandidate {
    RECT box;
    int id;
    std::list<Node> members;  // chain order
};

struct Word {
    RECT box;
    int id;
    std::vector<Node> characters;
};

struct RowNode {
    RECT box;
    int id;
    std::vector<Word> words;  // left to right
};

struct AreaNode {
    RECT box;
    int id;
    std::vector<RowNode> rows;
};

int Height(const RECT& r) { return r.bottom - r.top; }

// Repeated pairwise passes until one pass merges nothing: for each element S
// the later elements Q are tested in order; after Q has been merged into S
// (and unlinked) the test goes on with the element after Q's successor.
template <class T, class CanMerge, class Merge>
void MergePasses(std::list<T>& items, CanMerge canMerge, Merge merge) {
    for (bool merged = true; merged;) {
        merged = false;
        for (auto s = items.begin(); s != items.end(); ++s) {
            for (auto q = std::next(s); q != items.end();) {
                if (canMerge(*s, *q)) {
                    merge(*s, *q);
                    q = items.erase(q);
                    if (q != items.end()) ++q;
                    merged = true;
                } else {
                    ++q;
                }
            }
        }
    }
}

// Sorts by left edge the way the chain is sorted by insertion: an element
// becomes the head when its left edge is smaller than the head's, else it goes
// after the head before the first element whose left edge is not smaller.
template <class Range>
std::vector<Node> SortByLeft(const Range& chain) {
    std::vector<Node> sorted;
    sorted.reserve(chain.size());
    for (const Node& c : chain) {
        if (sorted.empty() || c.box.left < sorted.front().box.left) {
            sorted.insert(sorted.begin(), c);
            continue;
        }
        auto at = std::lower_bound(sorted.begin() + 1, sorted.end(), c.box.left,
                                   [](const Node& n, LONG left) { return n.box.left < left; });
        sorted.insert(at, c);
    }
    return sorted;
}

// Does member p of a row take c (baseline, height and distance)?
bool BaselineFits(const RECT& p, const RECT& c, int divisor) {
    const int hp = Height(p), hc = Height(c);
    const int tolerance = hp / divisor;
    if (!(p.bottom - tolerance < c.bottom && c.bottom < p.bottom + tolerance)) return false;
    if (!(0.67 * hp < hc && hc < 1.5 * hp)) return false;
    const int gap = HorizontalGap(c, p);
    return gap < 2 * hp || gap < 2 * hc;
}

// A mark off the baseline just beside a row is part of it: the bars of an
// "=" and the plus of a plus-minus before a number, the degree sign after
// one, the dot of a ";" or a piece of a "%" after the last letter. The mark
// is one component mostly within the row's height and not a speck (at least
// an eighth of the row's height); its gap to the row is under one and a half
// times the row's height (a blank of monospaced lettering is a whole cell
// wide, and the mark stands in the middle of its own). Rows whose x extents
// overlap are joined anyway; these were left as rows of their own and then
// dropped as too low.
bool MarkBeside(const RowCandidate& row, const RowCandidate& mark) {
    if (mark.members.size() != 1) return false;
    const RECT& F = row.box;
    const RECT& R = mark.box;
    const int hF = F.bottom - F.top + 1, hR = R.bottom - R.top + 1, wR = R.right - R.left + 1;
    if (hR > hF || 8 * std::max(hR, wR) < hF) return false;
    const int inside = std::min(R.bottom, F.bottom) - std::max(R.top, F.top) + 1;
    if (2 * inside < hR) return false;  // a comma's tail may hang below the row
    const int gap = R.left > F.right ? R.left - F.right : F.left - R.right;
    return 2 * gap < 3 * hF;
}

class BaselineScan {
public:
    BaselineScan(glyphkit::CRaster* raster, int minHeight, int keepSingle, GLYPH_PROGRESS progress, void* user)
        : m_raster(raster), m_minHeight(minHeight), m_keepSingle(keepSingle), m_progress(progress),
          m_user(user) {}

    // False when the callback stopped the scan.
    bool Report(int percent) { return !m_progress || m_progress(m_user, percent) != 0; }

    // Areas of the components (list order), each with its rows; false when stopped.
    bool GroupAreas(const std::vector<RECT>& components, std::vector<AreaNode>& result) {
        std::list<AreaCandidate> areas;
        for (const RECT& c : components) {
            AreaCandidate a{c, m_nextId++, {}};
            a.components.push_back(Node{c, m_nextId++});
            areas.push_back(std::move(a));
        }
        MergePasses(
            areas,
            [](const AreaCandidate& s, const AreaCandidate& q) {
                for (const Node& r : s.components)
                    for (const Node& t : q.components) {
                        const int gap = RectGap(r.box, t.box);
                        const int hr = Height(r.box), ht = Height(t.box);
                        if (gap < hr || gap < ht) return true;
                        // A mark at most half as high as a character (the
                        // bars of an "=") stands a whole blank away from
                        // its neighbours in monospaced lettering.
                        const int big = std::max(hr, ht);
                        if (2 * std::min(hr, ht) <= big && 2 * gap < 3 * big) return true;
                    }
                return false;
            },
            [](AreaCandidate& s, AreaCandidate& q) {
                s.components.insert(s.components.end(), q.components.begin(), q.components.end());
                UnionInto(s.box, q.box);
            });
        if (!Report(55)) return false;

        const int count = static_cast<int>(areas.size());
        const int step = count / 10 ? count / 10 : 1;
        int done = 0, percent = 55;
        for (AreaCandidate& a : areas) {
            std::vector<RowNode> rows = BuildRows(a);
            if (!rows.empty()) result.push_back(AreaNode{a.box, m_nextId++, std::move(rows)});
            a.components.clear();
            if (++done % step == 0) {
                percent += 4;
                if (!Report(percent)) return false;
            }
        }
        return true;
    }

    int m_nextId = 0;

private:
    // Letters that touch (a kerned "RA", "TY") are one component. A member
    // at least 1.4 times as wide as high is cut at the column of least ink
    // in its middle half when that column holds no more than a twentieth of
    // its height (at least one pixel): the touch of two letters, where a
    // wide letter (W, M, m) has two strokes or more in every column. Each
    // part gets the ink box of its columns, and is looked at again.
    void SplitTouching(std::list<Node>& members) {
        if (!m_raster) return;
        for (auto m = members.begin(); m != members.end();) {
            const RECT b = m->box;
            const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
            if (w < 8 || 10 * w < 14 * h || b.left < 0 || b.top < 0 || b.right >= m_raster->Width() ||
                b.bottom >= m_raster->Height()) {
                ++m;
                continue;
            }
            std::vector<unsigned char> ink(static_cast<size_t>(w) * h, 0);
            std::vector<int> counts(static_cast<size_t>(w), 0);
            for (int y = 0; y < h; ++y) {
                const BYTE* row = m_raster->ReadRow(b.top + y);
                for (int x = 0; x < w; ++x) {
                    const int px = b.left + x;
                    if (!(row[px >> 3] & (0x80 >> (px & 7)))) {
                        ink[static_cast<size_t>(y) * w + x] = 1;
                        ++counts[static_cast<size_t>(x)];
                    }
                }
            }
            int first = w / 4;
            for (int x = w / 4; x < 3 * w / 4; ++x)
                if (counts[static_cast<size_t>(x)] < counts[static_cast<size_t>(first)]) first = x;
            int last = first;
            while (last + 1 < 3 * w / 4 && counts[static_cast<size_t>(last + 1)] == counts[static_cast<size_t>(first)]) ++last;
            if (counts[static_cast<size_t>(first)] > std::max(1, h / 20)) {
                ++m;
                continue;
            }
            const int cut = (first + last) / 2;  // the last column of the left part
            auto part = [&](int x0, int x1, RECT& box) {
                box = RECT{b.left + x1, b.bottom + 1, b.left + x0 - 1, b.top - 1};  // empty
                for (int y = 0; y < h; ++y)
                    for (int x = x0; x <= x1; ++x)
                        if (ink[static_cast<size_t>(y) * w + x]) {
                            box.left = std::min<LONG>(box.left, b.left + x);
                            box.right = std::max<LONG>(box.right, b.left + x);
                            box.top = std::min<LONG>(box.top, b.top + y);
                            box.bottom = std::max<LONG>(box.bottom, b.top + y);
                        }
                return box.left <= box.right;
            };
            RECT left, right;
            if (!part(0, cut, left) || !part(cut + 1, w - 1, right)) {
                ++m;
                continue;
            }
            m->box = left;
            members.insert(std::next(m), Node{right, m_nextId++});
        }
    }

    std::vector<RowNode> BuildRows(const AreaCandidate& area) {
        // Row candidates, the most recently created first.
        std::list<RowCandidate> rows;
        for (const Node& c : SortByLeft(area.components)) {
            RowCandidate* taker = nullptr;
            for (RowCandidate& f : rows) {
                for (const Node& p : f.members)
                    if (BaselineFits(p.box, c.box, 7)) {
                        taker = &f;
                        break;
                    }
                if (taker) break;
            }
            if (taker) {
                taker->members.push_front(c);
                UnionInto(taker->box, c.box);
            } else {
                RowCandidate r{c.box, m_nextId++, {}};
                r.members.push_back(c);
                rows.push_front(std::move(r));
            }
        }
        auto joinRows = [](RowCandidate& f, RowCandidate& q) {
            f.members.splice(f.members.end(), q.members);
            UnionInto(f.box, q.box);
        };
        // Rows on one baseline.
        MergePasses(
            rows,
            [](const RowCandidate& f, const RowCandidate& q) {
                for (const Node& r : f.members)
                    for (const Node& s : q.members)
                        if (BaselineFits(s.box, r.box, 10)) return true;
                return false;
            },
            joinRows);
        // Overlapping rows, and small marks just above or below a row.
        MergePasses(
            rows,
            [](const RowCandidate& f, const RowCandidate& r) {
                const RECT& F = f.box;
                const RECT& R = r.box;
                const bool xOverlap = F.left <= R.left ? F.right >= R.left : R.right >= F.left;
                if (!xOverlap) return MarkBeside(f, r) || MarkBeside(r, f);
                const int hF = F.bottom - F.top + 1, hR = R.bottom - R.top + 1;
                const bool fMany = f.members.size() > 1, rMany = r.members.size() > 1;
                if (VerticalOverlap(F, R) > 0.4 && (!fMany || rMany || hR < 2 * hF) && (fMany || hF < 2 * hR))
                    return true;
                if (F.top >= R.top) {
                    if (hF / hR > 5 && F.top - R.bottom < 2 * hR && 2 * (R.right - R.left) < hF) return true;
                } else if (hR / hF > 5 && R.top - F.bottom < 2 * hF && 2 * (F.right - F.left) < hR) {
                    return true;
                }
                return MarkBeside(f, r) || MarkBeside(r, f);
            },
            joinRows);

        std::vector<RowNode> result;
        for (RowCandidate& row : rows) {
            // Broken characters.
            MergePasses(
                row.members, [](const Node& s, const Node& h) { return HorizontalOverlap(s.box, h.box) > 0.4; },
                [](Node& s, const Node& h) { UnionInto(s.box, h.box); });
            SplitTouching(row.members);
            // Words by the mean gap.
            const std::vector<Node> members = SortByLeft(row.members);
            long long gaps = 0;
            for (size_t i = 1; i < members.size(); ++i) gaps += HorizontalGap(members[i - 1].box, members[i].box);
            const int meanGap = members.size() > 1 ? static_cast<int>(gaps / static_cast<long long>(members.size() - 1)) : 0;
            // In a row of short words ("2 NUT M8 8") the word gaps are most of
            // the gaps and lift the mean above them; a gap of half the row's
            // typical character height or more parts words in any case (the
            // widest gaps between letters of a word stay below it). Where the
            // letters of a row nearly touch, the mean falls below the gaps
            // around a narrow letter; a gap under 0.3 of that height never
            // parts a word.
            std::vector<int> heights;
            for (const Node& m : members) heights.push_back(Height(m.box));
            std::sort(heights.begin(), heights.end());
            const int typical = heights.empty() ? 0 : heights[heights.size() / 2];
            // In monospaced lettering a narrow mark (". , : ;") stands in the
            // middle of its cell, with a gap on either side above the gaps
            // between letters: where both its gaps are about equal and below
            // three quarters of the typical height it binds both neighbours
            // ("0.1", "1:50"); after a word's last letter the gap beyond it is
            // a blank and much wider ("C; 15%").
            std::vector<bool> bond(members.size(), false);  // member i with member i + 1
            for (size_t i = 1; i + 1 < members.size(); ++i) {
                const RECT& m = members[i].box;
                if (10 * (m.right - m.left + 1) >= 3 * typical) continue;
                const int gl = HorizontalGap(members[i - 1].box, m), gr = HorizontalGap(m, members[i + 1].box);
                const int wide = std::max(gl, gr), narrow = std::min(gl, gr);
                if (4 * wide < 3 * typical && 2 * wide <= 3 * narrow + 4) bond[i - 1] = bond[i] = true;
            }
            std::list<Word> words;
            for (size_t i = 0; i < members.size(); ++i) {
                const Node& m = members[i];
                if (i > 0 && bond[i - 1]) {
                    words.back().characters.push_back(m);
                    UnionInto(words.back().box, m.box);
                } else {
                    words.push_back(Word{m.box, m_nextId++, {m}});
                }
            }
            MergePasses(
                words,
                [meanGap, typical](const Word& f, const Word& p) {
                    int gap = 0;
                    if (f.box.right < p.box.left) gap = p.box.left - f.box.right;
                    else if (p.box.right < f.box.left) gap = f.box.left - p.box.right;
                    return (1.8 * meanGap > gap || 10 * gap < 3 * typical) && 2 * gap < typical;
                },
                [](Word& f, Word& p) {
                    f.characters.insert(f.characters.end(), p.characters.begin(), p.characters.end());
                    UnionInto(f.box, p.box);
                });
            // Words too low, and single characters unless they are kept. A
            // row that holds a word of text height keeps its low marks ("=",
            // "-", "\xB0" between blanks), unless one is as wide as a line.
            bool textRow = false;
            for (const Word& w : words) textRow = textRow || Height(w.box) >= m_minHeight;
            std::vector<Word> kept;
            for (Word& w : words) {
                const bool mark = textRow && w.box.right - w.box.left <= 2 * typical;
                if (Height(w.box) < m_minHeight && !mark) continue;
                if (m_keepSingle == 0 && w.characters.size() == 1) continue;
                kept.push_back(std::move(w));
            }
            if (!kept.empty()) result.push_back(RowNode{row.box, m_nextId++, std::move(kept)});
        }
        // Row nodes were appended in candidate-list order (newest first); the
        // page lists them in the order the candidates were created.
        std::reverse(result.begin(), result.end());
        return result;
    }

    glyphkit::CRaster* m_raster;
    int m_minHeight;
    int m_keepSingle;
    GLYPH_PROGRESS m_progress;
    void* m_user;
};

}  // namespace

CScanner::CScanner() = default;
CScanner::~CScanner() = default;

CFirstScanner::CFirstScanner(glyphkit::CRaster* raster) : m_pRaster(raster) {}
CFirstScanner::~CFirstScanner() = default;

CSegmentedPage* CFirstScanner::Scan(int maxHeight, int minHeight, int keepSingle, GLYPH_PROGRESS progress,
                                    void* user) {
    m_nKeepSingle = keepSingle;
    m_pProgress = progress;
    m_pUser = user;
    BaselineScan scan(m_pRaster.get(), minHeight, keepSingle, progress, user);

    std::vector<RECT> components;
    if (m_pRaster && !glyphkit::LabelComponents(*m_pRaster, components, progress, user)) return nullptr;
    // Components too tall to be text.
    components.erase(std::remove_if(components.begin(), components.end(),
                                    [maxHeight](const RECT& c) { return Height(c) > maxHeight; }),
                     components.end());
    if (!scan.Report(45)) return nullptr;
    std::vector<AreaNode> areas;
    if (!scan.GroupAreas(components, areas)) return nullptr;

    auto page = std::make_unique<CSegmentedPage>();
    for (AreaNode& a : areas) {
        auto area = std::make_unique<CTextArea>(a.box, a.id);
        for (RowNode& r : a.rows) {
            auto row = std::make_unique<CRow>(r.box, r.id);
            for (auto w = r.words.rbegin(); w != r.words.rend(); ++w) {
                auto word = std::make_unique<CWord>(w->box, w->id);
                for (const Node& c : SortByLeft(w->characters)) {
                    auto ch = std::make_unique<CCharacter>(c.box, c.id);
                    word->AddTailCharacter(ch.get());
                    ch.release();
                }
                row->AddHeadWord(word.get());
                word.release();
            }
            area->AddTailRow(row.get());
            row.release();
        }
        page->AddHeadTextArea(area.get());
        area.release();
    }
    return page.release();
}
