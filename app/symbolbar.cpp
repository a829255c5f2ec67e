/*
 * Runs a dockable panel that has a toolbar with a folder box on top and a list of symbol pictures
 * below. The folder comes from the settings, is loaded into the list when the window is created
 * and goes back to the settings when it is destroyed. Changing the library and pasting a symbol
 * both end in LoadLibrary, and the box text is refreshed through the list's m_onFolder callback
 * and at each resize. SetSettings and SetDefaultFolder must be called before the window is created
 * to affect the first load.
 */
#include "app/symbolbar.h"

#include <algorithm>

#include "app/dsetting.h"
#include "app/programdefault.h"
#include "common/dialogs/filepath.h"
#include "common/sysutil.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/emf.h"
#include "platform/winapi/atomicfile.h"
#include "platform/winapi/clipboard.h"

IMPLEMENT_DYNAMIC(CMySymbolBar, CBCGPDockingControlBar)

BOOL WriteSymbolFile(const CString& path, HENHMETAFILE hEmf, std::string* error) {
    if (!hEmf) {
        if (error) *error = "The clipboard holds no picture.";
        return FALSE;
    }
    // With a null buffer the call returns only the size needed. The second call must then copy
    // exactly that many bytes; anything else counts as unreadable, and the target file is not
    // touched.
    const UINT size = GetEnhMetaFileBits(hEmf, 0, nullptr);
    std::vector<BYTE> bits(size);
    if (size == 0 || GetEnhMetaFileBits(hEmf, size, bits.data()) != size) {
        if (error) *error = "The picture cannot be read.";
        return FALSE;
    }
    const morvalen::winapi::AtomicResult result =
            morvalen::winapi::WriteFileAtomic(static_cast<LPCTSTR>(path), bits.data(), bits.size());
    if (!result.Ok()) {
        if (error) *error = result.Text();
        return FALSE;
    }
    return TRUE;
}

BEGIN_MESSAGE_MAP(CMySymbolBar, CBCGPDockingControlBar)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_PAINT()
END_MESSAGE_MAP()

void CMySymbolBar::SetSettings(CDefault* pSettings) {
    m_pSettings = pSettings;
    if (pSettings) m_strFolder = AsFolder(pSettings->m_strSymbolPath);
}

int CMySymbolBar::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBCGPDockingControlBar::OnCreate(lpCreateStruct) == -1) return -1;
    AddDockBarToolbars();
    if (!m_wndToolBar.CreateEx(this, 0, WS_CHILD | WS_VISIBLE) || !m_wndToolBar.LoadToolBar(535)) return -1;
    m_strBoxText.Empty();
    // Set before the first LoadFolder below, so that a folder reported during that load already
    // reaches the box.
    m_wndList.m_onFolder = [this](const CString& folder) { ShowFolderInBox(folder); };
    if (!m_wndList.Create(GetParent(), this)) return -1;
    // Falls back to the default folder, then to Symbols/Fire/ beside the program. The replacement
    // is stored in m_strFolder, so it is also what OnDestroy saves.
    if (!IsExistingFolder(m_strFolder))
        m_strFolder = !m_strDefaultFolder.IsEmpty() ? m_strDefaultFolder : GetModuleFolderFile("Symbols/Fire/");
    if (!m_strFolder.IsEmpty()) m_wndList.LoadFolder(m_strFolder);
    return 0;
}

void CMySymbolBar::OnDestroy() {
    if (m_pSettings) m_pSettings->m_strSymbolPath = m_strFolder;
    CBCGPDockingControlBar::OnDestroy();
}

void CMySymbolBar::ShowFolderInBox(const CString& folder) {
    // Folders are kept with a trailing '/', which is dropped for display: "/lib/Fire/" shows as
    // "/lib/Fire".
    const CString shown = folder.IsEmpty() ? CString() : folder.Left(folder.GetLength() - 1);
    CClientDC dc(this);
    // The kit's regular font.
    CFont font;
    // The size is in tenths of a point, so 90 means 9 points.
    font.CreatePointFont(90, "Sans", &dc);
    CFont* old = dc.SelectObject(&font);
    // On a display the box shows its text in the display's font: measured in
    // that, the shortened path keeps its last folder name in sight.
    m_strBoxText = AfxTextNeed(AfxTextPart::Plain, "W") > 0
                       ? CompactPathToWidth(shown, [](const CString& s) { return AfxTextNeed(AfxTextPart::Plain, s); }, m_nBoxWidth - 5)
                       : CompactPathToWidth(shown, &dc, m_nBoxWidth - 5);
    // The local font is destroyed before the DC, so it must be deselected first.
    dc.SelectObject(old);
    if (CWnd* box = m_wndToolBar.m_hWnd ? m_wndToolBar.GetDlgItem(kLibraryBox) : nullptr)
        box->SetWindowText(m_strBoxText);
}

void CMySymbolBar::OnSize(UINT nType, int cx, int cy) {
    CBCGPDockingControlBar::OnSize(nType, cx, cy);
    // A size message can arrive before OnCreate has made the toolbar.
    if (!m_wndToolBar.m_hWnd) return;
    CRect bar;
    m_wndToolBar.GetWindowRect(&bar);
    m_wndToolBar.MoveWindow(1, 1, std::max(cx - 2, 0), std::max(bar.Height(), 0));
    // The box keeps its left edge and takes the width the buttons after it
    // leave (at least the room of two small picture buttons); they follow it
    // in one row up to the toolbar's right edge.
    std::vector<CRect>& rects = m_wndToolBar.m_rects;
    // The first rectangle is the box, the rest are the buttons. With cx 302, left edge 0 and two
    // buttons of 23, the buttons count as 65, not 46, so the box gets 300 - 65 = 235 and the
    // buttons start at 235 and 258. With cx 100 only 33 would remain, so kMinBoxWidth makes it 50.
    if (!rects.empty()) {
        m_nBoxLeft = rects.front().left;
        int after = 0;
        for (size_t i = 1; i < rects.size(); ++i) after += rects[i].Width();
        m_nBoxWidth = std::max((cx - 2) - m_nBoxLeft - std::max(after, 65), kMinBoxWidth);
        rects.front().right = m_nBoxLeft + m_nBoxWidth;
        int x = rects.front().right;
        for (size_t i = 1; i < rects.size(); ++i) {
            const int width = rects[i].Width();
            rects[i] = CRect(x, rects.front().top, x + width, rects.front().top + rects[i].Height());
            x += width;
        }
    }
    m_wndToolBar.PlaceButtons();
    // Must follow the width calculation, because the path is shortened to fit m_nBoxWidth.
    ShowFolderInBox(m_strFolder);
    m_wndToolBar.Invalidate();
    // One pixel of border above the toolbar and two of gap below it: a toolbar 26 high puts the
    // list at 29.
    const int listTop = 1 + bar.Height() + 2;
    if (m_wndList.m_hWnd) m_wndList.MoveWindow(1, listTop, std::max(cx - 2, 0), std::max(cy - 1 - listTop, 0));
}

void CMySymbolBar::OnPaint() {
    CPaintDC dc(this);
    FrameBarParts(this, &dc, {&m_wndToolBar, &m_wndList});
}

void CMySymbolBar::LoadLibrary(const CString& folder) {
    // AsFolder keeps the form with the trailing '/' that ShowFolderInBox relies on.
    m_strFolder = AsFolder(folder);
    m_wndList.LoadFolder(m_strFolder);
}

void CMySymbolBar::OnChangeLibrary() {
    // The dialog works on a copy, so cancelling leaves the current library as it is.
    CString folder = m_strFolder;
    const CString title = AfxLoadStringOr(540, "Select symbol library");
    if (CFolderBrowse(title, folder)) LoadLibrary(folder);
}

// The clipboard owns the handle it returns, so the metafile is copied before the clipboard is
// closed. Closing it before the dialog opens also keeps it free for other programs while the user
// picks a name. The copy belongs to this function.
void CMySymbolBar::OnPasteSymbol() {
    if (!::OpenClipboard(m_hWnd)) return;
    HENHMETAFILE copy = nullptr;
    if (HANDLE h = ::GetClipboardData(CF_ENHMETAFILE))
        copy = CopyEnhMetaFile(reinterpret_cast<HENHMETAFILE>(h), nullptr);
    ::CloseClipboard();
    // Nothing is asked, and no file replaced, without a picture.
    if (!copy) {
        AfxMessageBox("The clipboard holds no symbol to paste.", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CFileDialogEx dlg(FALSE, ".emf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "Enhanced Metafile(*.emf)|*.emf||", this);
    dlg.m_ofn.strInitialDir = m_strFolder;
    if (dlg.DoModal() == IDOK) {
        const CString path = dlg.GetPathName();
        std::string error;
        if (WriteSymbolFile(path, copy, &error)) {
            // The slash stays in the folder: "/lib/Fire/a.emf" gives "/lib/Fire/". Saving in the
            // current library reloads it to list the new symbol, and saving elsewhere switches the
            // bar to that folder.
            LoadLibrary(path.Left(path.ReverseFind('/') + 1));
        } else {
            CString text;
            text.Format("The symbol cannot be written to %s:\n%s\nThe file was left as it was.",
                        static_cast<LPCTSTR>(path), error.c_str());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    // Reached after a cancel, a failed write and a success alike, so the copy is freed once in
    // each case.
    DeleteEnhMetaFile(copy);
}
