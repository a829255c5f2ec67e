/*
 * Fills the process-wide resource table with what the main frame looks up by id: accelerators,
 * title, menus, a command string and the ribbon's pictures. Each step first asks the table for the
 * id and leaves an entry that is already there untouched, so whatever registers an id first wins.
 * CMainFrame::LoadFrame adds the accelerators and the title before it creates the window, because
 * the framework then loads them under the same id. The picture files are found relative to the
 * running executable, not the working directory.
 */
#include "app/mainframeres.h"

#include <filesystem>

#include "winapi.h"

// Cuts the executable's path after its last '/', keeping the slash so that callers can append a
// name directly: "/opt/qent/app" has its last slash at index 9 and gives "/opt/qent/". Without a
// slash the result is empty, and names appended to it become relative to the working directory.
CString ProgramFolder() {
    char exe[4096] = {};
    const DWORD n = ::GetModuleFileName(nullptr, exe, sizeof exe);
    CString path(exe, static_cast<int>(n));
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash + 1) : CString();
}

CString RibbonImageFolder() { return ProgramFolder() + "ribbon/"; }

int AddImagesFromFolder(const CString& strFolder) {
    namespace fs = std::filesystem;
    // With the error code passed in, a folder that is missing or cannot be opened gives an empty
    // loop and the result 0 instead of an exception.
    std::error_code ec;
    int added = 0;
    for (const auto& entry : fs::directory_iterator(std::string(strFolder.GetString()), ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".png") continue;
        const std::string stem = entry.path().stem().string();
        // Only names of one to six digits pass, so stoul cannot throw and the largest id, 999999,
        // fits a UINT. Leading zeros drop out: "0156.png" and "156.png" both mean image 156, and
        // the one visited first is kept.
        if (stem.empty() || stem.size() > 6 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
        const UINT id = static_cast<UINT>(std::stoul(stem));
        CString existing;
        if (AfxGetResources().GetImagePath(id, &existing)) continue;
        AfxGetResources().AddImage(id, entry.path().string().c_str());
        ++added;
    }
    return added;
}

void AddCommandString(UINT nID, LPCTSTR lpszTooltip, LPCTSTR lpszDescription) {
    CString s;
    if (nID == 0 || AfxGetResources().GetString(nID, &s)) return;
    // The description comes first and the tooltip after the newline, the reverse of the parameter
    // order; a null text leaves its part empty.
    AfxGetResources().AddString(nID, CString(lpszDescription ? lpszDescription : "") + "\n" + (lpszTooltip ? lpszTooltip : ""));
}

void AddMainFrameAccelerators(UINT nID) {
    CResourceTable& res = AfxGetResources();
    if (res.GetAccelerators(nID)) return;
    // With FVIRTKEY the key is a virtual-key code, which for letters equals the capital's
    // character code. The letters below must stay capitals: 'p' (0x70) would be VK_F1.
    constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
    // Del: the frame's delete command; Esc: the view's cancel.
    constexpr WORD kCmdDeleteKey = 32773, kCmdEscapeKey = 32814;
    res.AddAccelerators(nID, {
                                 ACCEL{kCtrl, 'N', ID_FILE_NEW},
                                 ACCEL{kCtrl, 'O', ID_FILE_OPEN},
                                 ACCEL{kCtrl, 'S', ID_FILE_SAVE},
                                 ACCEL{kCtrl, 'P', ID_FILE_PRINT},
                                 ACCEL{kCtrl, 'Z', ID_EDIT_UNDO},
                                 ACCEL{kCtrl, 'X', ID_EDIT_CUT},
                                 ACCEL{kCtrl, 'C', ID_EDIT_COPY},
                                 ACCEL{kCtrl, 'V', ID_EDIT_PASTE},
                                 ACCEL{FVIRTKEY, VK_DELETE, kCmdDeleteKey},
                                 ACCEL{FVIRTKEY, VK_ESCAPE, kCmdEscapeKey},
                             });
}

void AddMainFrameTitle(UINT nID) {
    CString s;
    if (AfxGetResources().GetString(nID, &s)) return;
    AfxGetResources().AddString(nID, kProgramTitle);
}

int AddMainFrameResources() {
    CResourceTable& res = AfxGetResources();
    if (!res.GetMenu(607))
        res.AddMenu(607, {AFX_MENUITEM{0, "&Help",
                                       {AFX_MENUITEM{57667, "&Help Topics...", {}}, AFX_MENUITEM{33130, "&Search for updates..", {}},
                                        AFX_MENUITEM{}, AFX_MENUITEM{57664, "&About Morvalen...", {}}}}});
    // The view's context menu.
    if (!res.GetMenu(142))
        res.AddMenu(142, {AFX_MENUITEM{0, "Rightclic",
                                       {AFX_MENUITEM{57635, "Cut", {}}, AFX_MENUITEM{57634, "Copy", {}},
                                        AFX_MENUITEM{57637, "Paste", {}}, AFX_MENUITEM{32773, "Delete", {}}, AFX_MENUITEM{},
                                        AFX_MENUITEM{32809, "Properties...", {}}}}});
    if (!res.GetMenu(612))
        res.AddMenu(612, {AFX_MENUITEM{0, "&Pattern",
                                       {AFX_MENUITEM{33161, "Filled", {}}, AFX_MENUITEM{33162, "Horizontal", {}},
                                        AFX_MENUITEM{33163, "Vertical", {}}, AFX_MENUITEM{33164, "Diagonal Left", {}},
                                        AFX_MENUITEM{33165, "Diagonal right", {}}, AFX_MENUITEM{33166, "Cross", {}},
                                        AFX_MENUITEM{33167, "Diagonal cross", {}}}}});
    // The toolbar whose images the menus show: the Help menu's commands,
    // their images in bitmap 376.
    if (!res.GetMenu(359))
        res.AddMenu(359, {AFX_MENUITEM{57667, "", {}}, AFX_MENUITEM{33130, "", {}}, AFX_MENUITEM{57664, "", {}}});
    AddCommandString(57603, "Save", "Save the current work as a .QZJ\rQent 6.0 Markup and Hybrid (.QZJ)");
    // The result counts only the pictures added, not the menus or the string.
    return AddImagesFromFolder(RibbonImageFolder());
}
