// Reads a vectorisation parameter set from arbitrary archive bytes. The first
// byte picks the document schema version (30: no reserved integer); the rest is
// read once as an object record (as documents hold the set) and once as the
// set's own data into a filled set. A read that fails must leave the filled set
// as it was; a set that loads must store and load again to the same set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "afx.h"
#include "raster/craster.h"
#include "vectorize/tracesettings.h"

namespace {

std::vector<BYTE> Store(CVSettings& s) {
    CMemFile f;
    {
        CArchive ar(&f, CArchive::store);
        s.Serialize(ar);
    }
    std::vector<BYTE> out(static_cast<size_t>(f.GetLength()));
    f.SeekToBegin();
    f.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

void CheckRoundTrip(CVSettings& s) {
    std::vector<BYTE> bytes = Store(s);
    const int saved = g_nSchemaVersion;
    g_nSchemaVersion = 65;
    CVSettings back;
    CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()), 0);
    CArchive ar(&f, CArchive::load);
    back.Serialize(ar);
    g_nSchemaVersion = saved;
    if (!(back == s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {30, 31, 65};
    if (size < 1) return 0;
    g_nSchemaVersion = kSchemas[data[0] % 3];
    BYTE* body = const_cast<BYTE*>(data + 1);
    const UINT n = static_cast<UINT>(size - 1);
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        CVSettings* read = nullptr;
        ar >> read;
        std::unique_ptr<CVSettings> owned(read);
        if (owned) CheckRoundTrip(*owned);
    } catch (CException* e) {
        e->Delete();
    }

    CVSettings filled;
    filled.name = "Filled";
    filled.details = 35;
    filled.SetLayer("Layer 2", 45, 35, 255);
    const CVSettings before(filled);
    bool loaded = false;
    try {
        CMemFile file(body, n, 0);
        CArchive ar(&file, CArchive::load);
        filled.Serialize(ar);
        loaded = true;
    } catch (CException* e) {
        e->Delete();
        if (!(filled == before)) std::abort();
    }
    if (loaded) CheckRoundTrip(filled);
    g_nSchemaVersion = 65;
    return 0;
}
