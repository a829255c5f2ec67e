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
#include <string>
#include <vector>

#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/uikit/uikit.h"

class CAppHosts;
struct CDdeCommand;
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

// Picks the scan source among the names the scanner layer lists: its index,
// or -1 for none.
class IScanSourceChooser {
public:
    virtual ~IScanSourceChooser() = default;
    virtual int Choose(const std::vector<CString>& names) = 0;
};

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

    // --- program-wide commands (appcommands.cpp) ---
    static constexpr UINT kSelectScanSource = 32790;
    static constexpr UINT kScanDeviceDialog = 32792;
    static constexpr UINT kScanOwnDialog = 33018;
    static constexpr UINT kPenWidth = 32879;
    static constexpr UINT kSettings = 32789;
    static constexpr UINT kAssociations = 33105;
    // Posted to the program's top-level windows, and sent to the clients of
    // the command endpoint, after a command text that succeeded.
    static constexpr const char* kDdeReadyMessage = "Qent_LU5_DDE_Message_Ready";
    // The command language (ddecommand.h): TRUE when every piece ran.
    BOOL OnDDECommand(LPTSTR lpszCommand) override;
    // One animation step of the selection frames at most every 50 ms of the
    // window timers' clock, none while a view prints.
    BOOL OnIdle(LONG lCount) override;
    // Opens (or activates) the file through the template; the document's
    // path name is brought up to date.
    CDocument* OpenDocumentFile(LPCTSTR lpszFileName) override;
    // The first open document whose path is the same file as path (both
    // made canonical; names compare exactly). Null for a relative path.
    CDocument* FindDocument(const CString& path);
    static void UnprotectDdeArgument(CString& text);
    // The phase of the marching frames, 0 .. 7.
    static int GetAnimPhase();
    static void SetAnimPhase(int phase);
    // The chooser of the scan source command (null: the program's list of
    // the sources).
    void SetScanSourceChooser(IScanSourceChooser* chooser);
    int ChooseScanSource(const std::vector<CString>& names);
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnSelectScanSource();
    afx_msg void OnScanDeviceDialog();
    // The program's scanner dialog; its settings scan into a new document.
    afx_msg void OnScanOwnDialog();
    afx_msg void OnPrintSetup();
    afx_msg void OnPenWidth();
    // The settings dialog, which re-applies the drawing display to the open
    // documents of the first template.
    afx_msg void OnSettings();
    // The file associations dialog as the user opens it (not start-up's check).
    afx_msg void OnAssociations() { CheckFileAssociations(FALSE); }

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
    // After a command text closed one document: the main frame's document
    // tabs come back in its tab style (nothing without the program's frame).
    virtual void AfterDdeClose() {}
    // The error dialog of an exception that escaped the message loop: IDOK
    // saves the work first, IDCANCEL does not.
    virtual int ShowExceptionError();

    DECLARE_MESSAGE_MAP()

private:
    BOOL RunDdeCommand(const CDdeCommand& command);
    void DdePrint(const CString& path, const std::vector<std::string>& args);
    CDocument* FindDdeDocument(const CString& path);
    BOOL SelectPrinterByName(const CString& name);
    void BroadcastDdeReady();
    void NewDocumentFromRaster(CRaster* raster);
    BOOL m_bDdeExit = FALSE;
    IScanSourceChooser* m_pScanChooser = nullptr;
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
