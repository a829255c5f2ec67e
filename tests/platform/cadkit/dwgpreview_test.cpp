// The preview reader of DWG files: the stored bitmap of files built from the
// documented layout, and none for seekers, entries and headers that lie.
#include <gtest/gtest.h>

#include "platform/cadkit/cadkit.h"
#include "tests/platform/cadkit/dwgbuild.h"

namespace {

using namespace dwgbuild;

// Each built file goes to odDbGetPreviewBitmap, which must return true exactly for the cases with
// a nonzero size and fill the vector with that many bytes. A refused file must leave the vector
// empty.
TEST(DwgPreview, StoredBitmapsAndLyingFiles) {
    const std::string good = MakeDib({});
    // Only the header-size field, the first four bytes, changes: it now claims 100000 bytes where
    // the whole bitmap has 40 + 1024 + 64 * 48 = 4136.
    std::string lying = good;
    Put32(lying, 0, 100000);
    struct Case {
        const char* what;
        std::string file;
        size_t size;     // bytes of the bitmap found; 0 none
        // Header, colour table and any bit masks come before the rows, each colour taking four
        // bytes: 256 colours put the rows at 40 + 1024 = 1064. Rows are padded to four bytes, so
        // 33 pixels of 1 bit take 8 bytes and 5 pixels of 24 bits take 16.
        size_t bitsAt;   // where its rows start
    } cases[] = {
        {"R2000, 64 x 48, 8 bits", MakeDwg(good), good.size(), 40 + 1024},
        {"R13, 24 bits", MakeDwg(MakeDib({7, 3, 24}), "AC1012"), 40 + 3 * 24, 40},
        {"R2004, 1 bit with two colours", MakeDwg(MakeDib({33, 5, 1, 40, 2, 0, 2}), "AC1018"), 40 + 8 + 5 * 8, 48},
        {"bottom-up rows, negative height", MakeDwg(MakeDib({5, -3, 24})), 40 + 3 * 16, 40},
        {"bit fields of 32 bits", MakeDwg(MakeDib({3, 3, 32, 40, 0, 3}) + std::string(12, '\0')), 40 + 12 + 36, 52},
        {"a larger header", MakeDwg(MakeDib({4, 4, 8, 108, 0, 0, 256})), 108 + 1024 + 16, 108 + 1024},
        {"extra bytes after the rows", MakeDwg(good + "tail"), good.size(), 1064},
        {"R12 has no seeker", MakeDwg(good, "AC1009"), 0, 0},
        {"100 bytes of AC1015", std::string("AC1015") + std::string(94, '\0'), 0, 0},
        {"seeker past the end", MakeDwg(good, "AC1015", 0x7FFFFFF0), 0, 0},
        {"seeker off the sentinel", MakeDwg(good, "AC1015", 0x41), 0, 0},
        {"entry size past the end", MakeDwg(good, "AC1015", 0x40, -1, {{2, 0x40 + 16 + 5 + 9, 0x7FFFFFFF}}), 0, 0},
        {"entry start past the end", MakeDwg(good, "AC1015", 0x40, -1, {{2, 0xFFFFFFF0, 16}}), 0, 0},
        {"more entries than bytes", MakeDwg(MakeDib({4, 4}), "AC1015", 0x40, 250), 0, 0},
        {"no BMP entry", MakeDwg(good, "AC1015", 0x40, -1, {{1, 0, 0}, {3, 0, 0}}), 0, 0},
        {"more colours than 8 bits hold", MakeDwg(MakeDib({64, 48, 8, 40, 5000})), 0, 0},
        {"header size beyond the entry", MakeDwg(lying), 0, 0},
        {"rows cut short", MakeDwg(MakeDib({64, 48, 8, 40, 0, 0, 256, 100})), 0, 0},
        {"compressed rows", MakeDwg(MakeDib({64, 48, 8, 40, 0, 1})), 0, 0},
        {"zero width", MakeDwg(MakeDib({0, 48})), 0, 0},
        {"bits of 7", MakeDwg(MakeDib({8, 8, 7})), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> dib;
        const auto* data = reinterpret_cast<const unsigned char*>(c.file.data());
        EXPECT_EQ(odDbGetPreviewBitmap(data, c.file.size(), dib), c.size != 0);
        EXPECT_EQ(dib.size(), c.size);
        // A refused file has no rows to locate, so the offset is asked for found bitmaps alone.
        if (c.size) {
            EXPECT_EQ(odDibBitsOffset(dib.data(), dib.size()), c.bitsAt);
        }
        // Every shorter file gives none or a preview inside it.
        for (size_t cut = c.file.size() > 64 ? c.file.size() - 64 : 0; cut < c.file.size(); cut += 7) {
            std::vector<unsigned char> part;
            // Either answer is allowed here; the size check catches a preview that claims bytes
            // past the cut.
            if (odDbGetPreviewBitmap(data, cut, part)) {
                EXPECT_LE(part.size(), cut);
            }
        }
    }
}

}  // namespace
