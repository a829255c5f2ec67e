// mvvectorize: traces the outlines of a raster file (lwidth 0 or less) or its
// centre-lines (lwidth above 0), turns them into vector entities and writes
// those as a JSON array of their JSON forms.
//
//   mvvectorize (-s SET | -p "N1 ... N15") RASTER OUTPUT.json
//
// -s takes a vectorisation set of the program's profile by name, -p the
// fifteen numbers of a set's "TraceSettings" value (details, nois, lines,
// lwidth, segs, polarcbez, laysep, penass, minpath, minlink, compdist,
// angdiff, widthadapt, maxradie, minradie). Counts per kind and the time of
// each stage go to standard output. Ctrl-C stops the work as Escape does.
// The output file appears only when everything is done; otherwise an
// existing file of that name stays as it was.
//
// Exit codes: 0 done, 2 bad arguments, 3 unreadable raster, 4 trace error,
// 5 cancelled.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "common/jvalue.h"
#include "raster/rasterclean.h"
#include "raster/rasterhost.h"
#include "raster/traster.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/corners.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizehost.h"
#include "vectorize/vectorizer.h"
#include "winapi.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }
// Ctrl-C is Escape, pressed and held.
SHORT InterruptKeyState(int key) { return key == VK_ESCAPE && g_interrupted ? SHORT(0x8001) : 0; }

using Clock = std::chrono::steady_clock;

// The driver's main frame: it keeps the time at which each stage began (the
// stages announce themselves by their status text).
class DriverHost : public IVectorizeHost {
public:
    bool HasMainFrame() override { return true; }
    void SetStatusTextId(UINT id) override {
        const char* stage = id == kSearchingCornersId ? "corners" : id == kCreatingVectorsId ? "vectors" : "trace";
        if (stages.empty() || stages.back().first != stage) stages.emplace_back(stage, Clock::now());
    }
    std::vector<std::pair<std::string, Clock::time_point>> stages;
};

class DriverRasterHost : public IRasterHost {
public:
    void ShowError(const CString& text) override { error = text; }
    CString error;
};

// The program's profile, for sets by name.
class DriverApp : public CWinApp {
public:
    DriverApp() : CWinApp("Morvalen 7") { SetRegistryKey("Qentara"); }
};

int Usage(const char* message) {
    std::fprintf(stderr, "mvvectorize: %s\nusage: mvvectorize (-s SET | -p \"N1 ... N15\") RASTER OUTPUT.json\n",
                 message);
    return 2;
}

// The fifteen numbers of "TraceSettings" (every parameter but dpi).
bool ParseNumbers(const char* text, CVSettings& set) {
    const char* p = text;
    for (auto param : CVSettings::kParams) {
        if (param == &CVSettings::dpi) continue;
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        if (end == p || v < -1000000 || v > 1000000) return false;
        set.*param = int(v);
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return *p == 0;
}

const char* KindName(UINT code) {
    switch (code) {
        case 2: return "lines";
        case 4: return "arcs";
        case 8: return "circles";
        case 16: return "beziers";
        case 32: return "polylines";
        default: return "others";
    }
}

// Writes text to path through a temporary file in the same folder.
bool WriteWhole(const std::string& path, const CString& text) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);  // the file gets the modes of one made by open
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const char* p = text.GetString();
    size_t left = size_t(text.GetLength());
    bool ok = true;
    while (left && ok) {
        const ssize_t n = write(fd, p, left);
        ok = n > 0;
        if (ok) p += n, left -= size_t(n);
    }
    ok = ok && write(fd, "\n", 1) == 1;
    ok = close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    CVSettings set;
    const char* setName = nullptr;
    const char* numbers = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-s" || a == "-p") && i + 1 < argc)
            (a == "-s" ? setName : numbers) = argv[++i];
        else if (!a.empty() && a[0] == '-')
            return Usage("unknown option");
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2 || (!setName) == (!numbers)) return Usage("give one of -s and -p, a raster and an output");
    DriverApp app;
    if (numbers && !ParseNumbers(numbers, set)) return Usage("-p needs fifteen whole numbers");
    if (setName && !set.Load(setName)) return Usage("no such vectorisation set in the profile");

    // From here on Ctrl-C is Escape: loading and every stage stop on it.
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    ScopedKeyStateSource keys(&InterruptKeyState);
    CTRaster raster(CString(files[0]), nullptr, 0, 0, FALSE);
    if (!raster.IsLoaded() && g_interrupted) {
        std::fprintf(stderr, "mvvectorize: cancelled\n");
        return 5;
    }
    if (!raster.IsLoaded()) {
        std::fprintf(stderr, "mvvectorize: cannot read %s: %s\n", files[0], raster.GetErrorText().GetString());
        return 3;
    }

    DriverHost host;
    ScopedVectorizeHost hostScope(&host);
    DriverRasterHost rasterHost;
    ScopedRasterHost rasterHostScope(&rasterHost);
    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();

    const Clock::time_point start = Clock::now();
    std::unique_ptr<CMemFile> traced(RasterTrace(raster, nullptr, &set));
    if (!traced) {
        if (g_interrupted || rasterHost.error.IsEmpty()) {
            std::fprintf(stderr, "mvvectorize: cancelled\n");
            return 5;
        }
        std::fprintf(stderr, "mvvectorize: %s\n", rasterHost.error.GetString());
        return 4;
    }
    size_t paths = 0;
    for (ULONGLONG pos = 0; pos + 16 <= traced->GetLength(); ++paths) {
        int32_t count;
        std::memcpy(&count, traced->GetBuffer() + pos + 12, 4);
        pos += 16 + ULONGLONG(count);
    }
    CQZVdb vdb;
    const CSize size = raster.GetSize();
    const int result = vdb.Vectorize(traced.get(), &set, size.cy, size.cx);
    const Clock::time_point end = Clock::now();
    if (result == -2 || g_interrupted) {
        std::fprintf(stderr, "mvvectorize: cancelled\n");
        return 5;
    }
    if (result < 0) {
        std::fprintf(stderr, "mvvectorize: vector creation failed (%d)\n", result);
        return 4;
    }

    CJArray out;
    std::map<std::string, int> kinds;
    CObList* list = vdb.GetEntityList();
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* e = static_cast<CEntity*>(list->GetNext(pos));
        auto* o = new CJObject;
        e->WriteJson(o, FALSE);
        out.Add(o);
        ++kinds[KindName(e->GetTypeCode())];
    }
    if (!WriteWhole(files[1], out.ToString())) {
        std::fprintf(stderr, "mvvectorize: cannot write %s\n", files[1]);
        return 4;
    }
    std::printf("paths %zu\n", paths);
    std::printf("entities %d\n", int(list->GetCount()));
    for (const char* k : {"lines", "arcs", "circles", "beziers", "polylines", "others"})
        if (kinds.count(k)) std::printf("%s %d\n", k, kinds[k]);
    auto ms = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    Clock::time_point from = start;
    std::string name = "trace";
    for (const auto& [stage, at] : host.stages) {
        if (stage == name) continue;
        std::printf("%s %.1f ms\n", name.c_str(), ms(from, at));
        name = stage;
        from = at;
    }
    std::printf("%s %.1f ms\n", name.c_str(), ms(from, end));
    std::printf("total %.1f ms\n", ms(start, end));
    return 0;
}
