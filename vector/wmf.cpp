// The metafile holder of plot and metafile documents.
#include "vector/wmf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/gdi/dc.h"
#include "gdiplus.h"
#include "raster/geometry.h"
#include "vector/tgraph.h"
#include "raster/traster.h"
#include "winapi.h"

// Loads enhanced metafiles into memory, switches between page files and draws the current page
// through GDI+. Load accepts a metafile only after checking its header, because resolution, size
// and drawing all rely on it. SetPage reads a page into a temporary holder and then takes its
// metafile over, so a failed read leaves the current page intact. Adding page files does not raise
// the page count; SetPageCount must also be called before SetPage can reach them.
IMPLEMENT_SERIAL(CWmf, CObject, 1)

namespace {

constexpr double kPi = 3.14159265358979323846;

int DpiOf(const ENHMETAHEADER& h) {
    if (h.szlMillimeters.cx <= 0) return 0;
    // Adding 0.5 before truncation rounds to the nearest whole number: 1920 pixels over 508 mm
    // gives 96.
    return MvTrunc(double(h.szlDevice.cx) / double(h.szlMillimeters.cx) * 25.4 + 0.5);
}

// Whether two paths name the same file (both must exist).
bool SameFile(const CString& a, const CString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return false;
    if (a == b) return true;
    struct stat sa {}, sb {};
    // Device and inode numbers also match one file reached through a link or a differently spelled
    // path.
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

CWmf::CWmf() = default;

// The path is kept even when loading fails, so that file stays protected from deletion.
CWmf::CWmf(const CString& path, bool) : m_strPath(path) { Load(path); }

CWmf::~CWmf() {
    if (m_hEmf) ::DeleteEnhMetaFile(m_hEmf);
    m_hEmf = nullptr;
    for (const PageFile& p : m_pages) {
        // Ownership was settled when the page was added, but what a path refers to can change, so
        // it is checked again before deletion.
        if (!p.owned || SameFile(p.path, m_strPath)) continue;
        ::unlink(p.path);  // failures are ignored
    }
}

bool CWmf::Load(const CString& path) {
    HENHMETAFILE file = ::GetEnhMetaFile(path);
    if (!file) return false;
    HENHMETAFILE copy = ::CopyEnhMetaFile(file, nullptr);
    ::DeleteEnhMetaFile(file);
    if (!copy) return false;
    ENHMETAHEADER h{};
    const UINT got = ::GetEnhMetaFileHeader(copy, sizeof h, &h);
    // Empty bounds, or a reference device without a size in pixels or
    // millimetres (its resolution would divide by zero), is no usable page.
    const bool ok = got >= 88 && h.rclBounds.right > h.rclBounds.left && h.rclBounds.bottom > h.rclBounds.top &&
                    h.szlDevice.cx > 0 && h.szlDevice.cy > 0 && h.szlMillimeters.cx > 0 &&
                    h.szlMillimeters.cy > 0 && DpiOf(h) > 0;
    if (!ok) {
        ::DeleteEnhMetaFile(copy);
        return false;
    }
    // Members are set only after every check has passed, so a failed load leaves the holder
    // without a metafile.
    m_hEmf = copy;
    m_header = h;
    return true;
}

int CWmf::GetDpi() const { return m_hEmf ? DpiOf(m_header) : 0; }

double CWmf::GetUnitsPerPixel() const {
    const int dpi = GetDpi();
    // At 254 dpi a pixel is 1000 world units.
    return dpi > 0 ? 254000.0 / dpi : 0.0;
}

CSize CWmf::GetDeviceSize(BOOL rotated) const {
    CSize s(m_header.szlDevice.cx, m_header.szlDevice.cy);
    if (rotated && (m_nQuarterTurns == 1 || m_nQuarterTurns == 3)) std::swap(s.cx, s.cy);
    return s;
}

BOOL CWmf::SetRotation(double a) {
    // The angle is not reduced to one full turn first, so 5*pi/2 gives 0 quarter turns, not 1.
    if (std::fabs(a - kPi / 2) < 0.01)
        m_nQuarterTurns = 1;
    else if (std::fabs(a - kPi) < 0.01)
        m_nQuarterTurns = 2;
    else if (std::fabs(a - 3 * kPi / 2) < 0.01)
        m_nQuarterTurns = 3;
    else
        m_nQuarterTurns = 0;
    return TRUE;
}

BOOL CWmf::SetPage(int n) {
    if (n < 0 || n >= m_nPageCount) return FALSE;
    if (m_nPageCount == 1) return TRUE;
    // A page count beyond the list is refused rather than read past it.
    if (n >= static_cast<int>(m_pages.size())) return FALSE;
    CWmf page(m_pages[size_t(n)].path, false);
    if (!page.HasMetafile()) return FALSE;
    m_nCurPage = n;
    TakeMetafile(&page);
    return TRUE;
}

void CWmf::TakeMetafile(CWmf* other) {
    if (!other || other == this) return;
    if (m_hEmf) ::DeleteEnhMetaFile(m_hEmf);
    m_hEmf = other->m_hEmf;
    // Clearing the other handle leaves one owner; otherwise both destructors would delete the same
    // metafile.
    other->m_hEmf = nullptr;
    m_header = other->m_header;
}

void CWmf::AddPageFile(const CString& path, BOOL bDelete) {
    m_pages.push_back({path, bDelete && !SameFile(path, m_strPath)});
}

BOOL CWmf::AddPageData(const BYTE* data, size_t size) {
    if (!data || size > 0xFFFFFFFFu || !IsValidEnhMetaFile(data, size)) return FALSE;
    char folder[MAX_PATH] = {};
    const DWORD n = ::GetTempPath(MAX_PATH, folder);
    // A result of MAX_PATH or more means the buffer was too small and holds no usable folder.
    if (n == 0 || n >= MAX_PATH) return FALSE;
    std::string path;
    const int fd = MorvalenCreateTempFile(folder, "MV", ".emf", &path);
    if (fd < 0) return FALSE;
    size_t done = 0;
    // One write may store only part of the data, so the loop continues from the bytes done and
    // retries after a signal.
    while (done < size) {
        const ssize_t w = ::write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    const bool ok = done == size && ::close(fd) == 0;
    if (!ok) {
        // After a complete write the close has already been tried above; only a short write still
        // has the descriptor open.
        if (done != size) ::close(fd);
        ::unlink(path.c_str());
        return FALSE;
    }
    m_pages.push_back({CString(path.c_str()), true});
    return TRUE;
}

CString CWmf::GetPageFile(int n) const {
    if (n < 0 || n >= static_cast<int>(m_pages.size())) return CString();
    return m_pages[size_t(n)].path;
}

void CWmf::DrawInto(HDC dc, int left, int top, int right, int bottom, int turns) {
    Gdiplus::Graphics g(dc);
    ::SetMapMode(dc, MM_TEXT);
    g.SetPageUnit(Gdiplus::UnitPixel);
    if (turns > 0 && turns < 4) {
        // The half turn is drawn at 180.04 degrees, as the drawings were always shown.
        static const Gdiplus::REAL kDegrees[4] = {0.0f, 90.0f, 180.04f, 270.0f};
        static const double kRadians[4] = {0, kPi / 2, kPi, 3 * kPi / 2};
        g.RotateTransform(kDegrees[turns], Gdiplus::MatrixOrderPrepend);
        // The corner the rotation brings to the top left goes to (left, top).
        const CPoint p = turns == 1 ? CPoint(left, bottom) : turns == 2 ? CPoint(right, bottom) : CPoint(right, top);
        const CPoint origin(0, 0);
        const CPoint q = GetPolarPoint(origin, GetAngle(origin, p) + kRadians[turns], GetDistance(origin, p));
        // Appended, so the shift applies after the rotation, in unrotated coordinates.
        g.TranslateTransform(Gdiplus::REAL(left - q.x), Gdiplus::REAL(top - q.y), Gdiplus::MatrixOrderAppend);
    }
    // FALSE keeps the handle with the holder when the GDI+ object is destroyed.
    Gdiplus::Metafile picture(m_hEmf, FALSE);
    g.DrawImage(&picture, Gdiplus::RectF(Gdiplus::REAL(left), Gdiplus::REAL(top), Gdiplus::REAL(right - left),
                                         Gdiplus::REAL(bottom - top)));
}

void CWmf::Draw(CTGraph* graph, int x1, int y1, int x2, int y2) {
    if (!graph || !graph->m_pDC || !m_hEmf || !graph->m_pRaster || graph->m_pRaster->GetDpi() <= 0) return;
    const CPoint d1 = graph->WorldToDevice(x1, y1), d2 = graph->WorldToDevice(x2, y2);
    const CPoint p1 = graph->WorldToPixel(x1, y1, FALSE), p2 = graph->WorldToPixel(x2, y2, FALSE);
    if (d1.x == d2.x || d1.y == d2.y || p1.x == p2.x || p1.y == p2.y) return;
    const CSize size = GetDeviceSize(FALSE);
    // The target comes from the metafile's own pixel size; the world rectangle only decides
    // whether anything is drawn. The size is unrotated because DrawInto applies the turns.
    const CPoint tl = graph->PixelToDevice(0, 0), br = graph->PixelToDevice(size.cx, size.cy);
    DrawInto(graph->m_pDC->GetSafeHdc(), tl.x, tl.y, br.x, br.y, m_nQuarterTurns);
}

void CWmf::DrawGdiPlus(CDC* dc, int left, int top, int right, int bottom) {
    if (!dc || !dc->GetSafeHdc() || !m_hEmf) return;
    DrawInto(dc->GetSafeHdc(), left, top, right, bottom, 0);
}
