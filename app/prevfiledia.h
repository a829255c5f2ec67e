// The open-file dialog with a preview: the desktop's file chooser with a
// check box "Preview image" and an area beside the file list that shows a
// thumbnail of the file under the cursor. One object is made at start-up and
// reused by every File > Open; the check box's state is kept in the setting
// "ShowPreview".
#pragma once

#include "afxdlgs.h"
#include "common/dialogs/filepath.h"

class CBitmap;
class CDefault;

class CPrevFileDia : public CFileDialogEx {
    DECLARE_DYNAMIC(CPrevFileDia)
public:
    // The child template beside the standard controls: the placeholder of
    // the standard controls, the check box and the hidden group box whose
    // rectangle is the preview area.
    static constexpr UINT IDD = 520;
    static constexpr int IDC_STANDARD = 1119;
    static constexpr int IDC_PREVIEW = 1132;
    static constexpr int IDC_PREVIEW_AREA = 1228;
    static AFX_DLGTEMPLATE Template();

    // The base dialog with the pane of template 520; m_bPreview from
    // "ShowPreview" of the settings (which the object does not own; null:
    // preview on, nothing stored).
    CPrevFileDia(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags, LPCTSTR lpszFilter,
                 CWnd* pParentWnd, CDefault* pSettings);
    // "ShowPreview" = m_bPreview.
    ~CPrevFileDia() override;

    // A new file under the cursor (not empty, not the last one) repaints the
    // preview area.
    void OnFileNameChange() override;
    LRESULT OnPaneMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The pane's messages: WM_INITDIALOG sets the box from m_bPreview;
    // WM_COMMAND of the box takes its state and repaints (returns 1); the
    // control-colour messages give the program's dialog brush (transparent
    // text); WM_PAINT draws the thumbnail into the area, or the empty framed
    // area when the box is off or the path names no file.
    LRESULT PreviewHookProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The path last reported as the current selection.
    CString m_strCurrentPath;
    // The state of the check box.
    BOOL m_bPreview = TRUE;

private:
    CDefault* m_pSettings;
    void PaintPreview(HDC hdc);
};

// A new bitmap (the caller deletes it) of the file fitted into size x size
// pixels: a PDF's first page, a raster image, an enhanced metafile, the
// stored preview of a DWG drawing, the first page of an HP-GL plot, else the
// icon of the file's type (or a white square when the desktop gives none).
// Never null for a size of at least 1; errors of the readers are not shown.
CBitmap* MakePreviewBitmap(const CString& path, int size);
