// Density row segmentation: rows from stretches of text-like ink density,
// characters and words from each row's column profile.
#include <algorithm>

#include "glyphkit/scan/density.h"
#include "glyphkit/scan/labelling.h"
#include "glyphkit/scan/scanner.h"
#include "glyphkit/scan/workraster.h"

namespace {

// Window sizes come from the heights; keep them within memory.
constexpr int kMaxWindow = 1 << 20;

// The lower limit of 1 keeps a zero or negative height from giving an empty window.
int Clamp(int v) { return std::clamp(v, 1, kMaxWindow); }

bool IsInk(const BYTE* row, int x) { return !(row[x >> 3] & (0x80 >> (x & 7))); }

}  // namespace

// --- CRowExtractor -----------------------------------------------------------------

CRowExtractor::CRowExtractor(const glyphkit::CRaster& image, int maxHeight, int minHeight)
    : m_pRaster(std::make_unique<glyphkit::CRaster>(image, RECT{0, 0, image.Width(), image.Height()})),
      m_nMaxHeight(Clamp(maxHeight)),
      m_nMinHeight(Clamp(minHeight)),
      m_pTextArea(std::make_unique<CTextArea>(RECT{0, 0, 0, 0}, 0)) {
    // The order matters: long vertical lines go first so that their ink does not count as text
    // density, and the labelling then sees the density marks that replaced the ink. All this
    // happens in the extractor's own copy, so the caller's raster keeps its pixels.
    RemoveLongRuns();
    MarkTextDensity();
    std::vector<RECT> components;
    glyphkit::LabelComponents(*m_pRaster, components, nullptr, nullptr);
    int id = 1;
    for (const RECT& c : components) {
        const int h = c.bottom - c.top;
        // Both limits are exclusive: with 10 and 60, heights 11 to 59 become rows.
        if (h <= m_nMinHeight || h >= m_nMaxHeight) continue;
        auto row = std::make_unique<CRow>(c, id++);
        m_pTextArea->AddTailRow(row.get());
        row.release();
    }
    m_nNextId = id;
}

CRowExtractor::~CRowExtractor() = default;

void CRowExtractor::RemoveLongRuns() {
    // Vertical ink runs of at least maxHeight pixels that end on background
    // at both ends become background; a run that reaches the bottom edge of
    // the image stays.
    const int W = m_pRaster->Width(), H = m_pRaster->Height();
    if (W <= 0 || H <= 0) return;
    ImgPage& page = *m_pRaster->GetPage();
    struct Span {
        int x, first, last;
    };
    std::vector<Span> spans;
    std::vector<int> start(size_t(W), -1);
    for (int y = 0; y < H; ++y) {
        const BYTE* row = page.RowPtr(y);
        for (int x = 0; x < W; ++x) {
            if (IsInk(row, x)) {
                if (start[size_t(x)] < 0) start[size_t(x)] = y;
            } else if (start[size_t(x)] >= 0) {
                // Row y is the first background row below the run, so the length is y - start.
                // With a maxHeight of 50, a run over rows 10 to 59 closes at y = 60 with length 50
                // and is erased.
                if (y - start[size_t(x)] >= m_nMaxHeight) spans.push_back({x, start[size_t(x)], y - 1});
                start[size_t(x)] = -1;
            }
        }
    }
    for (const Span& s : spans)
        for (int y = s.first; y <= s.last; ++y) page.RowPtr(y)[s.x >> 3] |= BYTE(0x80 >> (s.x & 7));
}

// Replaces each row with marks where the ink share around a pixel looks like text, tried with a
// wide window from maxHeight and a narrow one from minHeight; either can set the mark. A row's
// result depends on that row alone and is built in buffer B from the copy in buffer A, so writing
// it back at once disturbs no later row.
void CRowExtractor::MarkTextDensity() {
    const int W = m_pRaster->Width(), H = m_pRaster->Height();
    const int maxH = m_nMaxHeight, minH = m_nMinHeight;
    for (int y = 0; y < H; ++y) {
        const BYTE* in = m_pRaster->ReadRow(y);
        BYTE* out = m_pRaster->ClearWorkRow();
        CRowDensity a1(2 * maxH), b1(maxH), c1(maxH), a2(2 * minH), b2(minH), c2(minH);
        auto mark = [out, W](int x) {
            if (x >= 0 && x < W) out[x >> 3] &= BYTE(~(0x80 >> (x & 7)));
        };
        for (int j = 0; j < W; ++j) {
            const int d = IsInk(in, j) ? 1 : 0;
            const double f1 = a1.PushMean(d);
            const int e1 = c1.PushSum(b1.PushOut(d));
            // A share between 0.2 and 0.6 leaves out sparse specks and solid areas, and both
            // chained sums must hold ink. The mark goes maxH columns back, to the middle of the 2
            // * maxH window ending at j; near the left edge that is negative and mark ignores it.
            if (f1 > 0.2 && f1 < 0.6 && e1 > 0 && b1.GetSum() > 0) mark(j - maxH);
            const double f2 = a2.PushMean(d);
            const int e2 = c2.PushSum(b2.PushOut(d));
            if (f2 > 0.2 && f2 < 0.6 && e2 > 0 && b2.GetSum() > 0) mark(j - minH);
        }
        m_pRaster->WriteWorkRow(y);
    }
}

// --- CWordExtractor ------------------------------------------------------------------

CWordExtractor::CWordExtractor(const glyphkit::CRaster& rowImage, int* nextId)
    : m_pRaster(std::make_unique<glyphkit::CRaster>(rowImage, RECT{0, 0, rowImage.Width(), rowImage.Height()})),
      m_pNextId(nextId) {
    const RECT box{0, 0, m_pRaster->Width(), m_pRaster->Height()};
    // Temporary holder for the characters of the whole row image; SplitWords copies them into the
    // real words, so it can be dropped at the end.
    m_pWord = std::make_unique<CWord>(box, (*m_pNextId)++);
    SplitCharacters();
    m_pRow = std::make_unique<CRow>(box, (*m_pNextId)++);
    if (!m_pWord->IsEmptyCharacter()) SplitWords();
    m_pWord.reset();
}

CWordExtractor::~CWordExtractor() = default;

void CWordExtractor::SplitCharacters() {
    const int w = m_pRaster->Width(), h = m_pRaster->Height();
    if (w <= 0 || h <= 0) return;
    std::vector<int> count(size_t(w), 0), first(size_t(w), -1), last(size_t(w), -1);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = m_pRaster->ReadRow(y);
        for (int x = 0; x < w; ++x)
            if (IsInk(row, x)) {
                if (count[size_t(x)]++ == 0) first[size_t(x)] = y;
                last[size_t(x)] = y;
            }
    }
    std::vector<int> sorted(count);
    std::sort(sorted.begin(), sorted.end());
    // Half the ink count found a third of the way up the sorted columns. With sorted counts 0, 0,
    // 1, 6, 8, 8, 9, 9, 9 the index is 3 and the limit 6 / 2 = 3, so columns with 1 or 2 ink
    // pixels also separate characters.
    m_nGap = sorted[size_t(w / 3)] / 2;
    // The test for 0 is needed when the limit itself is 0, as no count is below it.
    auto isGap = [&](int x) { return count[size_t(x)] == 0 || count[size_t(x)] < m_nGap; };
    for (int x = 0; x < w;) {
        while (x < w && isGap(x)) ++x;
        if (x >= w) break;
        const int start = x;
        int top = h, bottom = -1;
        for (; x < w && !isGap(x); ++x) {
            top = std::min(top, first[size_t(x)]);
            bottom = std::max(bottom, last[size_t(x)]);
        }
        auto ch = std::make_unique<CCharacter>(RECT{start, top, x - 1, bottom}, (*m_pNextId)++);
        m_pWord->AddTailCharacter(ch.get());
        ch.release();
    }
}

void CWordExtractor::SplitWords() {
    std::vector<CCharacter*> chars;
    for (POSITION p = m_pWord->GetHeadPositionCharacter(); p;) chars.push_back(m_pWord->GetNextCharacter(p));
    long long gaps = 0;
    for (size_t i = 1; i < chars.size(); ++i) gaps += glyphkit::HorizontalGap(chars[i - 1]->m_rcBox, chars[i]->m_rcBox);
    const int mean = chars.size() > 1 ? static_cast<int>(gaps / static_cast<long long>(chars.size() - 1)) : 0;

    CRow newRow(m_pWord->m_rcBox, (*m_pNextId)++);
    auto word = std::make_unique<CWord>(m_pWord->m_rcBox, (*m_pNextId)++);
    CWord* current = word.get();
    newRow.AddTailWord(word.release());
    for (size_t i = 0; i < chars.size(); ++i) {
        auto copy = std::make_unique<CCharacter>(chars[i]->m_rcBox, (*m_pNextId)++);
        current->AddTailCharacter(copy.get());
        copy.release();
        // Gaps of 4, 4 and 13 have the mean 21 / 3 = 7, so the limit is 12.6 and only the third
        // gap starts a new word. A mean of 0 lets any gap above 0 split.
        if (i + 1 < chars.size() && glyphkit::HorizontalGap(chars[i]->m_rcBox, chars[i + 1]->m_rcBox) > 1.8 * mean) {
            auto next = std::make_unique<CWord>(m_pWord->m_rcBox, (*m_pNextId)++);
            current = next.get();
            newRow.AddTailWord(next.release());
        }
    }
    *m_pRow += newRow;
}

// --- CThirdScanner ---------------------------------------------------------------------

CThirdScanner::CThirdScanner(glyphkit::CRaster* raster) : m_pRaster(raster) {}
CThirdScanner::~CThirdScanner() = default;

CSegmentedPage* CThirdScanner::Scan(int maxHeight, int minHeight, int, GLYPH_PROGRESS progress, void* user) {
    m_pProgress = progress;
    m_pUser = user;
    auto page = std::make_unique<CSegmentedPage>();
    if (!m_pRaster || !m_pRaster->IsLoaded()) return page.release();

    CRowExtractor rows(*m_pRaster, maxHeight, minHeight);
    std::unique_ptr<CTextArea> area(rows.TakeTextArea());
    int nextId = rows.GetNextId();
    for (POSITION p = area->GetHeadPositionRow(); p;) {
        CRow* r = area->GetNextRow(p);
        const RECT& box = r->m_rcBox;
        // Row boxes include their last column and row, while the copy takes exclusive ends, hence
        // the + 1.
        const glyphkit::CRaster image(*m_pRaster, RECT{box.left, box.top, box.right + 1, box.bottom + 1});
        // The shared counter runs on from the row ids, so numbering does not restart with each
        // row.
        CWordExtractor words(image, &nextId);
        std::unique_ptr<CRow> found(words.TakeRow());
        // The words were found in coordinates of the cut-out, so they must move to the page before
        // they are merged into the row.
        found->AddOffset(CPoint(box.left, box.top));
        *r += *found;
    }
    page->AddTailTextArea(area.get());
    area.release();
    return page.release();
}
