// Paths split into their parts, existence tests, procedure replacement and the file dialog.
#include "common/dialogs/filepath.h"
#include "tests/common/dialogs/dialogstest.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Drive, folder, title and extension must join up to the given path again, with nothing lost or
// added. Only the last dot after the last separator starts the extension: "plan.v2.qzj" splits
// into "plan.v2" and ".qzj", while the dot in "/home/u.d/plan" belongs to the folder and leaves
// the extension empty.
TEST(FilePath, SplitsLinuxPathsAndPathsInWindowsForm) {
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* fname;
        const char* ext;
    } cases[] = {
        {"\\\\v\\s\\plans\\a.tif", "\\\\v\\s\\", "plans\\", "a", ".tif"},
        {"\\\\v\\a.tif", "", "\\\\v\\", "a", ".tif"},   // a server without a share
        {"\\\\v\\s\\a.tif", "\\\\v\\s\\", "", "a", ".tif"},
        {"C:\\work\\plan.v2.qzj", "C:", "\\work\\", "plan.v2", ".qzj"},
        {"c:plan", "c:", "", "plan", ""},
        {"/home/u/a.b.tif", "", "/home/u/", "a.b", ".tif"},
        {"/home/u/", "", "/home/u/", "", ""},
        {"plan", "", "", "plan", ""},
        {"/home/u.d/plan", "", "/home/u.d/", "plan", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const CFilePath p(c.path);
        EXPECT_EQ(p.drive, c.drive) << c.path;
        EXPECT_EQ(p.dir, c.dir) << c.path;
        EXPECT_EQ(p.GetTitle(), c.fname) << c.path;
        EXPECT_EQ(p.GetExtension(), c.ext) << c.path;
        EXPECT_EQ(p.GetFileName(), CString(c.fname) + c.ext) << c.path;
        EXPECT_EQ(p.GetFolder(), CString(c.drive) + c.dir) << c.path;
        EXPECT_EQ(p.fullpath, c.path);
    }
}

TEST(FilePath, ExistsAsAFolderOrAsAFile) {
    // The process id in the name keeps test processes running side by side out of each other's
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("mv_exists_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "a.tif").string();
    std::ofstream(file) << "x";
    // The second argument picks the kind asked for, TRUE for a folder and FALSE for a file; an
    // existing path of the other kind counts as missing.
    EXPECT_TRUE(CFileExists(dir.c_str(), TRUE));
    EXPECT_FALSE(CFileExists(dir.c_str(), FALSE));
    EXPECT_TRUE(CFileExists(file.c_str(), FALSE));
    EXPECT_FALSE(CFileExists(file.c_str(), TRUE));
    EXPECT_FALSE(CFileExists((dir / "missing").c_str(), FALSE));
    EXPECT_FALSE(CFileExists((dir / "missing").c_str(), TRUE));
    EXPECT_FALSE(CFileExists(nullptr, FALSE));
    std::filesystem::remove_all(dir);
}

using SubCwnd = DialogsTest;

// Goes with mode 1, where the window's user data holds the CSubCwnd object, so the previous
// procedure is fetched through it. Used with mode 0 it would take a procedure address for an
// object.
LRESULT Answer42(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 1) return 42;
    auto* self = reinterpret_cast<CSubCwnd*>(GetWindowLongPtr(h, GWLP_USERDATA));
    return CallWindowProc(self->PreviousProc(), h, msg, w, l);
}
// Goes with mode 0, where the user data is the previous procedure itself and can be called
// straight away.
LRESULT Answer7(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 1) return 7;
    return CallWindowProc(reinterpret_cast<WNDPROC>(GetWindowLongPtr(h, GWLP_USERDATA)), h, msg, w, l);
}

TEST_F(SubCwnd, ReplacesTheProcedureWithItsUserDataAndPutsBothBack) {
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, "w", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    // A recognisable value, to show that each replacement puts the user data back when it ends.
    SetWindowLongPtr(w, GWLP_USERDATA, 1234);
    {
        // The block limits the replacement's lifetime: its destructor restores procedure and user
        // data, which the check after the block relies on.
        CSubCwnd mode1(w, &Answer42, 1);   // user data: the object
        EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&mode1));
        EXPECT_EQ(::SendMessage(w, WM_USER + 1, 0, 0), 42);
    }
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
    {
        CSubCwnd mode0(w, &Answer7, 0);    // user data: the previous procedure
        EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&AfxWndProc));
        EXPECT_EQ(::SendMessage(w, WM_USER + 1, 0, 0), 7);
        // Answer7 does not handle this message, so the text changes only if the call reaches the
        // previous procedure.
        EXPECT_EQ(::SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("passed on")), TRUE);
        CString text;
        w.GetWindowText(text);
        EXPECT_EQ(text, "passed on");
    }
    // With both replacements gone the message reaches the window's own procedure, which answers 0
    // instead of 42 or 7.
    EXPECT_EQ(::SendMessage(w, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&AfxWndProc));
    w.DestroyWindow();
}

using FileDialogEx = DialogsTest;

// The name changes only when the pattern is "*." followed by one extension without wildcards;
// lists such as "*.tif;*.tiff" and patterns such as "*.t?f" leave it alone. Only the last
// extension is replaced, so "a.b.tif" with "*.png" gives "a.b.png", and an empty name stays empty.
TEST(FileDialogExName, TakesThePlainExtensionOfTheChosenType) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* result;
    } cases[] = {
        {"plan.tif", "*.pdf", "plan.pdf"}, {"plan", "*.pdf", "plan.pdf"},     {"a.b.tif", "*.png", "a.b.png"},
        {"plan.tif", "*", "plan.tif"},     {"plan.tif", "*.*", "plan.tif"},   {"plan.tif", "*.tif;*.tiff", "plan.tif"},
        {"plan.tif", "*.t?f", "plan.tif"}, {"", "*.pdf", ""},                 {"plan.tif", "*.tar.gz", "plan.tar.gz"},
        {"dir.d/plan", "*.pdf", "dir.d/plan.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileDialogEx::NameForPattern(c.name, c.pattern), c.result) << c.name << " " << c.pattern;
}

TEST_F(FileDialogEx, OpensInTheNamesFolderAndFollowsTheChosenType) {
    const auto dir = std::filesystem::temp_directory_path() / ("mv_fdlg_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string folder = dir.string() + "/";
    CString initialDir, initialName, afterPdf, afterAll;
    // The hook takes the place of the shown dialog: it gets the object DoModal was called on, acts
    // as the user would, and its result becomes DoModal's.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = static_cast<CFileDialog*>(d);
        initialDir = f->m_ofn.strInitialDir;
        initialName = f->m_strFileName;
        // The filter index counts from 1, so 2 is the second pair of the filter string. It must be
        // set before OnTypeChange, which works from the current index.
        f->m_ofn.nFilterIndex = 2;   // "*.pdf"
        f->OnTypeChange();
        afterPdf = f->m_strNameField;
        // The name now starts from "plan.pdf", and "*" has no extension to offer, so it does not
        // go back to "plan.tif".
        f->m_ofn.nFilterIndex = 3;   // "*"
        f->OnTypeChange();
        afterAll = f->m_strNameField;
        f->m_selected = {CString(folder.c_str()) + f->m_strNameField};
        return IDOK;
    });
    CFileDialogEx save(FALSE, "tif", CString(folder.c_str()) + "plan.tif", OFN_OVERWRITEPROMPT,
                       "TIFF (*.tif)|*.tif|PDF (*.pdf)|*.pdf|All (*)|*||");
    // The caller passed OFN_OVERWRITEPROMPT alone; the constructor adds this flag.
    EXPECT_TRUE(save.m_ofn.Flags & OFN_EXPLORER);
    ASSERT_EQ(save.DoModal(), IDOK);
    EXPECT_EQ(initialDir, folder.c_str());
    EXPECT_EQ(afterPdf, "plan.pdf");
    EXPECT_EQ(afterAll, "plan.pdf");
    EXPECT_EQ(save.GetPathName(), CString(folder.c_str()) + "plan.pdf");

    // A name that is only a folder opens there with an empty name.
    CFileDialogEx open(TRUE, nullptr, folder.c_str(), 0, "All (*)|*||");
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* f = static_cast<CFileDialog*>(d);
        initialDir = f->m_ofn.strInitialDir;
        initialName = f->m_strFileName;
        return IDCANCEL;
    });
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_EQ(initialDir, folder.c_str());
    EXPECT_EQ(initialName, "");
    std::filesystem::remove_all(dir);
}

TEST_F(FileDialogEx, TakesAnyNumberOfFiles) {
    std::vector<CString> picked;
    for (int i = 0; i < 5000; ++i) picked.push_back(CString("/drawings/a-rather-long-file-name-") + CString(std::to_string(i).c_str()) + ".tif");
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        static_cast<CFileDialog*>(d)->m_selected = picked;
        return IDOK;
    });
    CFileDialogEx open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "TIFF (*.tif)|*.tif||");
    ASSERT_EQ(open.DoModal(), IDOK);
    std::vector<CString> got;
    // GetNextPathName moves the position on and leaves it null after the last name, which ends the
    // loop. The comparison below also checks that the order is kept.
    for (POSITION pos = open.GetStartPosition(); pos;) got.push_back(open.GetNextPathName(pos));
    EXPECT_EQ(got, picked);   // some 250000 characters of names
}

}  // namespace
