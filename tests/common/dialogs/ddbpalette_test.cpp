// A palette from the colour table of a paletted image resource.
#include "common/dialogs/ddbpalette.h"
#include "platform/imaging/imgkit.h"
#include "tests/common/dialogs/dialogstest.h"

#include <filesystem>
#include <memory>

namespace {

constexpr int kPngFormat = 75;   // the raster format table's code of PNG

TEST(DDBPalette, TakesTheImagesColourTableAndLeavesTheRestBlack) {
    // The process id keeps runs at the same time from writing the same file.
    const auto path = std::filesystem::temp_directory_path() / ("mv_pal_" + std::to_string(getpid()) + ".png");
    auto page = std::make_unique<ImgPage>();
    ASSERT_EQ(page->Create(4, 4, 8), IMG_SUCCESS);
    const RGBQUAD colours[3] = {{10, 20, 30, 0}, {200, 100, 50, 0}, {1, 2, 3, 0}};   // blue, green, red
    ASSERT_EQ(page->SetPalette(colours, 3), IMG_SUCCESS);
    ImgPageList list;
    list.Insert(std::move(page));
    // The file has to be on disk before its path is registered as an image resource, because the
    // palette is read from it.
    ASSERT_EQ(ImgSaveFile(path.c_str(), list, kPngFormat, 0, 0), IMG_SUCCESS);
    AfxGetResources().AddImage(31301, path.c_str());

    CDDBPalette pal(31301);
    ASSERT_TRUE(pal.IsLoaded());
    ASSERT_EQ(pal.GetEntryCount(), 256);
    PALETTEENTRY e[256];
    pal.GetPaletteEntries(0, 256, e);
    // RGBQUAD begins with blue and PALETTEENTRY with red, so {10, 20, 30} must come out as red 30,
    // green 20, blue 10.
    EXPECT_EQ(e[0].peRed, 30);
    EXPECT_EQ(e[0].peGreen, 20);
    EXPECT_EQ(e[0].peBlue, 10);
    EXPECT_EQ(e[1].peRed, 50);
    EXPECT_EQ(e[2].peBlue, 1);
    // The fields are unsigned bytes, so a sum of 0 means that every one of them is 0.
    for (int i : {3, 100, 255}) EXPECT_EQ(e[i].peRed + e[i].peGreen + e[i].peBlue + e[i].peFlags, 0) << i;

    // Nothing is registered under this id. The palette still has its 256 entries, and the first is
    // checked to be black, so IsLoaded is how a caller learns of the failure.
    CDDBPalette missing(31302);
    EXPECT_FALSE(missing.IsLoaded());
    ASSERT_EQ(missing.GetEntryCount(), 256);
    missing.GetPaletteEntries(0, 256, e);
    EXPECT_EQ(e[0].peRed + e[0].peGreen + e[0].peBlue, 0);
    std::filesystem::remove(path);
}

}  // namespace
