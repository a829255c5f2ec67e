// Saving helpers: the archive guard that lets a second reader open the file
// behind an archive, the two save dialogs with an option check box and the
// order of the Save As file types.
#pragma once

#include "afxdlgs.h"

class CArchive;

// Closes the archive's file for its lifetime and opens it again at the same
// position afterwards (shared for reading).
class CDisableArcive : public CObject {
    DECLARE_DYNAMIC(CDisableArcive)
public:
    explicit CDisableArcive(CArchive& ar);
    ~CDisableArcive() override;

    CArchive& m_ar;
    CString m_strPath;
    ULONGLONG m_nPosition = 0;
};

// The check box of the save dialogs.
constexpr UINT kSaveOptionCheckBox = 1299;

// A save dialog with the check box 1299. The option: 0 disabled and
// unchecked, 1 enabled and unchecked, 2 enabled and checked; after DoModal
// it holds the user's choice (1 or 2, or 0 when it was disabled).
class CFileDialogSaveOption : public CFileDialog {
    DECLARE_DYNAMIC(CFileDialogSaveOption)
public:
    CFileDialogSaveOption(UINT templateId, LPCTSTR label, int option, LPCTSTR defExt, LPCTSTR fileName,
                          DWORD flags, LPCTSTR filter, CWnd* parent);
    INT_PTR DoModal() override;
    // The box was clicked: the option follows its state (used by the dialog
    // while it runs and by tests).
    void OnOptionClicked(BOOL checked);

    int m_nOption;
    UINT m_nTemplate;
};

// Template 527 with "Include vectors".
class CFileDialogSaveDwg : public CFileDialogSaveOption {
    DECLARE_DYNAMIC(CFileDialogSaveDwg)
public:
    CFileDialogSaveDwg(int option, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent);
};

// Template 1554 with "Only selected area".
class CFileDialogSaveRaster : public CFileDialogSaveOption {
    DECLARE_DYNAMIC(CFileDialogSaveRaster)
public:
    CFileDialogSaveRaster(int option, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                          CWnd* parent);
};

// A Save As file type: its name, extension (without the dot), what kind of
// writer takes it (0 raster format, 1 DWG or DXF, 2 DWF, 3 vector export,
// 4 native document, 5 DGN) and the writer's code for it.
struct CSaveAsFT {
    CSaveAsFT(const CString& name, const CString& ext, int kind = 0, int code = 0)
        : m_strName(name), m_strExt(ext), m_nKind(kind), m_nCode(code) {}
    CString m_strName;
    CString m_strExt;
    int m_nKind;
    int m_nCode;
};

// qsort comparison of two CSaveAsFT pointers: name followed by extension,
// without regard to case.
int CompareSaveAsTypes(const void* a, const void* b);

// A save dialog's flags without "file must exist" (OFN_FILEMUSTEXIST).
constexpr DWORD SaveDialogFlags(DWORD flags) { return flags & ~0x1000u; }
