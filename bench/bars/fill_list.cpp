// The file browser's FillList on a folder of 20 000 files with three
// patterns ("*.tif,*.cal;*.qzj", each matching a third of the files, and
// one name in ten matched by none) beside readdir + fnmatch + sort of the
// same folder: ours reads, matches, sorts and fills the bar's list control
// (with its icon lookup per extension); the peer only reads, matches and
// sorts the names.
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/browserbar.h"
#include "bench/bars/barsbench.h"
#include "bench/benchratio.h"

namespace {

constexpr int kFiles = 20000;
const char* const kFilter = "*.tif,*.cal;*.qzj";
std::string g_folder;
std::unique_ptr<CWinApp> g_app;
CFrameWnd* g_frame = nullptr;
std::unique_ptr<CMyBrowserBar> g_bar;

bool Setup() {
    const std::string scratch = MakeBenchScratch("mv-bench-bars-");
    if (scratch.empty()) return false;
    g_folder = scratch + "/";
    const char* const kinds[] = {".tif", ".cal", ".qzj", ".txt"};
    for (int i = 0; i < kFiles; ++i) {
        const char* ext = i % 10 == 9 ? kinds[3] : kinds[i % 3];
        std::ofstream(g_folder + "drawing " + std::to_string((i * 7919) % kFiles) + ext);
    }
    g_app = std::make_unique<CWinApp>("Morvalen 7");
    AfxGetResources().AddString(128, "Morvalen");
    g_frame = new CFrameWnd;
    if (!g_frame->LoadFrame(128)) return false;
    g_bar = std::make_unique<CMyBrowserBar>();
    if (!g_bar->Create("Explorer", g_frame, CRect(0, 0, 280, 600), TRUE, 33106, WS_CHILD | WS_VISIBLE)) return false;
    g_bar->m_strFolder = g_folder.c_str();
    g_bar->m_strFilter = kFilter;
    std::printf("folder: %s, %d files, filter \"%s\"\n", g_folder.c_str(), kFiles, kFilter);
    return true;
}

void Cleanup() {
    if (g_bar) g_bar->DestroyWindow();
    g_bar.reset();
    if (g_frame) g_frame->DestroyWindow();
    std::filesystem::remove_all(g_folder);
}

void BM_FillList_Morvalen(benchmark::State& state) {
    for (auto _ : state) {
        g_bar->FillList();
        benchmark::DoNotOptimize(g_bar->m_wndList.GetItemCount());
    }
    state.counters["items"] = g_bar->m_wndList.GetItemCount();
}

void BM_FillList_ReaddirFnmatch(benchmark::State& state) {
    const char* const patterns[] = {"*.tif", "*.cal", "*.qzj"};
    size_t count = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const char* pattern : patterns) {
            DIR* dir = opendir(g_folder.c_str());
            if (!dir) break;
            while (const dirent* e = readdir(dir))
                if (e->d_type == DT_REG && fnmatch(pattern, e->d_name, FNM_CASEFOLD) == 0)
                    names.emplace_back(e->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["items"] = static_cast<double>(count);
}

BENCHMARK(BM_FillList_Morvalen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);
BENCHMARK(BM_FillList_ReaddirFnmatch)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(7);

const CBarsBench kRegistration({{"FillList, 20 000 files, 3 patterns:", "BM_FillList_Morvalen",
                                 "BM_FillList_ReaddirFnmatch"}},
                               Setup, Cleanup);

} // namespace
