// Enhanced-metafile reader: any bytes are either refused or read, enumerated,
// played onto a bitmap and played into a new recording, which must come out
// well formed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/emf.h"

namespace {

int PlayRecord(HDC dc, HANDLETABLE* table, const ENHMETARECORD* rec, int n, LPARAM) {
    PlayEnhMetaFileRecord(dc, table, rec, static_cast<UINT>(n));
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!emf) return 0;
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(64, 48, 1, 32, nullptr);
    HBITMAP old = SelectObject(dc, bmp);
    RECT dest{0, 0, 64, 48};
    PlayEnhMetaFile(dc, emf, &dest);
    EnumEnhMetaFile(dc, emf, PlayRecord, nullptr, &dest);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);

    HDC rec = CreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    PlayEnhMetaFile(rec, emf, &dest);
    HENHMETAFILE copy = CloseEnhMetaFile(rec);
    std::vector<uint8_t> bits(GetEnhMetaFileBits(copy, 0, nullptr));
    GetEnhMetaFileBits(copy, static_cast<UINT>(bits.size()), bits.data());
    if (!IsValidEnhMetaFile(bits.data(), bits.size())) __builtin_trap();
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
    return 0;
}
