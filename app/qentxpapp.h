// The application object of the program: one object for the life of the
// process. Start-up (InitInstance) decides whether the process serves one
// raster request of the plug-in or runs the editor, and prepares the editor:
// settings, profile keys, the UI kit's managers, the document template, the
// main frame, shell registration, clipboard formats and a temporary file. Run
// guards the message loop; ExitInstance and the destructor release all of it
// in a fixed order.
//
// The steps that other parts of the program provide are virtual members with
// the framework's behaviour (or none) until those parts exist; tests replace
// them too.
#pragma once

#include <memory>

#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/uikit/uikit.h"

class CAppHosts;
class CDC;
class CTRaster;
// The drawing a comparison hands to the next new document (database, raster,
// title, tool, the two compared documents); the new document takes it.
struct CDocPackage;
using CCompareSeed = CDocPackage;
class CDefault;
class CRaster;
class CRasterRequestHandler;
class IRequestDisplay;
class CTimer;
class ITimerClock;

class CQentXPApp : public CWinApp, public CBCGPWorkspace {
    DECLARE_DYNAMIC(CQentXPApp)
public:
    static constexpr UINT kDocTemplateId = 129;
    static constexpr UINT kMainFrameId = 128;
    static constexpr int kRecentFiles = 8;
    static constexpr UINT kUserToolsDummy = 32936;
    static constexpr UINT kUserToolFirst = 32937;
    static constexpr UINT kUserToolLast = 32946;

    CQentXPApp();
    ~CQentXPApp() override;

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The screen outside the program's windows, which the display provides:
    // the colour of a screen pixel (FALSE without a display), and the pointer
    // held for a window while it is anywhere on the screen (hold FALSE lets
    // it go).
    virtual BOOL ReadScreenPixel(const POINT& screen, COLORREF& colour) { return FALSE; }
    virtual void HoldPointerFor(CWnd* window, BOOL hold) {}
    // The main frame's summary of the selection's attributes starts over;
    // the program's main frame keeps it (nothing without one).
    virtual void ResetSelectionInfo() {}
    // Every left-button press that passes PreTranslateMessage; the program's
    // main frame counts them for its context tab (nothing without one).
    virtual void OnLeftButtonPress() {}

    // The drawing comparison: the result of two aligned 1-bit rasters of w x h
    // opens as a new document (the rasters are changed, the caller keeps and
    // deletes them; FALSE: no result); the legend metafile of a settings text,
    // measured on the main window (null when it cannot be drawn); the soft
    // shadow of the legend's boxes.
    BOOL CompareDrawings(CTRaster* original, CTRaster* revision, int w, int h, int dpi);
    HENHMETAFILE MakeCompareLegend(const CString& settings);
    static void DrawShadow(CDC* dc, const CRect& rect);

    // The program settings: loaded at start-up, saved when deleted at the end.
    CDefault* m_pDefault = nullptr;
    // The open-file dialog, created at the end of start-up and kept.
    CFileDialog* m_pOpenDlg = nullptr;
    // Data a command leaves for the next new document, which takes it over:
    // the new-job choices, a scanned raster (m_bSeedPending while the document
    // is made from it) and a comparison result. What is still pending at exit
    // is deleted.
    CObject* m_pNewJobDlg = nullptr;
    CRaster* m_pSeedRaster = nullptr;
    BOOL m_bSeedPending = FALSE;
    CCompareSeed* m_pCompareSeed = nullptr;
    // The current document (set by the document and the view).
    CDocument* m_pCurrentDoc = nullptr;
    // The registered clipboard formats "Morvalen Raster Pakage" and
    // "Morvalen Vector Pakage V51".
    UINT m_nRasterClipFormat = 0;
    UINT m_nVectorClipFormat = 0;
    // The temporary "MV" file reserved at start-up; empty when none could be
    // made (its users report that).
    CString m_strTempFile;
    // The stopwatch of the idle animation, made with the object. The
    // program's stopwatches read the clock of its window timers.
    CTimer* m_pIdleTimer = nullptr;
    // Non-zero while a view prints: the idle animation pauses.
    int m_nPrintGate = 0;

    // The exit code of a start-up that found no display.
    static constexpr int kNoDisplayExit = 2;

protected:
    // After the request check: the display the editor's windows show on;
    // FALSE when there is none, which ends start-up with exit code 2 before
    // any setting or file is touched.
    virtual BOOL StartDisplay() { return TRUE; }
    // Step 1: the handler whose operations serve a request of the plug-in.
    virtual CRasterRequestHandler& GetRequestHandler();
    // The display its clipboard requests use (null: none, they fail).
    virtual IRequestDisplay* GetRequestDisplay() { return nullptr; }
    // Step 3: object services; FALSE ends start-up with a message.
    virtual BOOL InitOle();
    // Step 8: dialogs of the program's higher parts, registered after the
    // tools' own dialogs so that they take precedence.
    virtual void RegisterProgramDialogs() {}
    // Step 11: the run-time class of the program's tooltip control (null: the
    // kit's own).
    virtual CRuntimeClass* GetToolTipClass();
    // Step 13: template 129 (document, child frame, view).
    virtual CDocTemplate* CreateDocTemplate();
    // Step 14: the main frame 128, loaded; null when it cannot be loaded.
    virtual CFrameWnd* CreateMainFrame();
    // Step 17: the file associations' start-up check (bAssocInited: the
    // associations were initialised before).
    virtual void CheckFileAssociations(BOOL bAssocInited);
    // Step 21: the open-file dialog.
    virtual CFileDialog* CreateOpenDialog();
    // The error dialog of an exception that escaped the message loop: IDOK
    // saves the work first, IDCANCEL does not.
    virtual int ShowExceptionError();

private:
    ITimerClock* m_pPrevClock = nullptr;
    BOOL m_bNoDisplay = FALSE;
    // The program's side of the lower layers' services while the editor runs.
    std::unique_ptr<CAppHosts> m_pHosts;
    // The steps of start-up after the request check, in order.
    BOOL StartEditor();
    void CheckProgramVersion();
    void OpenCommandLineFiles();
    void ReserveTempFile();
    // The orderly end after an exception escaped the message loop.
    void EndAfterException();
};

// The application object (the framework's one application, as
// CQentXPApp), or null when there is none.
CQentXPApp* GetQentXPApp();
