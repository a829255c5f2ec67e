// Test doubles for the shape kinds: an exporter and a graph that record what
// an entity sends them, a memory bitmap to draw into, archive round trips,
// and a fixture with a database of 1000 world units per pixel.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "afxarch.h"
#include "afxfile.h"
#include "platform/gdi/dc.h"
#include "vector/entline.h"
#include "vector/tgraph.h"
#include "vector/vecexport.h"
#include "tests/vector/vectortest.h"

// Records every drawing call as one line of text, e.g. "Line 0 0 10 0 c=255 l=1".
class CRecordingExport : public CVecExport {
public:
    BOOL Line(int x1, int y1, int x2, int y2, COLORREF color, int layer) override {
        return Add("Line " + Pts({x1, y1, x2, y2}) + Style(color, layer));
    }
    BOOL Arc(int sx, int sy, int ex, int ey, int cx, int cy, int dir, COLORREF color, int layer) override {
        return Add("Arc " + Pts({sx, sy, ex, ey, cx, cy, dir}) + Style(color, layer));
    }
    BOOL Circle(int cx, int cy, int r, int fill, COLORREF color, int layer) override {
        return Add("Circle " + Pts({cx, cy, r, fill}) + Style(color, layer));
    }
    BOOL Bezier(const POINT* p, COLORREF color, int layer) override {
        bezier.push_back({p[0], p[1], p[2], p[3]});
        return Add("Bezier " + Pts({p[0].x, p[0].y, p[3].x, p[3].y}) + Style(color, layer));
    }
    BOOL BeginPolyline(BOOL closed, int fill, const int*, COLORREF color, int layer) override {
        return Add("Begin " + Pts({closed, fill}) + Style(color, layer));
    }
    BOOL EndPolyline() override { return Add("End"); }
    BOOL Ellipse(int l, int t, int r, int b, int fill, COLORREF color, int layer) override {
        return Add("Ellipse " + Pts({l, t, r, b, fill}) + Style(color, layer));
    }

    std::vector<std::string> calls;
    std::vector<std::vector<POINT>> bezier;
    int failAt = -1;  // the call with this index returns FALSE

private:
    static std::string Pts(std::initializer_list<int> v) {
        std::string s;
        for (int i : v) s += (s.empty() ? "" : " ") + std::to_string(i);
        return s;
    }
    static std::string Style(COLORREF c, int layer) {
        return " c=" + std::to_string(c) + " l=" + std::to_string(layer);
    }
    BOOL Add(std::string s) {
        calls.push_back(std::move(s));
        return static_cast<int>(calls.size()) - 1 == failAt ? FALSE : TRUE;
    }
};

// Records moves, lines (world points) and arcs instead of drawing them; with
// a bitmap attached, whatever goes to the device context itself (polygons,
// ellipses, texts) is painted there.
class CRecordingGraph : public CTGraph {
public:
    CRecordingGraph() {
        m_nScaleX = m_nScaleY = 1000;
        m_dScaleX = m_dScaleY = 1000;
    }
    using CTGraph::WLineTo;
    using CTGraph::WMoveTo;
    void WMoveTo(int x, int y) override { strokes.push_back({CPoint(x, y)}); }
    void WLineTo(int x, int y) override {
        if (strokes.empty()) strokes.emplace_back();
        strokes.back().push_back(CPoint(x, y));
    }
    void WArc(int l, int t, int r, int b, int x1, int y1, int x2, int y2, int dir) override {
        arcs.push_back({CRect(l, t, r, b), CPoint(x1, y1), CPoint(x2, y2), dir});
    }
    struct ArcCall {
        CRect box;
        CPoint from, to;
        int dir;
    };
    std::vector<std::vector<CPoint>> strokes;
    std::vector<ArcCall> arcs;
};

// A white 24-bit memory bitmap with a graph of 1000 world units per pixel
// whose world origin lies at device (ox, oy). The graph draws for real.
struct CBitmapCanvas {
    CBitmapCanvas(int w, int h, int ox, int oy) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(w, h, 1, 24, nullptr);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
        graph.SetDC(&dc);
        graph.m_nScaleX = graph.m_nScaleY = 1000;
        graph.m_dScaleX = graph.m_dScaleY = 1000;
        graph.m_nOffsetX = ox;
        graph.m_nOffsetY = oy;
    }
    ~CBitmapCanvas() {
        if (old) dc.SelectObject(old);
    }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    CTGraph graph;
};

// Stores the entity with WriteObject and reads it back as a new object.
inline std::unique_ptr<CObject> ArchiveRoundTrip(CObject* o) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        ar.WriteObject(o);
    }
    f.SeekToBegin();
    CEntityLoadScope scope;
    CArchive ar(&f, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(nullptr));
}

// An archive of raw items, loaded back into a fresh entity at a schema.
template <class E, class Writer>
void LoadRaw(E& e, int schema, Writer write) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        write(ar);
    }
    f.SeekToBegin();
    g_nSchemaVersion = schema;
    struct Restore {
        ~Restore() { g_nSchemaVersion = kCurrentSchemaVersion; }
    } restore;
    CArchive ar(&f, CArchive::load);
    e.Serialize(ar);
}

class ShapeFixture : public VectorFixture {
protected:
    void SetUp() override {
        VectorFixture::SetUp();
        RegisterCurveKinds();
        vdb->m_nUnitsPerPixel = 1000;
    }
};
