// The view's clipboard on a real X display: what Copy offers other programs
// (read with xclip), a PNG another program put there pasted as a raster, and
// the picture read by an independent metafile reader (emf2svg).
#include <gtest/gtest.h>

#include <wx/wx.h>
#undef _T

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/crgn.h"
#include "platform/winapi/clipboard.h"
#include "raster/craster.h"
#include "vector/entityset.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"
#include "view/tools/pastetool.h"
#include "view/tools/rasarrow.h"
#include "view/tools/tool.h"
// (the X headers last: their macros would rename the program's own names)
#include "tests/view/viewonscreen.h"

namespace {

class StopDisplay : public ::testing::Environment {
    void TearDown() override { MorvalenDisplayStop(); }
};
[[maybe_unused]] ::testing::Environment* const g_stopDisplay = ::testing::AddGlobalTestEnvironment(new StopDisplay);

constexpr int kMm = 10000;

// Runs a program to its end while this process keeps answering the X
// clipboard; its standard output (into outFile when one is named) and its
// exit status.
std::string RunServing(const std::vector<std::string>& argv, int* status, const std::string& outFile = "") {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int st = -1;
    for (int rounds = 0; rounds < 1000; ++rounds) {
        char buf[65536];
        ssize_t n;
        while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
        if (waitpid(pid, &st, WNOHANG) == pid) {
            while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
            break;
        }
        MorvalenDisplayPump(10);
    }
    close(out[0]);
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (!outFile.empty()) std::ofstream(outFile, std::ios::binary) << text;
    return text;
}

std::string Xclip(const std::string& target, int* status, const std::string& outFile = "") {
    return RunServing({"xclip", "-selection", "clipboard", "-t", target, "-o"}, status, outFile);
}

std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/mv_clip_" + std::to_string(getpid()) + "_" + name;
}

class ClipboardOnScreen : public DocViewOnScreen {
protected:
    void SetUp() override {
        DocViewOnScreen::SetUp();
        ASSERT_TRUE(xinput::Available()) << "the X server has no test extension";
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        // A white 300 dpi page of 200 x 150 mm, two lines on it.
        doc.m_pRaster = new CRaster(300, 2, 2362, 1772, 0, 0);
        doc.m_nKind = 1;
        g_pActiveDoc = &doc;
        doc.m_pVdb->MakeActive();
        doc.m_pVdb->AddLine(40 * kMm, 40 * kMm, 120 * kMm, 40 * kMm, FALSE, nullptr);
        doc.m_pVdb->AddLine(40 * kMm, 80 * kMm, 120 * kMm, 80 * kMm, FALSE, nullptr);
        ShowDocument("Clipboard");
    }
    void TearDown() override {
        DocViewOnScreen::TearDown();
        g_pActiveDoc = nullptr;
    }
    CPoint Screen(int xMm, int yMm) const {
        const CPoint d = view->m_pGraph->WorldToDevice(xMm * kMm, yMm * kMm);
        const wxPoint o = native->GetScreenPosition();
        return CPoint(o.x + d.x, o.y + d.y);
    }
    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        MorvalenDisplayPump(200);
    }
    // Until another program's formats reach the store (the bridge reads them
    // when the selection changes owner).
    bool WaitForForeign(UINT format) {
        for (int i = 0; i < 200; ++i) {
            MorvalenDisplayPump(20);
            if (MorvalenClipboardIsForeign() && IsClipboardFormatAvailable(format)) return true;
        }
        return false;
    }
};

TEST_F(ClipboardOnScreen, CopyOffersItsFormatsToOtherProgramsAndTheirPngPastesAsARaster) {
    // The vector selection, dragged around both lines with the real mouse.
    view->SetTool(kToolVecArrow);
    const CPoint from = Screen(30, 30), to = Screen(130, 90);
    DragOnScreen(from.x, from.y, to.x, to.y);
    ASSERT_NE(doc.m_pVdb->GetSelection(), nullptr);
    ASSERT_EQ(doc.m_pVdb->GetSelection()->GetCount(), 2);
    Command(57634);
    int status = -1;
    std::string targets = Xclip("TARGETS", &status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(targets.find("application/x-morvalen-vector-package"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/emf"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("image/png"), std::string::npos) << targets;
    // The picture reads in an independent metafile reader.
    const std::string emf = TempPath("picture.emf"), svg = TempPath("picture.svg");
    Xclip("image/emf", &status, emf);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(std::system(("emf2svg-conv -i " + emf + " -o " + svg).c_str()), 0);
    std::ifstream svgIn(svg);
    std::stringstream svgText;
    svgText << svgIn.rdbuf();
    EXPECT_NE(svgText.str().find("<svg"), std::string::npos);

    // The raster selection of 300 x 200 pixels: a bitmap, also as PNG.
    view->SetTool(kToolRasArrow);
    doc.m_pRasterSel = new CRgn;
    doc.m_pRasterSel->CreateRectRgn(100, 100, 400, 300);
    Command(57634);
    targets = Xclip("TARGETS", &status);
    for (const char* t : {"image/bmp", "image/png", "image/emf"})
        EXPECT_NE(targets.find(t), std::string::npos) << t << " in " << targets;
    const std::string png = TempPath("copy.png");
    Xclip("image/png", &status, png);
    ASSERT_EQ(status, 0);
    const std::string info = RunServing({"file", "-b", png}, &status);
    EXPECT_NE(info.find("PNG image data, 300 x 200"), std::string::npos) << info;

    // A PNG of another program (xclip serves the file in the background).
    const std::string other = TempPath("other.png");
    {
        CRaster small(300, 3, 64, 48, 0, 0);
        ASSERT_TRUE(small.SaveFile(other, 75, nullptr, TRUE, ""));
    }
    RunServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", other}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(WaitForForeign(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    Command(57637);
    ASSERT_EQ(view->GetTool()->GetToolId(), kToolEditPaste);
    auto* paste = dynamic_cast<CEditPasteTool*>(view->GetTool());
    ASSERT_NE(paste, nullptr);
    ASSERT_NE(paste->GetRaster(), nullptr);
    EXPECT_EQ(paste->GetRaster()->GetSize(), CSize(64, 48));
    for (const std::string& f : {emf, svg, png, other}) std::remove(f.c_str());
}

}  // namespace
