// The program settings (CDefault) beside GLib's key files, on the same values:
// - load: CDefault::Load reading every "ProgramDefault" value from the settings
//   file (made to be read anew each time) against g_key_file_load_from_file
//   and reading every value of a key file holding the same values;
// - save: CDefault::Save with one value changed (one locked rewrite of the
//   file, synced) against setting every value in the key file and writing it
//   with g_file_set_contents_full, consistent and durable (synced).
// Both files also hold the other sections a used program has (markup
// defaults, vectorisation sets, dialog places), one group per key in the key
// file.
// Files go to a scratch folder in /dev/shm where it exists, so that the disk
// does not take part. At the end the ratios ours / peer of the median times
// are printed (bench/benchratio.h).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "app/programdefault.h"
#include "bench/benchratio.h"
#include "platform/winapi/settingsstore.h"

namespace {

const int kRepetitions = 15;
std::string g_scratch;
std::string g_keyFile;

struct Stored {
    std::string group, name;
    CSettingsStore::Value value;
};
std::vector<Stored> g_values;   // the section as CDefault saves it
std::vector<Stored> g_others;   // every value of the other keys
const char* const kGroup = "ProgramDefault";

void Collect(CSettingsStore& store, const std::string& key, const std::string& section) {
    for (const std::string& name : store.EnumValues(key)) {
        Stored s{key, name, {}};
        store.GetValue(key, name, &s.value);
        (key == section ? g_values : g_others).push_back(std::move(s));
    }
    for (const std::string& sub : store.EnumKeys(key)) Collect(store, key.empty() ? sub : key + "\\" + sub, section);
}

bool IsInt(const CSettingsStore::Value& v) { return v.type == REG_DWORD && v.data.size() == 4; }

// The settings file of a program that has been used: the saved section and
// some hundred values of other sections.
void MakeSettings() {
    auto store = CSettingsStore::ForCurrentUser();
    {
        CDefault settings;
    }
    CSettingsBatch others;
    for (int set = 0; set < 12; ++set) {
        const std::string key = "Software\\Qentara\\Morvalen 7\\S" + std::to_string(set);
        others.SetString(key, "TraceSettings", "35 2 20 12 3 0 0 0 26 26 20 25 1 100 0");
        for (int i = 0; i < 6; ++i) others.SetString(key, "LN" + std::to_string(i), "Layer " + std::to_string(i));
    }
    for (int i = 0; i < 20; ++i)
        others.SetString("Software\\Qentara\\Morvalen 7\\EasySize\\Dialog" + std::to_string(i), "Rect", "10,20,300,400");
    store->Apply(others);
    Collect(*store, "", CDefault::GetSectionKey().str());
}

std::string TextOf(const CSettingsStore::Value& v) {
    std::string s(v.data.begin(), v.data.end());
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

void SetValue(GKeyFile* kf, const char* group, const Stored& s) {
    if (IsInt(s.value)) {
        const auto& d = s.value.data;
        int n = int(DWORD(d[0]) | DWORD(d[1]) << 8 | DWORD(d[2]) << 16 | DWORD(d[3]) << 24);
        g_key_file_set_integer(kf, group, s.name.c_str(), n);
    } else {
        g_key_file_set_string(kf, group, s.name.c_str(), TextOf(s.value).c_str());
    }
}

// The section's values, SnapAperture as given.
void FillSection(GKeyFile* kf, int snap) {
    for (const Stored& s : g_values) {
        if (s.name == "SnapAperture") g_key_file_set_integer(kf, kGroup, s.name.c_str(), snap);
        else SetValue(kf, kGroup, s);
    }
}

bool WriteKeyFile(GKeyFile* kf) {
    gsize length = 0;
    gchar* data = g_key_file_to_data(kf, &length, nullptr);
    gboolean ok = g_file_set_contents_full(
        g_keyFile.c_str(), data, gssize(length),
        GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600, nullptr);
    g_free(data);
    return ok;
}

// A new time stamp on the settings file: the next read takes it anew.
void Touch() {
    const std::string path = CSettingsStore::DefaultPath();
    static long long n = 0;
    timespec t[2] = {{1000000 + ++n, 0}, {1000000 + n, 0}};
    utimensat(AT_FDCWD, path.c_str(), t, 0);
}

void BM_Load_Morvalen(benchmark::State& state) {
    CDefault settings;
    for (auto _ : state) {
        state.PauseTiming();
        Touch();
        state.ResumeTiming();
        settings.Load();
        benchmark::DoNotOptimize(settings.m_nSnapAperture);
    }
}

void BM_Load_GKeyFile(benchmark::State& state) {
    for (auto _ : state) {
        GKeyFile* kf = g_key_file_new();
        if (!g_key_file_load_from_file(kf, g_keyFile.c_str(), G_KEY_FILE_NONE, nullptr)) {
            state.SkipWithError("key file not read");
            g_key_file_free(kf);
            break;
        }
        int sum = 0;
        for (const Stored& s : g_values) {
            if (IsInt(s.value)) {
                sum += g_key_file_get_integer(kf, kGroup, s.name.c_str(), nullptr);
            } else {
                gchar* text = g_key_file_get_string(kf, kGroup, s.name.c_str(), nullptr);
                sum += text ? int(text[0]) : 0;
                g_free(text);
            }
        }
        benchmark::DoNotOptimize(sum);
        g_key_file_free(kf);
    }
}

void BM_Save_Morvalen(benchmark::State& state) {
    CDefault settings;
    int snap = 10;
    for (auto _ : state) {
        settings.m_nSnapAperture = ++snap;
        if (!settings.Save()) {
            state.SkipWithError("not saved");
            break;
        }
    }
}

void BM_Save_GKeyFile(benchmark::State& state) {
    GKeyFile* kf = g_key_file_new();
    if (!g_key_file_load_from_file(kf, g_keyFile.c_str(), G_KEY_FILE_NONE, nullptr)) state.SkipWithError("not read");
    int snap = 10;
    for (auto _ : state) {
        FillSection(kf, ++snap);
        if (!WriteKeyFile(kf)) {
            state.SkipWithError("key file not written");
            break;
        }
    }
    g_key_file_free(kf);
}

BENCHMARK(BM_Load_Morvalen)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(kRepetitions);
BENCHMARK(BM_Load_GKeyFile)->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(kRepetitions);
BENCHMARK(BM_Save_Morvalen)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(kRepetitions);
BENCHMARK(BM_Save_GKeyFile)->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
    if (!RatioInitialize(&argc, argv)) return 1;
    g_scratch = MakeBenchScratch("mv-bench-settings-");
    if (g_scratch.empty()) return 1;
    setenv("XDG_CONFIG_HOME", g_scratch.c_str(), 1);
    g_keyFile = g_scratch + "/settings.ini";
    CWinApp app("Morvalen 7");
    app.SetRegistryKey("Qentara");
    MakeSettings();
    {
        GKeyFile* kf = g_key_file_new();
        FillSection(kf, 10);
        for (const Stored& s : g_others) SetValue(kf, s.group.c_str(), s);
        WriteKeyFile(kf);
        g_key_file_free(kf);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("%zu values of \"ProgramDefault\", %zu of other keys\n", g_values.size(), g_others.size());
    reporter.PrintRatio("load every value vs GKeyFile:", "BM_Load_Morvalen", "BM_Load_GKeyFile");
    reporter.PrintRatio("save every value (synced) vs GKeyFile:", "BM_Save_Morvalen", "BM_Save_GKeyFile");
    benchmark::Shutdown();
    std::filesystem::remove_all(g_scratch);
    return 0;
}
