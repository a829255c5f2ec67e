// Clipboard formats by name.
#include <gtest/gtest.h>

#include <set>

#include "winapi.h"

namespace {

TEST(ClipboardFormat, OneNumberPerNameWhateverItsCase) {
    const UINT raster = RegisterClipboardFormat("Morvalen Raster Pakage");
    const UINT vector = RegisterClipboardFormat("Morvalen Vector Pakage V51");
    EXPECT_GE(raster, 0xC000u);
    EXPECT_GE(vector, 0xC000u);
    EXPECT_NE(raster, vector);
    EXPECT_EQ(RegisterClipboardFormat("Morvalen Raster Pakage"), raster);
    EXPECT_EQ(RegisterClipboardFormat("MORVALEN RASTER PAKAGE"), raster);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

}  // namespace
