// The readers of the foreign-file chain that use the CAD exchange: the
// document's DWG, DXF and DWF host and its DGN host with their questions to
// the user and their progress objects, and HP-GL plot files turned into
// metafile pages; PDF files through the PDF reader.
// InstallForeignReaders registers them with the document.
#pragma once

#include "afxwin.h"
#include "cadexchange/ctdgn.h"
#include "cadexchange/tdwg.h"
#include "document/foreignchain.h"

class CMyProg;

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

    CTDwg* m_pDwg = nullptr;  // the host it serves, not owned
    CTDgn* m_pDgn = nullptr;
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

// The document's DGN host: it asks the user for missing resource files and
// references when the settings allow it.
class CMyDgn : public CTDgn {
public:
    CMyDgn(const CString& path, const CString& resourceFolder, CMyProg* progress, const CString& section);
    ~CMyDgn() override;
    CString AskForFontFile(const CString& name) override;
    CString AskForXrefFile(const CString& name, CString& substitute) override;

private:
    friend class CMyProg;  // a progress object the base drops early says so here
    CMyProg* m_pProg;  // owned by the base
};

// The readers themselves.
class CForeignCadReaders : public IForeignReaders {
public:
    BOOL OpenCadDrawing(CQentXPDoc* doc, const CString& path, CString& reason) override;
    BOOL OpenDesignFile(CQentXPDoc* doc, const CString& path, CString& reason) override;
    BOOL OpenPlotFile(CQentXPDoc* doc, const CString& path, CString& reason) override;
    ICadPageHost* GetCadPage(CQentXPDoc* doc) override;
    CSize GetCadDrawingSize(CQentXPDoc* doc) override;
    BOOL SelectCadLayout(CQentXPDoc* doc, int index) override;
    CString GetCadVersionText(CQentXPDoc* doc) override;
    CString GetCadFileName(CQentXPDoc* doc) override;
    BOOL IsCadBackgroundBlack(const CQentXPDoc* doc) override;
    BOOL OpenCadPart(CQentXPDoc* doc, int kind, const CString& path) override;
    CString GetCadPartFile(CQentXPDoc* doc) override;
    // PDF documents (foreignpdf.cpp).
    BOOL OpenPdfFile(CQentXPDoc* doc, const CString& path, CString& reason, BOOL& final) override;
    BOOL SelectPdfPage(CQentXPDoc* doc, int index) override;
    CSize GetPdfDrawingSize(CQentXPDoc* doc) override;
    BOOL OpenPdfPart(CQentXPDoc* doc, const CString& path) override;
    CString GetPdfFile(CQentXPDoc* doc) override;
    BOOL RotatePdfPage(CQentXPDoc* doc, int degrees) override;

private:
    std::unique_ptr<ICadPageHost> m_pPage;
};

// Registers one process-wide CForeignCadReaders with the document.
void InstallForeignReaders();
