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
// The entities are written one by one as they are taken from the drawing,
// numbers in their shortest form that reads back to the same value, so the
// drawing is never held a second time as text. The output file appears only
// when everything is done; otherwise an existing file of that name stays as
// it was. -h or --help prints the usage and exits with 0.
//
// Exit codes: 0 done, 2 bad arguments, 3 unreadable raster, 4 trace error,
// 5 cancelled.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

constexpr const char* kUsage = "usage: mvvectorize (-s SET | -p \"N1 ... N15\") RASTER OUTPUT.json\n";

int Usage(const char* message) {
    std::fprintf(stderr, "mvvectorize: %s\n%s", message, kUsage);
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

// JSON text of entities, appended to a string: the form CJValue::ToString
// gives, but with numbers in their shortest form that reads back as the
// same double (JSON has no infinities or NaN: those are null).
void AppendJson(std::string& out, const CJValue* v) {
    switch (v ? int(v->GetType()) : int(CJValue::JNULL)) {
    case CJValue::JBOOL: out += v->GetRef().AsInt() ? "true" : "false"; break;
    case CJValue::JSTRING: {
        const char* text = static_cast<const CJString*>(v)->GetText();   // kept escaped
        out += '"';
        out += text ? text : "";
        out += '"';
        break;
    }
    case CJValue::JNUMBER: {
        const double d = *static_cast<const double*>(v->GetRef().pValue);
        if (!std::isfinite(d)) {
            out += "null";
            break;
        }
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d);
        out.append(buf, r.ptr);
        break;
    }
    case CJValue::JARRAY: {
        const auto* a = static_cast<const CJArray*>(v);
        out += '[';
        for (INT_PTR i = 0; i < a->GetSize(); ++i) {
            if (i) out += ',';
            AppendJson(out, a->GetAt(i));
        }
        out += ']';
        break;
    }
    case CJValue::JOBJECT: {
        const auto* o = static_cast<const CJObject*>(v);
        out += '{';
        bool first = true;
        for (POSITION pos = o->GetStartPosition(); pos;) {
            CJString key;
            CJValue* member = nullptr;
            o->GetNextAssoc(pos, key, member);
            if (!first) out += ',';
            first = false;
            AppendJson(out, &key);
            out += ':';
            AppendJson(out, member);
        }
        out += '}';
        break;
    }
    default: out += "null"; break;
    }
}

// A file written piece by piece into a temporary file in the output's
// folder, which Commit renames into place; a file not committed is removed.
class OutputFile {
public:
    explicit OutputFile(const std::string& path) : m_path(path), m_temp(path + ".XXXXXX") {
        m_fd = mkstemp(m_temp.data());
        if (m_fd < 0) return;
        const mode_t mask = umask(0);  // the file gets the modes of one made by open
        umask(mask);
        fchmod(m_fd, 0666 & ~mask);
    }
    ~OutputFile() {
        if (m_fd < 0) return;
        close(m_fd);
        unlink(m_temp.c_str());
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Writes the text and empties it.
    void Write(std::string& text) {
        for (size_t done = 0; m_ok && done < text.size();) {
            const ssize_t n = write(m_fd, text.data() + done, text.size() - done);
            m_ok = n > 0;
            if (m_ok) done += size_t(n);
        }
        text.clear();
    }
    // Puts the file in place of the output; FALSE (and no file) when a write failed.
    bool Commit() {
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (m_ok && closed && std::rename(m_temp.c_str(), m_path.c_str()) == 0) return true;
        unlink(m_temp.c_str());
        return false;
    }

private:
    std::string m_path, m_temp;
    int m_fd = -1;
    bool m_ok = true;
};

// Writes the entities as a JSON array. Their texts are made on several
// threads, a batch of a few thousand entities per thread at a time, and
// written in order, so no more than those batches are held as text.
void WriteEntities(const std::vector<CEntity*>& entities, OutputFile& out) {
    constexpr size_t kBatch = 4096;
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<std::string> texts(threads);
    std::string head = "[";
    out.Write(head);
    for (size_t from = 0; from < entities.size(); from += threads * kBatch) {
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t) {
            const size_t begin = std::min(entities.size(), from + t * kBatch);
            const size_t end = std::min(entities.size(), begin + kBatch);
            if (begin == end) break;
            workers.emplace_back([&entities, &text = texts[t], begin, end, last = entities.size() - 1] {
                for (size_t i = begin; i < end; ++i) {
                    CJObject o;
                    entities[i]->WriteJson(&o, FALSE);
                    AppendJson(text, &o);
                    if (i != last) text += ',';
                }
            });
        }
        for (size_t t = 0; t < workers.size(); ++t) {
            workers[t].join();
            out.Write(texts[t]);
        }
    }
    std::string tail = "]\n";
    out.Write(tail);
}

}  // namespace

int main(int argc, char** argv) {
    CVSettings set;
    const char* setName = nullptr;
    const char* numbers = nullptr;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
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

    OutputFile out(files[1]);
    if (!out.IsOpen()) {
        std::fprintf(stderr, "mvvectorize: cannot write %s\n", files[1]);
        return 4;
    }
    std::map<std::string, int> kinds;
    CObList* list = vdb.GetEntityList();
    std::vector<CEntity*> entities;
    entities.reserve(size_t(list->GetCount()));
    for (POSITION pos = list->GetHeadPosition(); pos;) {
        auto* e = static_cast<CEntity*>(list->GetNext(pos));
        entities.push_back(e);
        ++kinds[KindName(e->GetTypeCode())];
    }
    WriteEntities(entities, out);
    if (!out.Commit()) {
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
