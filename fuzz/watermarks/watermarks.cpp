// "WaterMarks" settings: arbitrary bytes read as the watermark list; every
// entry written back reads again as the same list, and its text goes through
// the macros, the placement on a page and the drawing onto a small bitmap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "output/watermark.h"
#include "platform/gdi/dc.h"
#include "vector/enttext.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    CString xml(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CWaterMarks list;
    const int n = list.Read(xml);
    if (n != list.GetSize()) std::abort();
    CWaterMarks again;
    if (again.Read(list.Write()) != n) std::abort();
    for (int i = 0; i < n; ++i)
        if (again[i].m_strId != list[i].m_strId || again[i].m_strText != list[i].m_strText ||
            again[i].m_bInUse != list[i].m_bInUse)
            std::abort();
    for (int i = 0; i < n; ++i) ExpandWaterMarkMacros(list[i].m_strText);

    CQZVdb vdb;
    CWaterMarkLayout layout(&xml);
    if (!layout.m_bHasWaterMark) return 0;
    layout.MakeTextEntity(0, 0, 2970000, 2100000);
    if (!layout.m_pEntity) std::abort();
    CBitmap bmp;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    bmp.CreateBitmap(60, 40, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bmp);
    CTGraph graph;
    graph.SetDC(&dc);
    graph.FitWorldRect(0, 0, 60, 40, 0, 0, 2970000, 2100000, 1.0);
    layout.m_pEntity->RecalcRect(&graph);
    layout.DrawWaterMark(&graph);
    dc.SelectObject(old);
    return 0;
}
