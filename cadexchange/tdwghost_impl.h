// The drawing host as the vector database sees it (IDwgHost), and as the
// pen-table factory finds its owner: both forward to the CTDwg.
#pragma once

#include "cadexchange/tdwg.h"

class CTDwg::VdbHost : public IDwgHost, public IPenTableOwner {
public:
    explicit VdbHost(CTDwg& dwg) : m_dwg(dwg) {}
    DwgExtents GetLayoutExtents(int layout) override {
        C3DRect r = m_dwg.GetLayoutExtents(layout);
        return {{r.p1.x, r.p1.y, r.p1.z}, {r.p2.x, r.p2.y, r.p2.z}};
    }
    int GetLayoutIndex(const CString& name) override { return m_dwg.GetLayoutIndex(name); }
    double& LayoutScale(int layout) override { return m_dwg.LayoutScale(layout); }
    int& LayoutUnit(int layout) override { return m_dwg.LayoutUnit(layout); }
    CRect GetLayoutRect(int layout) override { return m_dwg.GetLayoutRect(layout); }
    DwgPoint DocToDwg(double x, double y) override {
        C3DPoint p = m_dwg.DocToDwg(x, y);
        return {p.x, p.y, p.z};
    }
    CPoint DwgToDoc(const DwgPoint& p) override { return m_dwg.DwgToDoc(p.x, p.y); }
    void SetLayoutOffset(int x, int y, int layout) override { m_dwg.SetLayoutOffset(x, y, layout); }
    void FitToSize(int width, int layout) override { m_dwg.FitToSize(width, 0); }
    // The AutoCAD writer's form on this drawing (the drawing stays the host's).
    CVecExport* CreateAutoCADExporter() override;

    BOOL LoadPlotStyleTable(const CString& path) override { return m_dwg.LoadPlotStyleTable(path); }
    void ReleasePlotStyleTable() override { m_dwg.ReleasePlotStyleTable(); }
    BOOL HasPlotStyleTable() const override { return m_dwg.HasPlotStyleTable(); }
    double GetPenLineWeight(int pen) const override { return m_dwg.GetPenLineWeight(pen); }

private:
    CTDwg& m_dwg;
};
