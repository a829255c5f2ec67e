// The readers of foreign drawings (raster images, metafiles, DWG/DXF/DWF,
// HP-GL plot files) and what the CAD pages need: the document's DWG host with
// its questions to the user, the creeping progress read-out of CAD loading
// and the one-time drawing-scale set-up of a CAD page.
#pragma once

#include "afxwin.h"
#include "cadexchange/tdwg.h"

class CQentXPDoc;
class CMyProg;

// Program-wide AutoCrop rectangle: fractions of the raster size in the order
// left, right, top, bottom; all 0 (no crop) until the AutoCrop command sets it.
extern double g_adAutoCrop[4];

// Shows the percentage in the main frame's progress read-out.
void ReportLoadProgress(int percent);

// One step of the CAD loading read-out: when more than 100 ms passed since
// tick, the shown percentage creeps 5 % of the way to 98 and the tick is
// renewed; TRUE when it changed.
BOOL CreepProgress(DWORD now, DWORD& tick, double& percent);
// The percentage the read-out shows for the value (+ 0.5, truncated).
int ShownPercent(double percent);

// The render-progress object of a CAD host: while the host renders it moves
// the read-out its CMyProg shows; mouse input never stops a load.
class CMoveTheProgress : public CDDRenderCallBack {
public:
    CMoveTheProgress(DWORD* tick, double* percent) : m_pTick(tick), m_pPercent(percent) {}
    void CheckAbort() override;

private:
    DWORD* m_pTick;
    double* m_pPercent;
};

// The progress object of CAD loading; the read-out creeps towards 98
// whatever percentage the host reports.
class CMyProg : public CDDProgress {
public:
    CMyProg();
    ~CMyProg() override;
    void SetPercent(int percent) override;

    CTDwg* m_pDwg = nullptr;   // the host it serves, not owned
    CObject* m_pDgn = nullptr;
    DWORD m_nTick = 0;
    double m_dPercent = 1.0;
};

// The document's DWG, DXF and DWF host: it asks the user for missing fonts
// and references when the settings allow it.
class CMyDwg : public CTDwg {
public:
    CMyDwg(const CString& path, const CString& shxFolder, CMyProg* progress, const CString& section,
           BOOL onlyPlotLayers);
    CString AskForFontFile(const CString& name) override;
    CString AskForXrefFile(const CString& path, CString& substitute) override;
};

// What PreparePageScale needs of a CAD host for the current layout or model.
class ICadPageHost {
public:
    virtual ~ICadPageHost() = default;
    virtual bool IsDwg() const = 0;
    // Extents in drawing units: minimum and maximum corners.
    virtual void GetExtents(double& minX, double& minY, double& maxX, double& maxY) = 0;
    // The document rectangle in world units.
    virtual CRect GetRect() = 0;
    virtual void FitToSize(double width, double height) = 0;
    virtual double GetUnitsFactor() = 0;
    virtual void SetUnit(int unit) = 0;
};

// The first standard scale number at or above x (1, 5, 10, 25, 50, 75, 100,
// 150, ... 1000), above 1000 the next multiple of 500 by rounding.
double StandardScaleNumber(double x);
// Fits the current page of the document to the host (see PreparePageScale).
BYTE* PreparePageScaleWith(CQentXPDoc* doc, ICadPageHost& host);
