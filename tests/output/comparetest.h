// Shared by the comparison's tests: the columns of a comparison picture's
// 1-bit bitmap that hold ink, read from its metafile's bit-block record.
#pragma once

#include <cstring>
#include <cstdlib>
#include <vector>

#include "platform/gdi/emf.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/wmfrecords.h"

inline std::vector<int> InkColumns(CEntityWmf* picture) {
    std::vector<int> cols;
    HENHMETAFILE emf = picture ? picture->GetMetafile() : nullptr;
    if (!emf) return {-1};
    std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bits.size()), bits.data());
    for (size_t at = 0; at + 8 <= bits.size();) {
        DWORD type, size;
        std::memcpy(&type, &bits[at], 4);
        std::memcpy(&size, &bits[at + 4], 4);
        if (size < 8 || at + size > bits.size()) break;
        WmfBitmapRecord rec;
        if (type == EMR_BITBLT && ParseBitmapRecord(&bits[at], size, rec)) {
            std::vector<BYTE> dib;
            if (rec.tiff && !DecodeTiffBitmap(rec, dib)) return {-1};
            if (!rec.tiff) dib.assign(rec.bits, rec.bits + rec.bitsSize);
            const int w = rec.header.biWidth, h = std::abs(rec.header.biHeight);
            const DWORD stride = BitmapStride(rec.header);
            // Ink is the palette entry that is black.
            const int ink = rec.colors.size() > 1 && rec.colors[1].rgbRed == 0 ? 1 : 0;
            for (int x = 0; x < w; ++x)
                for (int y = 0; y < h; ++y)
                    if (((dib[y * stride + x / 8] >> (7 - x % 8)) & 1) == ink) {
                        cols.push_back(x);
                        break;
                    }
        }
        at += size;
    }
    return cols;
}

// The picture entities of a database in list order.
inline std::vector<CEntityWmf*> PicturesOf(CQZVdb* vdb) {
    std::vector<CEntityWmf*> out;
    POSITION pos = nullptr;
    for (CEntity* e = vdb->GetFirstEntity(pos); e; e = pos ? vdb->GetNextEntity(pos) : nullptr)
        out.push_back(dynamic_cast<CEntityWmf*>(e));
    return out;
}
