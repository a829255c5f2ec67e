#include "output/watermark.h"

#include <locale.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cadexchange/tdwg.h"
#include "common/tguid.h"
#include "common/txml.h"
#include "platform/gdi/dc.h"
#include "raster/geometry.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

const char kDefaultWaterMarks[] =
    "<WaterMarks><WaterMark text=\"Internal use only\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" "
    "ll=\"122,781\"/></WaterMarks>";
const char kNewWaterMark[] =
    "<WaterMarks><WaterMark text=\"New Watermark\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" "
    "ll=\"122,781\"/></WaterMarks>";

namespace {

CHostSlot<IWaterMarkClock> g_clock;

// A corner in thousandths of the page; a text that does not read as two
// numbers leaves the corner at 0.
void ReadCorner(const CString& text, double corner[2]) {
    int x = 0, y = 0;
    if (std::sscanf(text, "%d,%d", &x, &y) == 2) {
        corner[0] = x / 1000.0;
        corner[1] = y / 1000.0;
    } else {
        corner[0] = corner[1] = 0;
    }
}

// Thousandths, rounded half up and saturated to the int range.
int Thousandths(double f) {
    const double v = std::trunc(f * 1000 + 0.5);
    if (!(v > -2147483648.0)) return INT_MIN;
    if (v > 2147483647.0) return INT_MAX;
    return static_cast<int>(v);
}

CString CornerText(const double corner[2]) {
    CString s;
    s.Format("%d,%d", Thousandths(corner[0]), Thousandths(corner[1]));
    return s;
}

// strftime in the user's LC_TIME locale, made for this call only.
CString FormatTime(const char* format, time_t when) {
    struct tm parts {};
    if (!localtime_r(&when, &parts)) return CString();
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!loc) loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    char buf[256];
    size_t n = loc ? strftime_l(buf, sizeof buf, format, &parts, loc) : strftime(buf, sizeof buf, format, &parts);
    if (loc) freelocale(loc);
    return CString(buf, static_cast<int>(n));
}

CString LoginName() {
    char buf[1024];
    if (getlogin_r(buf, sizeof buf) == 0 && buf[0]) return CString(buf);
    struct passwd pw {};
    struct passwd* found = nullptr;
    char pwbuf[4096];
    if (getpwuid_r(geteuid(), &pw, pwbuf, sizeof pwbuf, &found) == 0 && found && found->pw_name)
        return CString(found->pw_name);
    const char* env = std::getenv("USER");
    return CString(env ? env : "");
}

// The day offset of "#DATE(n)": a sign and digits, read in 64 bits and
// clamped to 100000 days either way; reading stops at the first non-digit.
long long ReadDayOffset(const CString& text, int from) {
    int i = from;
    bool negative = false;
    if (i < text.GetLength() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    constexpr long long kLimit = 100000;
    for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > kLimit) n = kLimit + 1;  // stays above the clamp, no overflow
    }
    n = std::min(n, kLimit);
    return negative ? -n : n;
}

// Replaces every "#TIME", "#DATE" and "#USER" of text; each search goes on
// behind the inserted text.
void ExpandTime(CString& text) {
    for (int at = text.Find("#TIME"); at >= 0; ) {
        const CString value = FormatTime("%X", GetWaterMarkClock().Now());
        text.Delete(at, 5);
        text.Insert(at, value);
        at = text.Find("#TIME", at + value.GetLength());
    }
}

void ExpandDate(CString& text) {
    for (int at = text.Find("#DATE"); at >= 0; ) {
        int remove = 5;
        long long days = 0;
        const int open = at + 5;
        if (open < text.GetLength() && text[open] == '(') {
            const int close = text.Find(')', open + 1);
            if (close > open) {
                days = ReadDayOffset(text, open + 1);
                if (days != 0) remove = close - at + 1;
            }
        }
        const time_t when = GetWaterMarkClock().Now() + static_cast<time_t>(days * 86400);
        const CString value = FormatTime("%x", when);
        text.Delete(at, remove);
        text.Insert(at, value);
        at = text.Find("#DATE", at + value.GetLength());
    }
}

void ExpandUser(CString& text) {
    for (int at = text.Find("#USER"); at >= 0; ) {
        const CString value = LoginName();
        text.Delete(at, 5);
        text.Insert(at, value);
        at = text.Find("#USER", at + value.GetLength());
    }
}

}  // namespace

time_t IWaterMarkClock::Now() { return time(nullptr); }
IWaterMarkClock& GetWaterMarkClock() { return g_clock.Get(); }
IWaterMarkClock* SetWaterMarkClock(IWaterMarkClock* clock) { return g_clock.Set(clock); }

CString ExpandWaterMarkMacros(const CString& text) {
    CString out = text;
    ExpandTime(out);
    ExpandDate(out);
    ExpandUser(out);
    return out;
}

// --- the list ----------------------------------------------------------------------------

int CWaterMarks::Read(const CString& xml) {
    if (xml.IsEmpty()) return 0;
    CTXml doc;
    if (!doc.SetDoc(xml)) return 0;
    doc.ResetMainPos();
    if (!doc.FindElem("WaterMarks")) return 0;
    doc.IntoElem();
    int count = 0;
    while (doc.FindElem("WaterMark")) {
        CWaterMark m;
        m.m_bInUse = doc.GetAttrib("inuse") == "1" ? 1 : 0;
        m.m_strId = doc.GetAttrib("id");
        if (m.m_strId.IsEmpty()) m.m_strId = CTGuid::Generate().ToString();
        m.m_strText = doc.GetAttrib("text");
        m.m_strFont = doc.GetAttrib("font");
        ReadCorner(doc.GetAttrib("ul"), m.m_ul);
        ReadCorner(doc.GetAttrib("ur"), m.m_ur);
        ReadCorner(doc.GetAttrib("ll"), m.m_ll);
        Add(m);
        ++count;
    }
    doc.OutOfElem();
    return count;
}

CString CWaterMarks::Write() const {
    CTXml doc;
    doc.AddElem("WaterMarks");
    doc.IntoElem();
    for (INT_PTR i = 0; i < GetSize(); ++i) {
        const CWaterMark& m = GetAt(i);
        doc.AddElem("WaterMark");
        // The in-use mark goes first and only when set, so that "Save" keeps it.
        if (m.m_bInUse) doc.SetAttrib("inuse", "1");
        doc.SetAttrib("id", m.m_strId);
        doc.SetAttrib("text", m.m_strText);
        doc.SetAttrib("font", m.m_strFont);
        doc.SetAttrib("ul", CornerText(m.m_ul));
        doc.SetAttrib("ur", CornerText(m.m_ur));
        doc.SetAttrib("ll", CornerText(m.m_ll));
    }
    doc.OutOfElem();
    return doc.GetDoc();
}

// --- placement and drawing -----------------------------------------------------------------

CWaterMarkLayout::CWaterMarkLayout(CString* pText) : m_pText(pText) {
    const CString copy = pText ? *pText : CString();
    m_list.Read(copy);
    m_bHasWaterMark = m_list.GetSize() > 0;
    m_nCurrent = m_bHasWaterMark ? 0 : -1;
    SuspendUndo();
}

CWaterMarkLayout::~CWaterMarkLayout() {
    delete m_pEntity;
    delete m_pOwnVdb;
    ResumeUndo();
}

namespace {

// x = left + trunc(width * fx + 0.5), y likewise, in 64 bits and saturated.
CPoint PagePoint(const CRect& r, const double f[2]) {
    auto one = [](LONG a, LONG b, double fr) {
        const double v = static_cast<double>(a) + std::trunc((static_cast<double>(b) - a) * fr + 0.5);
        return static_cast<LONG>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    return CPoint(one(r.left, r.right, f[0]), one(r.top, r.bottom, f[1]));
}

}  // namespace

void CWaterMarkLayout::MakeTextEntity(int left, int top, int right, int bottom) {
    CWaterMark* m = GetCurrent();
    if (!m) return;
    m_rcWorld.SetRect(left, top, right, bottom);
    const CPoint ul = PagePoint(m_rcWorld, m->m_ul);
    const CPoint ur = PagePoint(m_rcWorld, m->m_ur);
    const CPoint ll = PagePoint(m_rcWorld, m->m_ll);
    const CString text = ExpandWaterMarkMacros(m->m_strText);
    int lines = 1;
    for (int i = 0; i < text.GetLength(); ++i)
        if (text[i] == '\r') ++lines;
    const double points = GetDistance(ul, ll) / lines * 72 / 254000 / 1.345 + 0.5;
    const int height = static_cast<int>(std::clamp(std::trunc(points), 0.0, 100000.0));
    delete m_pEntity;
    m_pEntity = nullptr;
    // The entity needs a database to belong to; without a current one the
    // layout keeps a private one.
    if (!g_pActiveVdb && !m_pOwnVdb) m_pOwnVdb = new CQZVdb();
    m_pEntity = new CEntityText(ul.x, ul.y, text, m->m_strFont, height, 500, FALSE, static_cast<COLORREF>(-1), 0);
    m_pEntity->Rotate(ul.x, ul.y, GetAngle(ul, ur));
    m_pEntity->SetColor(RGB(230, 230, 230));
    m_pEntity->SetTransparent(TRUE);
    FitIntoRect();
}

void CWaterMarkLayout::FitIntoRect() {
    if (!m_pEntity) return;
    const CRect& rc = m_rcWorld;
    CRect b;
    m_pEntity->GetBoundRect(&b, 0);
    if (b.left >= rc.left && b.top >= rc.top && b.right <= rc.right && b.bottom <= rc.bottom) return;
    const long long bw = static_cast<long long>(b.right) - b.left, bh = static_cast<long long>(b.bottom) - b.top;
    const long long rw = static_cast<long long>(rc.right) - rc.left, rh = static_cast<long long>(rc.bottom) - rc.top;
    if (bw > rw || bh > rh) {
        const long long cx = (static_cast<long long>(rc.left) + rc.right) / 2;
        const long long cy = (static_cast<long long>(rc.top) + rc.bottom) / 2;
        const long long dx = cx - (static_cast<long long>(b.left) + b.right) / 2;
        const long long dy = cy - (static_cast<long long>(b.top) + b.bottom) / 2;
        m_pEntity->MoveBy(static_cast<int>(dx), static_cast<int>(dy));
        b.OffsetRect(static_cast<int>(dx), static_cast<int>(dy));
        CRect cover;
        if (!cover.IntersectRect(rc, b)) return;
        const CExtentsFit fit(cover.left, cover.top, cover.right, cover.bottom, b.left, b.top, b.right, b.bottom);
        if (!(fit.m_dScale > 0)) return;
        const double factor = 1.0 / fit.m_dScale;
        m_pEntity->Scale(static_cast<int>(cx), static_cast<int>(cy), factor, factor);
        return;
    }
    long long dx = 0, dy = 0;
    if (b.left < rc.left) dx += static_cast<long long>(rc.left) - b.left;
    if (b.top < rc.top) dy += static_cast<long long>(rc.top) - b.top;
    if (b.right + dx > rc.right) dx -= b.right + dx - rc.right;
    if (b.bottom + dy > rc.bottom) dy -= b.bottom + dy - rc.bottom;
    m_pEntity->MoveBy(static_cast<int>(dx), static_cast<int>(dy));
}

void CWaterMarkLayout::DrawWaterMark(CTGraph* pGraph) {
    if (!m_pEntity || !pGraph || !pGraph->GetDC()) return;
    CDC* target = pGraph->GetDC();
    std::unique_ptr<CEntityText> copy(static_cast<CEntityText*>(m_pEntity->Clone()));
    CRect b;
    copy->GetBoundRect(&b, 5);
    copy->MoveBy(-b.left, -b.top);
    const CPoint a = pGraph->WorldToDevice(b.left, b.top);
    const CPoint z = pGraph->WorldToDevice(b.right, b.bottom);
    CRect dev(std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y));
    if (dev.IsRectEmpty()) return;
    // A printer's page is large: the memory picture is the device rectangle
    // fitted into 800 x 600 pixels there, at the device rectangle's aspect.
    CSize px(dev.Width(), dev.Height());
    if (target->IsPrinting()) {
        const double s = std::min(800.0 / dev.Width(), 600.0 / dev.Height());
        px.cx = std::max(1, static_cast<int>(dev.Width() * s));
        px.cy = std::max(1, static_cast<int>(dev.Height() * s));
    }
    CDC mem;
    if (!mem.CreateCompatibleDC(target)) return;
    CBitmap bmp;
    if (!bmp.CreateCompatibleBitmap(target, px.cx, px.cy)) return;
    CBitmap* old = mem.SelectObject(&bmp);
    mem.FillSolidRect(0, 0, px.cx, px.cy, RGB(255, 255, 255));
    CTGraph g;
    g.SetDC(&mem);
    g.m_bMetafile = pGraph->m_bMetafile;
    g.FitWorldRect(0, 0, px.cx, px.cy, 0, 0, b.Width(), b.Height(), 1.0);
    copy->Draw(&g);
    copy.reset();
    target->StretchBlt(dev.left, dev.top, dev.Width(), dev.Height(), &mem, 0, 0, px.cx, px.cy, SRCAND);
    mem.SelectObject(old);
}

BOOL DrawPageWaterMark(const CString& xml, CTGraph* pGraph, const CRect& world) {
    CString text = xml;
    CWaterMarkLayout layout(&text);
    if (!layout.m_bHasWaterMark || !pGraph) return FALSE;
    layout.MakeTextEntity(world.left, world.top, world.right, world.bottom);
    if (!layout.m_pEntity) return FALSE;
    layout.m_pEntity->RecalcRect(pGraph);
    layout.DrawWaterMark(pGraph);
    return TRUE;
}
