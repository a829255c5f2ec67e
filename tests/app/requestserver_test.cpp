// The built program started by the plug-in's client, without a display: a
// request (here on a missing file: READY without OK) is answered before any
// setting or file is touched, and the process ends; an id without a request starts the
// editor, which needs a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/rasterrequest.h"
#include "common/tsemaphore.h"
#include "platform/winapi/settingsstore.h"
#include "tests/app/apptest.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;

// A store with one value, written by hand before the program runs.
void SeedStore(const apptest::PrivateEnv& env) {
    fs::create_directories(env.Store().parent_path());
    std::ofstream(env.Store()) << "MorvalenSettings 1\nkey \"Software\\\\Qentara\\\\Morvalen 7\\\\ProgramDefault\"\n"
                                  "value \"Unit\" sz \"inch\"\n";
}

std::vector<std::string> FolderListing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    return names;
}

TEST(ProgramAsRequestServer, AnswersWithoutOkAndLeavesSettingsAndTempAlone) {
    for (const char* name : {"MVV6", "morvalen"}) {
        apptest::PrivateEnv env;
        // Without a display: the request needs none.
        ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
        ASSERT_EQ(std::getenv("WAYLAND_DISPLAY"), nullptr);
        SeedStore(env);
        const std::string before = apptest::ReadAll(env.Store());
        const std::vector<std::string> configBefore = FolderListing(env.Config());

        CRasterRequest request(CRasterRequest::Invert);
        request.m_strRaster = (env.Files() / "page.tif").c_str();
        std::vector<BYTE> reply;
        CString error;
        // After READY the client waits this long for the program to end: a
        // program that stayed would hold the call that long.
        const DWORD quitWait = RasterRequestTimeouts().quitWait;
        RasterRequestTimeouts().quitWait = 30000;
        const ULONGLONG start = GetTickCount64();
        const BOOL ok = RunRequestServer(apptest::ProgramPath(name).c_str(), request.Write(TRUE), 5000, 20000, reply,
                                         error);
        EXPECT_LT(GetTickCount64() - start, 20000u) << name;
        RasterRequestTimeouts().quitWait = quitWait;
        // WORKING and READY came (else the error text says which did not),
        // OK did not, and the reply is the record of the request.
        EXPECT_FALSE(ok) << name;
        EXPECT_TRUE(error.IsEmpty()) << name << ": " << error.GetString();
        CRasterRequest answer;
        ASSERT_TRUE(answer.Read(reply.data(), static_cast<int>(reply.size()))) << name;
        EXPECT_EQ(answer.m_nCode, int(CRasterRequest::Invert));
        EXPECT_EQ(answer.m_strRaster, request.m_strRaster);

        EXPECT_EQ(apptest::ReadAll(env.Store()), before) << name;
        EXPECT_EQ(FolderListing(env.Config()), configBefore) << name;
        EXPECT_TRUE(env.TempFiles().empty()) << name;
    }
}

TEST(ProgramAsRequestServer, AnIdWithoutARequestGoesOnToTheEditorWhichNeedsADisplay) {
    apptest::PrivateEnv env;
    const DWORD n = 3500000000u + static_cast<DWORD>(getpid());
    CString name;
    name.Format("WORKING_%lu", static_cast<unsigned long>(n));
    CTSemaphore working(name, TRUE, FALSE, 0, 1);
    ASSERT_NE(working.GetHandle(), nullptr);
    const apptest::Outcome run = apptest::RunProgram(env.root, {std::to_string(n)});
    // WORKING was signalled; then the editor found no display and ended
    // before it touched the settings or reserved a temporary file.
    EXPECT_EQ(WaitForSingleObject(working.GetHandle(), 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("morvalen: no display"), std::string::npos) << run.err;
    DWORD changed = 0;
    auto store = CSettingsStore::ForCurrentUser();
    EXPECT_FALSE(store->GetInt("Software\\Qentara\\Morvalen 7\\ProgramDefault", "Changed", &changed));
    EXPECT_TRUE(env.TempFiles().empty());
}

}  // namespace
