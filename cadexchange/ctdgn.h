// The DGN host: one open V7 design file, its one model "Model1" placed in
// document coordinates (1/10000 mm), the unit of the model, the lookup of the
// files the design names, the level and reference cursors, drawing through
// the CAD kit's renderer, and saving.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afxstr.h"
#include "afxwin.h"
#include "atltypes.h"
#include "cadexchange/cademf.h"
#include "cadexchange/pentable.h"
#include "cadexchange/tdwg.h"
#include "common/c3d.h"
#include "platform/cadkit/dgnmodel.h"
#include "platform/cadkit/gs.h"
#include "vector/dialogs/layersheet.h"

class CTDgn : public OdGiContextForDbDatabase, public CObject {
    DECLARE_DYNCREATE(CTDgn)

public:
    CTDgn(const CString& path, const CString& resourceFolder, CDDProgress* progress, const CString& penSection);
    CTDgn();
    ~CTDgn() override;
    CTDgn(const CTDgn&) = delete;
    CTDgn& operator=(const CTDgn&) = delete;

    // File requests; the base answers an empty string.
    virtual CString AskForFontFile(const CString& name);
    virtual CString AskForXrefFile(const CString& name, CString& substitute);
    virtual void CheckAbort();

    BOOL Open(const CString& path);
    BOOL SaveAs(const CString& path);
    CString GetFileName() const;
    void CloseDrawing();
    BOOL IsLoaded() const { return m_bLoaded; }
    CString GetErrorText() const { return m_strError; }
    CString GetVersionText() const { return m_pDgDb ? CString("DGN 7.0") : CString(); }
    int GetModelCount() const { return m_bLoaded ? 1 : 0; }
    const OdDgDatabasePtr& GetDgDatabase() const { return m_pDgDb; }

    void ProgressStart(const CString& text) {}
    void ProgressStop();
    void ProgressSetLimit(int limit);
    void ProgressStep();

    CString GetModelName(int index);
    int GetModelIndex(const CString& name);
    C3DRect GetModelExtents(int index);
    double& ModelScale(int index);
    int& ModelUnit(int index);
    void SetModelUnit(int unit, int index);
    double FitToSize(double width, double height);
    CRect GetModelRect(int index);
    CPoint DgnToDoc(double x, double y);
    CRect DgnRectToDoc(const C3DRect& box);
    C3DPoint DocToDgn(double x, double y);
    C3DRect DocRectToDgn(int left, int top, int right, int bottom);
    static double UnitSize(int unit);

    // File lookup: hints 1 font, 2 shape file, 4 image, 5 reference.
    std::string findFile(const std::string& name, const OdDgDatabase* db, OdFindFileHint hint);
    static CString FindFileInFolders(const std::map<CString, CString>& folders, const CString& fileName,
                                     const CString& preferredFolder);
    static void AddSearchFolder(std::map<CString, CString>& folders, const CString& folder);
    static CString CanonicalizePath(const CString& path);
    const std::map<CString, CString>& FontCache() const { return m_FontCache; }
    const std::map<CString, CString>& FileCache() const { return m_FileCache; }
    const std::map<CString, CString>& SearchFolders() const { return m_SearchFolders; }

    // Rendering and display switches.
    BOOL CreateDevice(int model, BOOL openGL);
    BOOL SetActiveModel(const CString& name);
    BOOL Draw(CDC* target, int left, int top, int right, int bottom, int worldLeft, int worldTop, int worldRight,
              int worldBottom, BOOL force);
    // With points nothing is drawn: they receive the rectangle of the device
    // points the render would draw (what a metafile of it holds).
    BOOL Render(CDC* target, const CRect& device, C3DRect box, CCadPointBounds* points = nullptr);
    HENHMETAFILE CreateEmf(int width, int height, CRect world, int resolution);
    void ResetViews(int model);
    // The colour table of a design for a background (the master's palette).
    void ApplyColorTable(OdDgDatabase* db, BOOL white, OdGsDevice* device);
    const std::array<uint32_t, 256>& GetPalette() const { return m_Palette; }
    const std::array<uint32_t, 256>& GetAppliedPalette() const { return m_Applied; }
    void SetBlackAndWhite(BOOL on, BOOL regenerate);
    void SetWhiteBackground(BOOL white, BOOL regenerate);
    void ShowLineWeights(BOOL on, BOOL regenerate);
    CPenTable& GetPenTable() { return m_PenTable; }
    void SetRenderCallBack(CDDRenderCallBack* callback) { m_pRenderCallBack.reset(callback); }
    const OdGsDevicePtr& GetDevice() const { return m_pDevice; }
    BOOL HasScreenDmp(int model) const { return m_ScreenDmps.count(model) != 0; }
    bool GsModelEnabled() const { return m_bGsModel; }

    void openDrawable(size_t index) override;
    OdPlotStyleType plotStyleType() const override;
    void plotStyle(int penNumber, OdPsPlotStyleData& data) const override;
    void plotStyle(const std::string& name, OdPsPlotStyleData& data) const override;

private:
    friend class CDGXref;
    void LoadDesign();
    void LoadReferences(OdDgDatabase& db, int depth, std::vector<std::string>& chain);
    void Rebuild();
    void TightExtents();

    BOOL m_bLoaded = FALSE;
    CString m_strError;
    OdDgDatabasePtr m_pDgDb;
    OdGsDevicePtr m_pDevice;
    std::map<int, std::unique_ptr<CScreenDmp>> m_ScreenDmps;
    std::map<int, C3DRect> m_Extents;
    std::map<int, CPoint> m_Offsets;
    std::map<int, double> m_Scales;
    std::map<int, int> m_Units;
    std::map<CString, CString> m_FontCache, m_FileCache;
    CString m_strResourceFolder;
    std::unique_ptr<CDDProgress> m_pProgress;
    std::unique_ptr<CDDRenderCallBack> m_pRenderCallBack;
    BOOL m_bLineWeights = FALSE, m_bBlackAndWhite = FALSE, m_bWhiteBackground = TRUE, m_bSoftwareHLR = FALSE,
         m_bOpenGL = FALSE;
    bool m_bGsModel = true;
    CPenTable m_PenTable;
    std::vector<CString> m_Substitutes;
    std::map<CString, CString> m_SearchFolders;
    std::array<uint32_t, 256> m_Palette{};  // as loaded
    std::array<uint32_t, 256> m_Applied{};  // as adjusted for the background
};

// The level table of a design as a cursor (also the layer sheet's cursor).
class CDGLevel : public ICadLayerCursor {
public:
    CDGLevel(CTDgn* host, const CString& name);
    BOOL Seek(const CString& name);
    BOOL Next() override;
    CString GetName() const override;
    COLORREF GetColor() const override;
    BOOL IsVisible() const override;
    void SetVisible(BOOL on) override;
    int GetEntryId() const;
    // V7 levels carry no symbology overrides: nothing changes.
    void ApplyOverrides() {}

private:
    OdDgLevelTableRecord* Current() const;
    int m_nCurrent = -1;  // index into the level table; -1 none
    OdDgDatabasePtr m_pDb;
    CTDgn* m_pHost;
};

// The reference attachments of the active model as a cursor.
class CDGXref {
public:
    CDGXref(CTDgn* host, const CString& name);
    virtual ~CDGXref() = default;
    virtual BOOL Next();
    virtual BOOL Seek(const CString& name);
    BOOL IsRaster() const { return m_bRaster; }
    BOOL IsCurrent() const { return m_nCurrent >= 0; }
    CString GetFileName() const;
    BOOL IsDisplayed() const;
    BOOL SetDisplayed(BOOL on);
    void SetRasterInvert(BOOL on) {}
    OdDgDatabasePtr GetDatabase() const;

private:
    OdDgReferenceAttachment* Current() const;
    BOOL m_bRaster = FALSE;
    int m_nCurrent = -1;
    CTDgn* m_pHost;
};

// The file name of a reference attachment as it is looked up: a logical
// prefix ("REFDIR:plan.dgn") is removed, a drive letter ("C:\plans") is not.
std::string DgnAttachmentName(const std::string& name);

// A preview of a design: rendered to fit 180 x 180 pixels (V7 designs store
// none); NULL when it cannot be loaded or the render fails or is aborted.
CBitmap* CreateDgnThumbnail(const CString& path);
