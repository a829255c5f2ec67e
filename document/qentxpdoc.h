// CQentXPDoc: the document of the program. One document holds one drawing of
// one kind (1 vector, 2 raster, 3 DWG, 4 HP-GL/2, 5 WMF, 6 PDF, 7 DGN); once
// loaded it always owns a vector database (markup, vector entities, layers,
// one page record per page) and a raster (the image, or a header-only raster
// that gives the page its size). Its files (Serialize, docserialize.cpp) are
// the ".qzj" container, the side-car markup forms and the path-less vector
// archive; saving (DoSave, docsave.cpp) keeps foreign files untouched.
//
// Everything the document unpacks or converts lives in its private folder
// (mkdtemp, 0700), which goes with the document.
#pragma once

#include <map>
#include <vector>

#include "afxwin.h"
#include "document/privatefolder.h"
#include "vector/vglobals.h"

class CFileDialog;
class CFileDialogSaveRaster;
class CQZVdb;
class CQZVPage;
class CRaster;
class CRgn;
class CUndo;
class CVSettings;
class CWmf;
class CEntitySet;
class IDocView;

// One layout of a vector document made for a DWG: its name and id.
struct CLayoutEntry {
    CString strName;
    GUID id{};
};

class CQentXPDoc : public CDocument, public IUndoOwner {
    DECLARE_DYNCREATE(CQentXPDoc)
public:
    CQentXPDoc();
    ~CQentXPDoc() override;

    // --- MFC overrides ----------------------------------------------------------------
    void Serialize(CArchive& ar) override;
    void SetModifiedFlag(BOOL bModified = TRUE) override;
    BOOL IsModified() override { return CDocument::IsModified(); }
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE) override;
    void DeleteContents() override;

    // --- IUndoOwner ---------------------------------------------------------------------
    CUndo*& UndoHead() override { return m_pUndo; }
    int GetCurrentPage() const override { return m_nCurPage; }
    int GetDocKind() const override { return m_nKind; }
    BOOL HasBlackBackground() const override;
    CQZVdb* GetVdb() override { return m_pVdb; }

    // --- contents -----------------------------------------------------------------------
    // Deletes what the last file gave (see the Part order): raster, metafile
    // pages, CAD hosts, PDF reader, vector database, selection region, kept
    // raster dialog, undo list, layouts, temporary files; resets every view.
    void ResetContents();
    // A new temporary file name in the document's private folder, remembered
    // in m_aTempFiles ("" when no folder can be made).
    CString NewTempFile();

    // --- pages --------------------------------------------------------------------------
    // The values of the current page's record. A page that does not exist yet
    // is appended (with the ones before it); a negative page or one from
    // 65 536 up raises the invalid-argument exception.
    double* GetPageScale();
    int* GetPageUnit();
    double* GetPageRotation();
    double* GetPageOrigoX();
    double* GetPageOrigoY();
    double* GetPageDwgPunit();
    double* GetPageDwgSize();
    BYTE* PreparePageScale();
    // The page record of page n through the growth rule.
    CQZVPage* PageRecord(int n);

    // Width and height of the drawing in world units, by kind.
    CSize GetDrawingSize();
    // Selects page index (how: 0 scrolled down past the end, 1 up past the
    // beginning, 2 any other change); TRUE when the page changed.
    BOOL SetPage(int index, IDocView* pView, BOOL bTellFrame, int how);
    void UpdateFramePages();
    CString GetInfoText(BOOL bFullPath);
    ULONGLONG GetFileSize();
    BOOL PostSaveAsPdf();

    // The kind's name for the information text and the run script.
    static LPCTSTR KindName(int kind);

    // --- document and corner commands (doccommands.cpp, doccorners.cpp) ----------------
    // Before the document closes: TRUE lets it close. Saving disabled closes
    // without saving (or starts the PDF save); a foreign file is offered as
    // its side-car (plan.tif as plan.tif.qzj) and keeps its path name.
    BOOL SaveModified() override;
    // The views' tools give the document what they hold for it (IDocView::CommitToolWork).
    void CommitToolWork();
    // One step back: the selection is dropped, a bracketed edit goes whole.
    void UndoLast(BOOL bUpdateViews);
    // Turns the page by angle (radians, clockwise on the screen); relative
    // adds it to the page's rotation. With rotateVectors the entities turn
    // about the origin and move back onto the drawing, and the undo list is
    // emptied.
    void RotateDocument(double angle, BOOL relative, BOOL rotateVectors);
    // The user's quarter turn of the current page (relative): one undo step
    // that turns the page back, so the records made before it still fit the
    // page they were made on; the list is kept.
    void RotateAsUndoStep(double angle, BOOL rotateVectors);
    // RotateDocument; keepUndo: the undo list stays (the turn is undone as a step of its own).
    void TurnPage(double angle, BOOL relative, BOOL rotateVectors, BOOL keepUndo);
    // A drawing just read is shown at its page's recorded rotation (when it
    // exceeds 0.01 in magnitude); the markup was kept turned already.
    void TurnToRecordedRotation();
    void UpdatePathName();
    // The markup of a foreign drawing from the file; FALSE (with string 430
    // shown, the database loaded and without load and save path) when it
    // does not read.
    BOOL LoadMarkup(const CString& loadPath);
    // The raster tools and commands work on the raster: kind 2, or kind 1
    // with a loaded raster and no layout list.
    BOOL HasEditableRaster();
    // The size the Size command gives a raster of size have for a request:
    // the request with the raster's aspect ratio kept inside it.
    static CSize FitSizeInside(CSize have, CSize request);
    // The Size command after its dialog: the fitted size (a side below 1
    // changes nothing) and the resolution.
    void ApplyRasterSize(CSize request, int dpi);

    afx_msg void OnRasterInvert();
    afx_msg void OnRasterMirrorHorizontal();
    afx_msg void OnRasterMirrorVertical();
    afx_msg void OnRasterCrop();
    afx_msg void OnRasterDespeckle();
    afx_msg void OnRasterFillHoles();
    afx_msg void OnRasterSize();
    afx_msg void OnRasterColorDepth();
    afx_msg void OnRasterColorReduction();
    afx_msg void OnCloseRaster();
    afx_msg void OnCloseDwg();
    afx_msg void OnNewEntityProperties();
    afx_msg void OnEditUndo();
    afx_msg void OnConvertEntity(UINT id);
    afx_msg void OnBreak();
    afx_msg void OnBreakPoly();
    afx_msg void OnExplode();
    afx_msg void OnReturnAndUpdate();
    afx_msg void OnSaveCroppedAndOpenNext();
    afx_msg void OnFastDwgViewing();
    afx_msg void OnInsertCorner();
    afx_msg void OnLockCorner();
    afx_msg void OnUpdateEditableRaster(CCmdUI* pCmdUI);
    afx_msg void OnUpdateRasterCrop(CCmdUI* pCmdUI);
    afx_msg void OnUpdateBilevelRaster(CCmdUI* pCmdUI);
    afx_msg void OnUpdateColourRaster(CCmdUI* pCmdUI);
    afx_msg void OnUpdateCloseDwg(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDwgKind(CCmdUI* pCmdUI);
    afx_msg void OnUpdateKindSet(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAlways(CCmdUI* pCmdUI);
    afx_msg void OnUpdateEditUndo(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSave(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFileSaveAs(CCmdUI* pCmdUI);
    // Save As (saveas.cpp): any format the shown contents can be written in.
    afx_msg void OnFileSaveAs();
    // The raster, the vectors, the DWG drawing to files of their own (saveparts.cpp).
    afx_msg void OnSaveRasterAs();
    afx_msg void OnSaveVectorsAs();
    afx_msg void OnSaveDwgAs();
    afx_msg void OnDwgSize();
    afx_msg void OnPdfSettings();
    afx_msg void OnUpdateSaveRasterAs(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSaveVectors(CCmdUI* pCmdUI);
    afx_msg void OnUpdatePageList(CCmdUI* pCmdUI);
    afx_msg void OnUpdateFastDwgViewing(CCmdUI* pCmdUI);

    // --- members (see the Part's table) -------------------------------------------------
    CQZVdb* m_pVdb = nullptr;
    CRaster* m_pRaster = nullptr;
    CObject* m_pDwg = nullptr;   // DWG host (kind 3), made by the foreign readers
    CObject* m_pDgn = nullptr;   // DGN host (kind 7)
    CWmf* m_pWmf = nullptr;      // metafile pages (kinds 4, 5)
    CObject* m_pPdf = nullptr;   // PDF reader (kind 6)
    CRgn* m_pRasterSel = nullptr;
    CVSettings* m_pVSettings = nullptr;
    CUndo* m_pUndo = nullptr;
    BOOL m_bSideCar = FALSE;
    CEntitySet* m_pShownOnly = nullptr;
    bool m_bExporting = false;
    bool m_bFirstPage = true;
    bool m_bNewCadMarkup = false;
    CObject* m_pManAdjust = nullptr;
    bool m_bThumbnailValid = false;
    CBitmap m_bmThumbnail;   // the view's picture of the drawing, at most 128 x 128
    std::map<int, CLayoutEntry> m_mapLayouts;
    CString m_strSourcePath;
    CFileDialogSaveRaster* m_pSaveRasterDlg = nullptr;
    CFileDialog* m_pSaveVectorDlg = nullptr;
    int m_nSaveRasterFormat = -1;
    CString m_strSaveFile;  // the file name both kept save dialogs use
    CStringArray m_aTempFiles;
    int m_nCurPage = 0;
    int m_nPageCount = 1;
    int m_nKind = 0;
    int m_nInitialTool = 13;

    CPrivateFolder m_folder;
    // Why the last read gave no document (shown once by OnOpenDocument).
    CString m_strReadError;
    // What the cannot-read dialog shows when no foreign reader took the file
    // (the path and a reader's reason); empty otherwise.
    CString m_strCantRead;

    // Reading steps of Serialize (docserialize.cpp), public for the readers
    // other parts of the program add.
    // A header-only 300-dpi raster of the database's extent.
    void MakePageRaster();
    // The document becomes a vector document of the database.
    void TakeVectorDatabase(CQZVdb* pVdb);
    // Reads the XML container (root "QZJ") of the text; FALSE when its
    // vector database does not read.
    BOOL ReadXmlDocument(const CString& text);
    // The DWG layout list from the database's layout text ("DWG#{guid}#name#...").
    void RebuildLayouts();

    // Foreign drawings (foreignchain.cpp): the readers in their order; FALSE
    // with m_strReadError when none takes the file.
    BOOL OpenForeignFile(const CString& path);
    // Ends the chain: the cannot-read text for path with the reason (the text
    // for files nobody recognises when empty); FALSE.
    BOOL CantReadForeignFile(const CString& path, const CString& reason);
    // The side-car markup file of a foreign drawing: path + ".QZJ", else
    // path + ".LV5"; "" when there is none.
    static CString FindSideCar(const CString& path);
    // A new vector database over the drawing (size in units of unitsPerInch)
    // with its side-car markup, one page record per page; cad 3 or 7 for a CAD
    // host (copies are made from page 0; a design's page 0 takes modelUnit
    // first). TRUE when side-car markup was loaded.
    BOOL SetUpMarkup(int width, int height, int unitsPerInch, const CString& path, int cad, int modelUnit = -1);
    // Kind 3: the size of the current layout's document rectangle; selecting
    // a layout as the current page (scale set-up, header-only page raster).
    CSize GetCadDrawingSize();
    void SelectCadPage(int index);

private:
    void StoreContainer(CArchive& ar);
    void LoadDocument(CArchive& ar);
    void LoadPathless(CArchive& ar);
    // An old X-file (version 3.0 and up) after its header: the vectorisation
    // set, the vector database, the raster, the kind (from 5.2) and the
    // kind's drawing or metafile data (oldxfile.cpp). FALSE when the database
    // or the raster is missing.
    BOOL ReadOldXFile(CArchive& ar);
    // The bytes in a new temporary file of the document; "" when none can be made.
    CString WritePartFile(const std::vector<BYTE>& bytes);
    BOOL LoadContainer(const CString& path);
    // Deletes raster, metafile pages, PDF reader, CAD hosts, selection region
    // and the kept raster dialog.
    void DeleteParts();
    void DeleteUndoList();
    void DeleteTempFiles();
    void SetProgress(int percent);
    // Document commands: a raster edit with its undo record (of the region,
    // or the whole page) and the repaint; the setting "DisableFunctions".
    template <class Edit>
    void EditRaster(CRgn* undoRegion, Edit edit);
    int DisabledFunctions();
    // One of the two undo brackets around a compound edit (none while undo
    // does not record).
    void PushUndoBracket();
    // Every view repaints the world rectangle.
    void RepaintWorld(const RECT& r);
    DECLARE_MESSAGE_MAP()
};

// The document registered as current (g_pActiveDoc), or null.
CQentXPDoc* GetActiveDocument();
