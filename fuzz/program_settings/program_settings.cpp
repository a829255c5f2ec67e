// The program settings and markup defaults over any settings file: whatever
// the stored values are (other types, odd sizes, long texts), loading, saving
// and loading again gives the same values, and the defaults that must never
// be empty are not.
#include "afxwin.h"
#include "app/markupdefault.h"
#include "app/programdefault.h"
#include "platform/winapi/atomicfile.h"
#include "platform/winapi/settingsstore.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Setup {
    Setup() : app("Morvalen 7") {
        char tmpl[] = "/tmp/mv-fuzz-settings-XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        folder = tmpl;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        app.SetRegistryKey("Qentara");
    }
    ~Setup() {
        const std::string path = CSettingsStore::DefaultPath();
        unlink(path.c_str());
        unlink((path + ".lock").c_str());
        rmdir((folder + "/Qentara").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    CWinApp app;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // The readable part of the input as a sound file (a damaged file would be
    // kept aside at every change).
    std::string errors;
    CSettingsStore::Key root = CSettingsStore::Parse(std::string(reinterpret_cast<const char*>(data), size), &errors);
    const std::string path = CSettingsStore::DefaultPath();
    std::string folder = path.substr(0, path.rfind('/'));
    mkdir(folder.c_str(), 0700);
    if (!morvalen::winapi::WriteFileAtomic(path, CSettingsStore::Serialise(root)).Ok()) abort();

    CMarkupDefault area("Area");
    area.Save();
    CMarkupDefault common("");
    common.Save();
    CString linetypes;
    std::vector<BYTE> marks;
    int snap = 0;
    DWORD scale = 0;
    {
        CDefault first;
        if (first.m_strLinetypes.IsEmpty() || first.m_aWaterMarks.empty() || first.m_nAntiAliasing != 4) abort();
        linetypes = first.m_strLinetypes;
        marks = first.m_aWaterMarks;
        snap = first.m_nSnapAperture;
        scale = CDefault::ScaleToStored(first.m_dPWscale1);
        first.Save();
    }
    CDefault second;
    if (second.m_strLinetypes != linetypes || second.m_aWaterMarks != marks || second.m_nSnapAperture != snap ||
        CDefault::ScaleToStored(second.m_dPWscale1) != scale)
        abort();
    if (second.m_strUnit != "mm" && second.m_strUnit != "inch") abort();
    CMarkupDefault again("Area");
    if (again.m_nFrame != area.m_nFrame || again.m_nColor != area.m_nColor) abort();
    return 0;
}
