#include "app/apphosts.h"

#include "afxdlgs.h"
#include "afxwin.h"
#include "app/markupdefault.h"
#include "app/programdefault.h"
#include "app/qentxpapp.h"
#include "app/selcolor.h"
#include "app/statusservices.h"
#include "app/tooltips.h"
#include "cadexchange/exportfilters.h"
#include "common/commonhost.h"
#include "document/dialogs/errordialogs.h"
#include "document/dialogs/pdfsettings.h"
#include "document/dochost.h"
#include "document/foreign/dwglayout.h"
#include "document/foreign/foreigncad.h"
#include "document/foreign/saveascad.h"
#include "document/qentxpdoc.h"
#include "document/saveas.h"
#include "glyphkit/config/glyphhost.h"
#include "output/dialogs/explodedlg.h"
#include "output/dialogs/manadjust.h"
#include "output/dialogs/paperformat.h"
#include "platform/uikit/uikit.h"
#include "raster/dialogs/rasteropshost.h"
#include "raster/rasterhost.h"
#include "vector/undo.h"
#include "vector/vglobals.h"
#include "view/qentxpview.h"
#include "view/tools/toolprops.h"
#include "view/viewhost.h"

IMainWindow* GetMainWindowServices() { return dynamic_cast<IMainWindow*>(AfxGetMainWnd()); }

namespace {

// The program settings while the application holds them (null before they
// are loaded and after they are saved).
CDefault* Settings() {
    CQentXPApp* app = GetQentXPApp();
    return app ? app->m_pDefault : nullptr;
}

class CAppCommonHost : public ICommonHost {
public:
    void ShowMessage(LPCTSTR text) override { AfxMessageBox(text ? text : "", MB_OK); }
};

class CAppRasterHost : public IRasterHost {
public:
    void ShowError(const CString& text) override { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }
    // A changed raster marks the document holding it modified, so that its
    // title shows the mark, Save is offered and closing asks to save.
    void MarkOwnerModified(CObject* owner) override {
        if (auto* doc = dynamic_cast<CDocument*>(owner)) doc->SetModifiedFlag(TRUE);
    }
    void SetProgress(int percent) override {
        if (CStatusServices* s = GetStatusServices()) s->SetProgress(percent);
    }
    // The scan source command's chooser, and the scanner's question as a
    // Yes/No message box.
    int ChooseScanSource(const std::vector<CString>& names) override {
        CQentXPApp* app = GetQentXPApp();
        return app ? app->ChooseScanSource(names) : IRasterHost::ChooseScanSource(names);
    }
    BOOL AskForAnotherPage(const CString& prompt) override {
        return AfxMessageBox(prompt, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    // A failed raster operation drops one key press waiting for the main
    // window, so that the key that started it does not start it again.
    void RemovePendingKeyDown() override {
        CWnd* main = AfxGetMainWnd();
        MSG msg;
        if (main && main->m_hWnd) ::PeekMessage(&msg, main->m_hWnd, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    }
    // A raster dialog's change of the whole page goes on the active
    // document's undo list, as the view's raster commands put theirs.
    void RecordRasterEdit(CTRaster* raster) override {
        if (raster && IsUndoRecording()) new CUndoRasEdit(raster, nullptr);
    }
};

// The export writers and pen tables are the CAD exchange's (CExportFilterHost).
class CAppVectorHost : public CExportFilterHost {
public:
    int GetCurLinewidth() override { return Settings() ? Settings()->m_nCurLinewidth : IVectorHost::GetCurLinewidth(); }
    CString GetLinetypesXml() override { return Settings() ? Settings()->m_strLinetypes : IVectorHost::GetLinetypesXml(); }
    CString GetUnit() override { return Settings() ? Settings()->m_strUnit : IVectorHost::GetUnit(); }
    int GetDefUnit() override { return Settings() ? Settings()->m_nDefUnit : IVectorHost::GetDefUnit(); }
    int GetPWmPenBW() override { return Settings() ? Settings()->m_nPWmPenBW : IVectorHost::GetPWmPenBW(); }
    void MessageBox(const CString& text, UINT type) override { AfxMessageBox(text, type); }
    BOOL LoadString(UINT id, CString& text) override { return AfxLoadString(id, text); }
    // Shift (4) and Ctrl (8) as they are now.
    UINT GetKeyFlags() override {
        UINT flags = 0;
        if (::GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
        if (::GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
        return flags;
    }
    void SetProgress(int percent) override {
        if (CStatusServices* s = GetStatusServices()) s->SetProgress(percent);
    }
    void SetStatusTextId(UINT id) override {
        if (CStatusServices* s = GetStatusServices()) s->SetStatusTextId(id);
    }
    void SetStatusText(const CString& text) override {
        if (CStatusServices* s = GetStatusServices()) s->SetStatusText(text);
    }
};

class CAppRasterDialogsHost : public IRasterDialogsHost {
public:
    int GetDefUnit() override { return Settings() ? Settings()->m_nDefUnit : IRasterDialogsHost::GetDefUnit(); }
    void SetDefUnit(int unit) override {
        if (Settings()) Settings()->m_nDefUnit = unit;
    }
    CString GetUnit() override { return Settings() ? Settings()->m_strUnit : IRasterDialogsHost::GetUnit(); }
    void SetUnit(const CString& unit) override {
        if (Settings()) Settings()->m_strUnit = unit;
    }
    // The colour separation dialog's picker reads the screen and holds the
    // pointer as the view's tools do.
    BOOL GetScreenColor(POINT screenPt, COLORREF* color) override {
        CQentXPApp* app = GetQentXPApp();
        return color && app && app->ReadScreenPixel(screenPt, *color);
    }
    void HoldPointer(CWnd* window, BOOL hold) override {
        if (CQentXPApp* app = GetQentXPApp()) app->HoldPointerFor(window, hold);
    }
};

// The document's settings and the scanned raster that File New hands over
// while the acquire command runs.
// The main frame's page controls and progress as the document sees them:
// the status services on the ribbon status bar.
class CAppDocFrame : public IDocFrame {
public:
    void SetProgress(int percent) override {
        if (CStatusServices* s = GetStatusServices()) s->SetProgress(percent);
    }
    // The text, the coordinates, the layer and the colour go. (The classic
    // status bar the document would disable is never made in ribbon mode.)
    void ClearReadouts() override {
        if (CStatusServices* s = GetStatusServices()) {
            s->SetStatusText(CString());
            s->SetCoordinates(-1, 0, 0);
            s->SetCurrentLayer(CString());
            s->SetCurrentColor(static_cast<COLORREF>(-1), FALSE);
        }
    }
    int GetInfoPaneWidth() override {
        CStatusServices* s = GetStatusServices();
        return s ? s->GetInfoPaneWidth() : 0;
    }
    int MeasureText(const CString& text) override {
        CStatusServices* s = GetStatusServices();
        return s ? s->MeasureText(text) : 0;
    }
    CString CompactPath(const CString& path, int width) override {
        CStatusServices* s = GetStatusServices();
        return s ? s->CompactPath(path, width) : path;
    }
    void FillPageCombo(int count) override {
        if (CStatusServices* s = GetStatusServices()) s->FillPageCombo(count);
    }
    void SetCurrentPage(int page) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCurrentPage(page);
    }
};

CQentXPView* SaveAsViewOf(CQentXPDoc* doc);

class CAppDocumentHost : public IDocumentHost {
public:
    // The frame while a main frame shows the status bar, else none.
    IDocFrame* GetFrame() override {
        CStatusServices* s = GetStatusServices();
        return s && s->HasMainFrame() ? &m_frame : nullptr;
    }
    int GetInitialTool() override { return Settings() ? Settings()->m_nInitialTool : IDocumentHost::GetInitialTool(); }
    CString GetVSettingsName() override {
        return Settings() && !Settings()->m_strSetting.IsEmpty() ? Settings()->m_strSetting
                                                                  : IDocumentHost::GetVSettingsName();
    }
    void MessageBox(const CString& text, UINT type) override { AfxMessageBox(text, type); }
    void ShowCantReadFile(const CString& text) override {
        CDCantReadFile dlg(AfxGetMainWnd());
        dlg.m_strPath = text;
        dlg.DoModal();
    }
    CRaster*& PendingRaster() override {
        CQentXPApp* app = GetQentXPApp();
        return app && app->m_bSeedPending ? app->m_pSeedRaster : m_noRaster;
    }
    // The comparison's seed waits in the application for the next new document.
    CDocPackage*& PendingPackage() override {
        CQentXPApp* app = GetQentXPApp();
        return app ? app->m_pCompareSeed : IDocumentHost::PendingPackage();
    }
    // Document commands: settings, questions, dialogs and the main window.
    int GetProfileInt(LPCTSTR key, int def) override {
        int value = def;
        return Settings() && Settings()->GetValue(key, value) ? value : def;
    }
    void WriteProfileInt(LPCTSTR key, int value) override {
        if (Settings()) Settings()->SetValue(key, value);
    }
    CString GetProfileString(LPCTSTR key, LPCTSTR def) override {
        CString value = def;
        return Settings() && Settings()->GetValue(key, value) ? value : CString(def);
    }
    // A missing file asked for in the open dialog, starting at its name.
    CString ChooseFile(const CString& initialName, LPCTSTR filter) override {
        CWnd* main = AfxGetMainWnd();
        if (!main) return CString();
        CFileDialog dlg(TRUE, nullptr, initialName, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter, main);
        return dlg.DoModal() == IDOK ? dlg.GetPathName() : CString();
    }
    int Ask(const CString& text, UINT type) override { return AfxMessageBox(text, type); }
    void PostCommand(UINT id) override {
        if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, id, 0);
    }
    void SetClosePreviousOnOpen(BOOL on) override {
        if (IMainWindow* w = GetMainWindowServices()) w->SetClosePreviousOnOpen(on);
    }
    BOOL EditNewEntityProperties(CNewEntityProperties& values) override {
        CSelColor dlg(AfxGetMainWnd());
        dlg.m_color = values.color;
        dlg.m_layerColor = values.layerColor;
        dlg.m_nLineWidth = values.lineWidth;
        dlg.m_bTransparent = values.transparent;
        if (dlg.DoModal() != IDOK) return FALSE;
        values.color = dlg.m_color;
        values.lineWidth = dlg.m_nLineWidth;
        values.transparent = dlg.m_bTransparent;
        return TRUE;
    }
    BOOL AskExplode(CExplodeChoice& choice) override {
        CDExplode dlg(AfxGetMainWnd());
        dlg.m_bToLines = choice.bezierToLines;
        dlg.m_nLines = choice.lines;
        if (dlg.DoModal() != IDOK) return FALSE;
        choice.bezierToLines = dlg.m_bToLines;
        choice.lines = dlg.m_nLines;
        return TRUE;
    }
    void ShowCurrentColor(COLORREF color, BOOL byLayer) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCurrentColor(color, byLayer);
    }
    BOOL RunDwgSize(CQentXPDoc* doc, const CString& numerator, const CString& denominator) override {
        return RunDwgSizeOf(doc, numerator, denominator);
    }
    void RunPdfSettings(CQentXPDoc* doc) override {
        CQentXPView* view = SaveAsViewOf(doc);
        if (!view) return;
        CPdfOutputSettings& pdf = view->m_pdf;
        CDPdfSettings dlg(doc);
        dlg.m_bAuto = pdf.m_bAuto;
        dlg.m_nWidth = pdf.m_nWidth;
        dlg.m_nHeight = pdf.m_nHeight;
        dlg.m_nDpi = pdf.m_nDpi;
        dlg.m_bColor = pdf.m_bColor;
        dlg.m_bAll = pdf.m_bAll;
        dlg.m_bOrigin = pdf.m_bOrigin;
        dlg.m_nMargin = pdf.m_nMargin;
        if (dlg.DoModal() != IDOK) return;
        pdf.m_bAuto = static_cast<BYTE>(dlg.m_bAuto);
        pdf.m_nWidth = dlg.m_nWidth;
        pdf.m_nHeight = dlg.m_nHeight;
        pdf.m_nDpi = dlg.m_nDpi;
        pdf.m_bColor = static_cast<BYTE>(dlg.m_bColor);
        pdf.m_bAll = static_cast<BYTE>(dlg.m_bAll);
        pdf.m_bOrigin = static_cast<BYTE>(dlg.m_bOrigin);
        pdf.m_nMargin = dlg.m_nMargin;
    }

    // The e-mail save: the document's view renders its pages into the PDF
    // file the mail asked for.
    BOOL SavePagesAsPdf(CQentXPDoc* doc, const CString& path) override {
        CQentXPView* view = SaveAsViewOf(doc);
        return view && !path.IsEmpty() && view->SavePagesAsRaster(path, FALSE);
    }

private:
    CRaster* m_noRaster = nullptr;
    CAppDocFrame m_frame;
};

// The view's settings by key and the string table; the main frame's
// read-outs and commands come with the main frame.
class CAppViewHost : public IViewHost {
public:
    // The comparison's manual adjustment window of the adjustment document's view.
    CObject* OpenManualAdjustment(CQentXPView* view) override { return CDManAd::Open(view); }
    BOOL GetSetting(LPCTSTR key, int& value) override { return Settings() && Settings()->GetValue(key, value); }
    BOOL GetSetting(LPCTSTR key, double& value) override { return Settings() && Settings()->GetValue(key, value); }
    BOOL GetSetting(LPCTSTR key, CString& value) override { return Settings() && Settings()->GetValue(key, value); }
    void StoreSetting(LPCTSTR key, int value) override {
        if (Settings()) Settings()->SetValue(key, value);
    }
    void StoreSetting(LPCTSTR key, const CString& value) override {
        if (Settings()) Settings()->SetValue(key, value);
    }
    void StoreSetting(LPCTSTR key, double value) override {
        if (Settings()) Settings()->SetValue(key, value);
    }
    BOOL SaveSettings() override { return Settings() && Settings()->Save(); }
    void ChangePrintingGate(int step) override {
        if (CQentXPApp* app = GetQentXPApp()) app->m_nPrintGate += step;
    }
    BOOL LoadString(UINT id, CString& text) override { return AfxLoadString(id, text) && !text.IsEmpty(); }
    void ApplyMarkupDefault(LPCTSTR kind, CEntity* entity) override {
        if (!entity) return;
        CMarkupDefault defaults(kind);
        // A text without defaults of its own gets no frame.
        if (CString(kind) == "Text" && !defaults.m_bHasOwnKey) defaults.m_nFrame = 0;
        defaults.ApplyTo(entity);
    }
    void SetStatusText(const CString& text) override {
        if (CStatusServices* s = GetStatusServices()) s->SetStatusText(text);
    }
    void SetStatusMute(BOOL mute) override {
        if (CStatusServices* s = GetStatusServices()) s->m_bSuppressed = mute ? 1 : 0;
    }
    void SetBusy(BOOL busy) override {
        if (CStatusServices* s = GetStatusServices()) s->m_bBusy = busy ? 1 : 0;
    }
    void ResetSelectionInfo() override {
        if (CQentXPApp* app = GetQentXPApp()) app->ResetSelectionInfo();
    }
    void ShowToolProperties(CQentXPView* view, int pageFlags) override { RunToolProperties(view, pageFlags); }
    // The preview runs over the view (printpreview.h), which draws for it meanwhile.
    BOOL IsPrintPreview(CView* view) override {
        auto* v = dynamic_cast<CQentXPView*>(view);
        return v && v->IsInPreview();
    }
    void EnableStatusBar(BOOL enable) override {
        CStatusServices* s = GetStatusServices();
        CBCGPRibbonStatusBar* bar = s ? s->GetStatusBar() : nullptr;
        if (bar && bar->m_hWnd) bar->EnableWindow(enable);
    }
    BOOL GetPaperSize(int index, CSize& size) override {
        const PaperFormat* paper = GetPaperFormat(index);
        if (!paper) return FALSE;
        size = CSize(paper->x, paper->y);
        return TRUE;
    }
    // The screen outside the program's windows is the display's.
    BOOL GetScreenPixel(const POINT& screen, COLORREF& colour) override {
        CQentXPApp* app = GetQentXPApp();
        return app && app->ReadScreenPixel(screen, colour);
    }
    void HoldPointer(CWnd* window, BOOL hold) override {
        if (CQentXPApp* app = GetQentXPApp()) app->HoldPointerFor(window, hold);
    }
    // The page tabs of the document window that holds the view.
    IViewTabStrip* GetLayoutTabStrip(CView* view) override {
        IMainWindow* w = GetMainWindowServices();
        return w ? w->GetPageTabsOf(view) : nullptr;
    }

    // The main window's read-outs and commands.
    CView* GetActiveView() override;
    void SetCoordinates(CQentXPView*, const POINT& world) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCoordinates(world.x, world.y, 0);
    }
    void SetReadout(CQentXPView*, const POINT& values, int third) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCoordinates(values.x, values.y, third);
    }
    void SetCurrentLayer(const CString& name) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCurrentLayer(name);
    }
    void SetCurrentColor(COLORREF color, BOOL byLayer) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCurrentColor(color, byLayer);
    }
    void SetCurrentSetting(const CString& name) override {
        if (CStatusServices* s = GetStatusServices()) s->SetCurrentSetting(name);
    }
    void RunFrameCommand(UINT id) override {
        if (IMainWindow* w = GetMainWindowServices()) w->RunFrameCommand(id);
    }
    void ShowContextMenu(CQentXPView* view, const POINT& screen) override {
        if (IMainWindow* w = GetMainWindowServices()) w->ShowViewContextMenu(view, screen);
    }
    void DrawEmptyBackground(CDC* dc, CBitmap& cache, const RECT& rect, BOOL logo) override {
        if (IMainWindow* w = GetMainWindowServices()) w->PaintEmptyBackground(dc, cache, rect, logo);
        else IViewHost::DrawEmptyBackground(dc, cache, rect, logo);
    }
    // The view's tip at the cursor: its first flag is the tip's style, the
    // second the title's icon; the view deletes it to close it.
    CObject* ShowBalloonTip(CQentXPView* view, const CString& text, BOOL textFlag, const CString& title, BOOL titleFlag,
                            COLORREF text1, COLORREF text2) override {
        if (!view || !view->m_hWnd) return nullptr;
        auto* tip = new CBalloonTip(view, static_cast<DWORD>(textFlag), text, title, titleFlag, text2, text1);
        if (!tip->m_hWnd) {
            delete tip;
            return nullptr;
        }
        return tip;
    }
};

CView* CAppViewHost::GetActiveView() {
    IMainWindow* w = GetMainWindowServices();
    return w ? w->GetActiveProgramView() : nullptr;
}

// The document's view that Save As asks: the active one when it shows the
// document, else the document's first.
CQentXPView* SaveAsViewOf(CQentXPDoc* doc) {
    if (!doc) return nullptr;
    if (IMainWindow* w = GetMainWindowServices())
        if (auto* active = dynamic_cast<CQentXPView*>(w->GetActiveProgramView()); active && active->GetDocument() == doc)
            return active;
    POSITION pos = doc->GetFirstViewPosition();
    while (pos)
        if (auto* view = dynamic_cast<CQentXPView*>(doc->GetNextView(pos))) return view;
    return nullptr;
}

// The view's vector layer hidden while the object lives.
class CVectorsHidden {
public:
    explicit CVectorsHidden(CQentXPView* view) : m_view(view), m_shown(view->m_bShowVector) {
        view->m_bShowVector = 0;
    }
    ~CVectorsHidden() { m_view->m_bShowVector = m_shown; }
    CVectorsHidden(const CVectorsHidden&) = delete;
    CVectorsHidden& operator=(const CVectorsHidden&) = delete;

private:
    CQentXPView* m_view;
    int m_shown;
};

// Save As in the program: what the document's view shows, and raster rows
// rendered by that view; the drawing writers are the CAD host's.
class CAppSaveAsHost : public CSaveAsCadHost {
public:
    CSaveAsShown GetShown(CQentXPDoc* doc) override {
        CSaveAsShown shown = ISaveAsHost::GetShown(doc);
        if (CQentXPView* view = SaveAsViewOf(doc)) {
            shown.bVectors = shown.bVectors && view->m_bShowVector;
            shown.bDrawing = view->m_bShowCad != 0;
        }
        return shown;
    }
    // The view's picture of the selected area without its vectors and markup.
    BOOL CopyPictureToClipboard(CQentXPDoc* doc) override {
        CQentXPView* view = SaveAsViewOf(doc);
        if (!view) return FALSE;
        CVectorsHidden hidden(view);
        return view->CopyRegionToClipboard();
    }
    CRaster* RenderToRaster(CQentXPDoc* doc, int width, int height, int dpi, int bitsPerPixel) override {
        CQentXPView* view = SaveAsViewOf(doc);
        if (!view) return nullptr;
        CQentXPView::CRenderTarget target;
        target.width = width;
        target.height = height;
        target.dpi = dpi;
        target.bits = bitsPerPixel;
        return view->RenderToRaster(target);
    }
    CRaster* RenderWithoutVectors(CQentXPDoc* doc, int width, int height, int dpi, int bitsPerPixel) override {
        CQentXPView* view = SaveAsViewOf(doc);
        if (!view) return nullptr;
        CVectorsHidden hidden(view);
        return RenderToRaster(doc, width, height, dpi, bitsPerPixel);
    }
};

// glyphkit's profile section lives under the application's key.
class CAppGlyphkitHost : public IGlyphkitHost {
public:
    int GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) override {
        CWinApp* app = AfxGetApp();
        return app ? static_cast<int>(app->GetProfileInt(section, entry, defaultValue))
                   : IGlyphkitHost::GetProfileInt(section, entry, defaultValue);
    }
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) override {
        CWinApp* app = AfxGetApp();
        return app ? app->WriteProfileInt(section, entry, value) : IGlyphkitHost::WriteProfileInt(section, entry, value);
    }
    void ShowMessage(LPCTSTR text) override { AfxMessageBox(text ? text : "", MB_OK); }
};

}  // namespace

struct CAppHosts::Impl {
    CAppCommonHost common;
    CAppRasterHost raster;
    CAppVectorHost vector;
    CAppRasterDialogsHost rasterDialogs;
    CAppGlyphkitHost glyphkit;
    CAppDocumentHost document;
    CAppViewHost view;
    CAppSaveAsHost saveAs;
    CSaveAsCadQuestions cadQuestions;
    ICommonHost* prevCommon = nullptr;
    IRasterHost* prevRaster = nullptr;
    IVectorHost* prevVector = nullptr;
    IRasterDialogsHost* prevRasterDialogs = nullptr;
    IGlyphkitHost* prevGlyphkit = nullptr;
    IDocumentHost* prevDocument = nullptr;
    IViewHost* prevView = nullptr;
    ISaveAsHost* prevSaveAs = nullptr;
    ICadExchangeHost* prevCadQuestions = nullptr;
    // Status text and progress of the main window (the main frame attaches its status bar).
    CStatusServices status;
    CStatusServices* prevStatus = nullptr;
};

CAppHosts::CAppHosts() : m_impl(std::make_unique<Impl>()) {
    m_impl->prevStatus = RegisterStatusServices(&m_impl->status);
    m_impl->prevCommon = SetCommonHost(&m_impl->common);
    m_impl->prevRaster = SetRasterHost(&m_impl->raster);
    m_impl->prevVector = SetVectorHost(&m_impl->vector);
    m_impl->prevRasterDialogs = SetRasterDialogsHost(&m_impl->rasterDialogs);
    m_impl->prevGlyphkit = SetGlyphkitHost(&m_impl->glyphkit);
    m_impl->prevDocument = SetDocumentHost(&m_impl->document);
    InstallForeignReaders();
    m_impl->prevView = SetViewHost(&m_impl->view);
    m_impl->prevSaveAs = SetSaveAsHost(&m_impl->saveAs);
    m_impl->prevCadQuestions = SetCadExchangeHost(&m_impl->cadQuestions);
}

CAppHosts::~CAppHosts() {
    SetCadExchangeHost(m_impl->prevCadQuestions);
    SetSaveAsHost(m_impl->prevSaveAs);
    SetViewHost(m_impl->prevView);
    SetDocumentHost(m_impl->prevDocument);
    SetGlyphkitHost(m_impl->prevGlyphkit);
    SetRasterDialogsHost(m_impl->prevRasterDialogs);
    SetVectorHost(m_impl->prevVector);
    SetRasterHost(m_impl->prevRaster);
    SetCommonHost(m_impl->prevCommon);
    RegisterStatusServices(m_impl->prevStatus);
}
