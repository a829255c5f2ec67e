// Raw sample file reader: any bytes either read as a database or raise the
// archive exception, leaving the database empty; a database that reads is
// written, and what is written reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "afx.h"
#include "app/ocr/rawocrdata.h"

namespace {

// Reads the bytes into db; false when the archive refused them.
bool Read(const void* data, size_t size, CRawOCRData& db) {
    CMemFile in(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<UINT>(size));
    CArchive ar(&in, CArchive::load, 4096);
    try {
        db.Serialize(ar);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

std::string Write(CRawOCRData& db) {
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store, 4096);
        db.Serialize(ar);
        ar.Close();
    }
    const auto n = static_cast<size_t>(out.GetLength());
    BYTE* bytes = out.Detach();
    std::string s(reinterpret_cast<const char*>(bytes), n);
    std::free(bytes);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    CRawOCRData db;
    if (!Read(data, size, db)) {
        if (db.GetTotalCount() != 0) std::abort();  // a refused file leaves nothing behind
        return 0;
    }
    const std::string once = Write(db);
    CRawOCRData again;
    if (!Read(once.data(), once.size(), again)) std::abort();
    if (again.GetTotalCount() != db.GetTotalCount() || Write(again) != once) std::abort();
    return 0;
}
