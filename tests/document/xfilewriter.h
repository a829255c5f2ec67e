// Old X-files written the way each version laid them out: the 30-byte
// header slot, then the object archive of the vectorisation set, the vector
// database (field by field in the form of the version), a header-only
// raster, the kind and the kind's data blocks. For the tests and the seeds
// of the fuzz target.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "afx.h"
#include "common/tzip.h"
#include "raster/craster.h"
#include "vector/vdb.h"
#include "vectorize/tracesettings.h"

namespace xfile {

// What an X-file of a version holds.
struct XPage {
    double scale = 1, dwgSize = 0, punit = 0, ox = 0, oy = 0, rotation = 0;
    int unit = 0;
};
struct XFile {
    int version = 65;
    std::vector<XPage> pages{XPage{}};
    int linetypes = 0;
    int curPage = 0;
    BYTE xmlOrigin = 0;
    int kind = 2;
    // The kind's data as written: one block for 3 and 7, one per page for 4 and 5.
    std::vector<std::string> blocks;
};

// Writes the object archive of an X-file as its version laid it out.
inline std::string MakeXFile(const XFile& x) {
    std::string bytes = std::string(x.version >= 60 ? "QZJ" : "JQV") + "-file, version " +
                        std::to_string(x.version / 10) + "." + std::to_string(x.version % 10) + "\r\n\x1a";
    bytes.resize(30, '\0');
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        CVSettings settings;
        settings.name = "old set";
        ar.WriteObject(&settings);
        // The database, written field by field in the form of the version.
        CQZVdb mapped;
        ar.WriteClass(RUNTIME_CLASS(CQZVdb));
        ar.MapObject(&mapped);
        const int v = x.version;
        std::vector<std::unique_ptr<CQZVPage>> pageObjects;
        if (v >= 52) {
            ar.WriteCount(0);   // metafile references
            ar.WriteCount(x.pages.size());
            for (const XPage& p : x.pages) {
                pageObjects.push_back(std::make_unique<CQZVPage>());
                ar.WriteClass(RUNTIME_CLASS(CQZVPage));
                ar.MapObject(pageObjects.back().get());
                ar << p.scale << p.unit << p.dwgSize;
                if (v > 52) ar << p.punit << p.ox << p.oy;
                ar << p.rotation;
            }
            if (v >= 65) {
                ar.WriteCount(x.linetypes);
                for (int i = 0; i < x.linetypes; ++i) {
                    CLinetype lt;
                    lt.m_strName.Format("dash %d", i);
                    lt.m_aDashes.Add(100);
                    lt.m_aDashes.Add(-50);
                    lt.Serialize(ar);
                }
            }
            ar.WriteCount(0);   // users
        }
        ar.WriteCount(0);   // layers
        ar.WriteCount(0);   // entities
        ar << 0 << 0 << 2540000 << 2540000;
        ar << static_cast<short>(0) << -1;
        if (v >= 52) ar << 7 << CString("L");
        if (v >= 61) ar << x.curPage;
        if (v >= 62) ar << x.xmlOrigin;
        // A header-only raster.
        CRaster mappedRaster;
        ar.WriteClass(RUNTIME_CLASS(CRaster));
        ar.MapObject(&mappedRaster);
        ar << -1;
        if (v >= 52) ar << 1000 << 800 << 200;
        if (v >= 52) ar << x.kind;
        if (x.kind == 4 || x.kind == 5) ar << static_cast<int>(x.blocks.size());
        for (const std::string& b : x.blocks) {
            ar << static_cast<int>(b.size());
            ar.Write(b.data(), static_cast<UINT>(b.size()));
        }
        ar.Close();
    }
    const ULONGLONG n = file.GetLength();
    BYTE* data = file.Detach();
    bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    free(data);
    return bytes;
}

inline std::string Packed(const std::string& plain) {
    CTMemZip zip(plain.data(), static_cast<int>(plain.size()));
    return std::string(reinterpret_cast<const char*>(zip.GetData()), static_cast<size_t>(zip.GetLength()));
}

}  // namespace xfile
