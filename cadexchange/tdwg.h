// CTDwg: the host of one DWG, DXF or DWF drawing over the CAD-exchange
// library: opening (with the DWF import and the recovery of damaged files),
// the services the library asks of its host (finding fonts, shapes, images and
// referenced drawings, warnings, the progress meter, the plot styles and the
// abort poll of the drawing context), the layouts with their units and the
// conversion between drawing and document coordinates, and the rendering of a
// layout into any device context with a cached screen image.
//
// Document coordinates are 1/10000 mm with y growing downwards; drawing
// coordinates have y upwards. A layout is addressed by its tab order: 0 is
// model space, 1..n the paper layouts, -1 the current one.
//
// The first host of the process starts the library and writes the internal
// font (a unicode shape font made from the program's own stroke glyphs) into a
// private folder; the last one destroyed shuts the library down and removes
// both. All of it runs on the user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "afxstr.h"
#include "afxwin.h"
#include "atltypes.h"
#include "cadexchange/pentable.h"
#include "common/c3d.h"
#include "platform/cadkit/cadkit.h"
#include "platform/cadkit/gs.h"
#include "vector/vdbservices.h"

class CTDwg;

// The progress meter of the CAD hosts over a progress-bar window: message
// 1025 (range) and 1026 (position) go to the bar.
class CDDProgress {
public:
    explicit CDDProgress(CWnd* bar = nullptr) : m_pBar(bar) {}
    virtual ~CDDProgress() = default;
    // Sends 1026 (WM_USER + 2) with the percent to the bar; 0 also clears the
    // count and the last percent.
    virtual void SetPercent(int percent);
    // One step: the percent of count / limit (100 past the limit or with
    // limit 0), passed on only when it grew.
    virtual void Step();

    CWnd* m_pBar;
    int m_nCount = 0;
    int m_nLastPercent = 0;
    int m_nLimit = 0;
};

// The meter of thumbnail hosts: no window; a waiting left-button press aborts
// the reading with "Thumbnail creation aborted".
class CDDTumbProg : public CDDProgress {
public:
    void SetPercent(int percent) override;
};

// The abort hook of rendering: a mouse message waiting in the thread's queue
// (WM_MOUSEMOVE to WM_MOUSEHWHEEL, any window) aborts with "Render aborted by user".
class CDDRenderCallBack {
public:
    virtual ~CDDRenderCallBack() = default;
    virtual void CheckAbort();
};

// For thumbnails: a waiting left-button press aborts with "Thumbnail creation aborted".
class CDDThumbRender : public CDDRenderCallBack {
public:
    void CheckAbort() override;
};

// A world rectangle fitted at its own aspect into a device rectangle.
struct CExtentsFit {
    CExtentsFit() = default;
    CExtentsFit(int devLeft, int devTop, int devRight, int devBottom, int worldLeft, int worldTop, int worldRight,
                int worldBottom, BOOL moveToOrigin = FALSE);
    // A 3D box (its x and y) fitted into the device rectangle: m_dExtents
    // holds the minimum then the maximum corner. A box or rectangle without
    // width or height keeps the rectangle; the units per pixel are then the
    // box's width over the rectangle's (0 for a rectangle without width).
    CExtentsFit(const RECT& device, const C3DPoint& minimum, const C3DPoint& maximum);
    CPoint DeviceToWorld(int x, int y) const;

    CRect m_rcDevice;
    CRect m_rcWorld;
    double m_dExtents[6] = {};
    double m_dScale = 0;  // world units per device unit
    CRect m_rcRequested;  // the device rectangle as given, before the fit
};

// A cached screen picture of a layout: the bitmap, the device rectangle it
// covers and the world rectangle it shows, selected into its own memory DC.
class CScreenDmp : public CBitmap {
public:
    CScreenDmp(CDC* source, int left, int top, int right, int bottom, int worldLeft, int worldTop, int worldRight,
               int worldBottom);
    ~CScreenDmp() override;
    // TRUE when the fit's device rectangle as given is the stored one and each
    // world coordinate lies within 10 document units of the stored one.
    BOOL IsSame(const CExtentsFit& fit, const CRect& world) const;
    void Draw(CDC* target);
    BOOL IsValid() const { return m_hObject != nullptr; }

    CRect m_rcDevice;
    CRect m_rcWorld;
    CDC m_dc;
};

class CTDwg : public OdGiContextForDbDatabase, public OdDbHostAppServices, public CObject, public IPenTableOwner {
    DECLARE_DYNCREATE(CTDwg)

public:
    // Opens path (an empty path creates an empty drawing). The progress meter
    // passes to the host; penSection is the pen table's profile section.
    CTDwg(const CString& path, const CString& extraFolder, CDDProgress* progress, const CString& penSection,
          BOOL hideNonPlottable);
    // A host without a drawing.
    CTDwg();
    ~CTDwg() override;
    CTDwg(const CTDwg&) = delete;
    CTDwg& operator=(const CTDwg&) = delete;

    // --- questions the document's host answers ---
    // name: upper-case font file name with extension; a path chosen, or empty.
    virtual CString AskForFontFile(const CString& name);
    // path: the full path as requested of a missing shape file, image or
    // referenced drawing. substitute may receive a temporary file used instead.
    virtual CString AskForXrefFile(const CString& path, CString& substitute);
    // Called before each drawable while rendering; throws OdError to abort.
    virtual void CheckAbort();

    // --- drawing ---
    BOOL Open(const CString& path);
    void CloseDrawing();
    void CloseAndDropProgress();
    CString GetFileName() const;
    CString GetVersionName() const;
    // The library's version code of the file read (the save table's version
    // numbers); -1 without a drawing.
    int GetVersionCode() const;
    CString GetAecWarning(int version) const;
    CString GetErrorText() const { return m_strError; }
    BOOL IsOpen() const { return m_bOpen; }
    BOOL IsDwfImport() const { return m_bDwfImport; }
    // The number of layouts (model and paper).
    int GetLayoutCount() const { return m_nLayouts; }

    // --- host services of the library ---
    std::string findFile(const std::string& fileName, const OdDbDatabase* db, OdFindFileHint hint) override;
    void warning(const std::string& message) override;
    OdDbHostAppProgressMeter* newProgressMeter() override;
    void ProgressStop();
    void ProgressStep();
    void ProgressSetLimit(int n);

    // --- drawing context ---
    void openDrawable(size_t index) override;
    OdPlotStyleType plotStyleType() const override;
    void plotStyle(int penNumber, OdPsPlotStyleData& data) const override;
    void plotStyle(const std::string& name, OdPsPlotStyleData& data) const override;
    void setPaletteBackground(COLORREF colour) override { m_crBackground = colour; }
    std::string findFileForDrawing(const std::string& name, int hint) override;

    // --- pen table owner ---
    BOOL LoadPlotStyleTable(const CString& path) override;
    void ReleasePlotStyleTable() override;
    BOOL HasPlotStyleTable() const override { return m_pPlotStyles != nullptr; }
    double GetPenLineWeight(int pen) const override;
    CPenTable& GetPenTable() { return m_PenTable; }

    // --- layouts, units and coordinates ---
    void InitLayout(int index);
    C3DRect GetLayoutExtents(int index);
    CRect GetLayoutRect(int index);
    CPoint GetLayoutOffset(int index);
    void SetLayoutOffset(int x, int y, int index);
    double& LayoutScale(int index);
    int& LayoutUnit(int index);
    void SetLayoutUnit(int unit, int index);
    double& FitToSize(double width, double height);
    CString GetLayoutName(int index, std::string* objectId = nullptr);
    int GetLayoutIndex(const CString& name);
    BOOL SetActiveLayout(const CString& name);
    void AddToExtents(C3DRect& box, BOOL grow);
    CPoint DwgToDoc(double x, double y);
    CRect DwgRectToDoc(const C3DRect& r);
    C3DPoint DocToDwg(double x, double y);
    C3DRect DocRectToDwg(int left, int top, int right, int bottom);
    // Unit sizes in millimetres: 0 mm, 1 cm, 2 m, 3 km, 4 inch, 5 foot, 6 yard, 7 mile.
    static double UnitSize(int unit);
    // The bulge of the arc from start through middle to end.
    static double GetBulge(double sx, double sy, const C3DPoint& middle, const C3DPoint& end);

    // --- rendering ---
    BOOL CreateDevice(int layout, BOOL openGL);
    BOOL Draw(CDC* target, int left, int top, int right, int bottom, int worldLeft, int worldTop, int worldRight,
              int worldBottom, BOOL force);
    BOOL Render(CDC* target, const CRect& device, C3DRect box, double roll);
    HENHMETAFILE CreateEmf(int width, int height, CRect world, int resolution, double roll);
    void ResetViews(int layout, BOOL recompute = FALSE);
    void SetBlackAndWhite(BOOL on, BOOL regenerate);
    void SetWhiteBackground(BOOL white, BOOL regenerate);
    void ShowLineWeights(BOOL on, BOOL regenerate);
    // Replaces the abort hook (the host owns it; null removes it).
    void SetRenderCallBack(CDDRenderCallBack* callback);
    BOOL IsBlackAndWhite() const { return m_bBlackAndWhite; }
    BOOL IsWhiteBackground() const { return m_bWhiteBackground; }
    BOOL IsShowLineWeights() const { return m_bLineWeights; }
    BOOL IsRegenPending() const { return m_bRegenPending; }
    const OdGsDevicePtr& GetDevice() const { return m_pDevice; }

    // --- saving ---
    // The filter texts of the save-format table joined in row order.
    static CString GetSaveFilter();
    // The first row of the save-format table with these three values; the
    // default row 5 when none has them.
    static int FindSaveFormat(int type, int version, int dwfCode);
    // Why a DXF of the version cannot hold entities of the kind (naming the
    // first format that holds them); empty when it can. SaveAs refuses with
    // this text; callers that add such an entity ask first, before they write.
    static CString KindRefusal(OdDbType kind, int version);
    // What the drawing holds that a DXF of the version cannot (kinds of
    // entity, paper-space layouts) as one question: whether to save it as
    // the first format that holds all of it (newerVersion). Empty, with
    // newerVersion the version, when the version holds everything.
    CString GetNewerVersionQuestion(int version, int& newerVersion) const;
    // Saves the drawing as the row of (type, version, dwfCode): -1 for type
    // and version (with dwfCode -1) mean those of the file as read; an empty
    // path the drawing's own file name, else (a new drawing) the save dialog.
    // DXF rows only; the DWG and DWF rows, and a version that cannot hold a
    // kind of entity the drawing has, refuse with their texts and write
    // nothing. A drawing that has been displayed gets a new preview first.
    // FALSE with the error text; a failed write leaves an old file as it was.
    BOOL SaveAs(const CString& path, int type, int version, int dwfCode);
    // The current layout rendered into a screen-compatible bitmap fitted into
    // 180 x 180 pixels; null when nothing can be drawn or the render fails.
    HBITMAP RenderPreviewBitmap();

    // --- 3D ---
    // Draws the model through the OpenGL device (made when the current device
    // is none) into the DC rectangle. FALSE with the error text.
    BOOL Draw3D(HDC dc, int left, int top, int right, int bottom);
    // The model's standard views: view 1 top, 2 bottom, 3 front, 4 back,
    // 5 left, 6 right; isometric 1 left upper, 2 right upper, 3 left bottom,
    // 4 right bottom (with view 1). Only while the model layout is current.
    void SetStandardView(int view, int isometric);

    // --- the drawing as the vector database sees it ---
    IDwgHost* GetDwgHost();

    // The font and file tables (name -> path or a not-found marker), the
    // search folders and the temporary files of the open drawing.
    const std::map<std::string, std::string>& FontTable() const { return m_FontTable; }
    const std::map<std::string, std::string>& FileTable() const { return m_FileTable; }
    const std::vector<std::string>& TempFiles() const { return m_TempFiles; }
    // Process-wide state: the number of hosts and the internal font's path.
    static int InstanceCount();
    static CString InternalFontPath();

    // The AEC notice before a save to an older version.
    static const char* const kAecNotice;

    BOOL m_bLayoutsPending = TRUE;

private:
    class VdbHost;
    class Meter;

    void Construct(const CString& extraFolder, CDDProgress* progress, BOOL hideNonPlottable);
    void RemoveEmptyLayouts();
    void PrepareDrawing();
    int CurrentLayoutIndex();
    OdDbViewport* ActiveViewport();
    std::string FindFont(const std::string& name, const std::string& candidate);
    std::string FindOther(const std::string& name, const std::string& candidate, OdFindFileHint hint);
    void NoteFolder(const std::string& path);
    bool DeviceExtents(C3DRect& out);
    // The current layout rendered into an 8-bit preview fitted into 180 x 180
    // pixels: information header, 256 colours, rows padded to 4 bytes.
    BOOL MakePreview(std::vector<unsigned char>& dib);

    BOOL m_bOpen = FALSE;
    BOOL m_bDwfImport = FALSE;
    BOOL m_bHideNonPlottable = FALSE;
    BOOL m_bDrawingLineWeights = FALSE;
    BOOL m_bAecWarning = FALSE;
    CString m_strError;
    OdGsDevicePtr m_pDevice;
    std::map<int, std::unique_ptr<CScreenDmp>> m_ScreenDmps;
    std::map<int, bool> m_LayoutComputed;
    std::map<int, C3DRect> m_LayoutExtents;
    std::map<int, CPoint> m_LayoutOffsets;
    std::map<int, double> m_LayoutScales;
    std::map<int, int> m_LayoutUnits;
    std::map<int, double> m_PlotScales;
    std::map<std::string, std::string> m_FontTable;
    std::map<std::string, std::string> m_FileTable;
    CString m_strExtraFolder;
    std::unique_ptr<CDDProgress> m_pProgress;
    std::unique_ptr<CDDRenderCallBack> m_pRenderCallBack;
    BOOL m_bLineWeights = FALSE;
    BOOL m_bBlackAndWhite = FALSE;
    BOOL m_bWhiteBackground = TRUE;
    BOOL m_bSoftwareHLR = TRUE;
    BOOL m_bOpenGL = FALSE;
    // The plot style table comes before the pen table: the pen table asks its
    // owner to release the table while it is constructed (reading its profile
    // section) and destroyed, so the table must already and still exist.
    std::shared_ptr<OdPsPlotStyleTable> m_pPlotStyles;
    CPenTable m_PenTable;
    std::vector<std::string> m_TempFiles;
    int m_nLayouts = 0;
    std::set<std::string> m_SearchFolders;
    BOOL m_bRegenPending = FALSE;
    COLORREF m_crBackground = RGB(255, 255, 255);
    std::unique_ptr<VdbHost> m_pVdbHost;
    std::string m_strActiveHandle;  // the "*ACTIVE" viewport's name, as its object id
    BOOL m_bEmptyModelExtents = FALSE;  // the model's stored extents hold no entity yet
};

// Writes the database to path as the file type and version (DXF only; DWG
// throws OdError with its text), with its preview when saveThumbnail is set,
// numbers with dxfPrecision significant digits. Throws OdError "path: reason".
void WriteDwgDatabase(OdDbDatabase* db, const CString& path, int type, int version, BOOL saveThumbnail,
                      int dxfPrecision);
// TRUE when the path names an existing file (not a folder) that starts with "AC".
BOOL IsDwgFile(const CString& path);
// The preview of a DWG file as a bitmap owned by the caller: the one stored
// in the file, else one rendered from the drawing (a left click stops it);
// null for anything else, never an error.
CBitmap* CreateDwgThumbnail(const CString& path);
// Only the preview stored in a DWG file, as a bitmap owned by the caller; null
// when the file stores none (nothing is rendered).
CBitmap* CreateStoredDwgThumbnail(const CString& path);
