// Helpers of the raster wrapper's tests: a drawing of a session with one
// raster image made from a TIFF written for the test, its pixels as text.
#pragma once

#include "tests/acadplugin/plugintest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "platform/acadhost/acraster.h"
#include "platform/acadhost/atil.h"
#include "platform/imaging/imgkit.h"

using Ink = std::function<bool(int x, int y)>;

// A TIFF of width x height pixels, 1 bit (ink where ink says) or 8-bit grey
// (ink black, the rest white); dpi 0 writes no resolution.
inline void WriteRasterTiff(const std::string& path, int width, int height, int dpi, const Ink& ink, int bits = 1) {
    auto page = std::make_unique<ImgPage>();
    ASSERT_EQ(page->Create(width, height, bits), IMG_SUCCESS);
    if (bits == 1) {
        RGBQUAD pal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
        page->SetPalette(pal, 2);
    } else {
        RGBQUAD pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        page->SetPalette(pal, 256);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool in = ink && ink(x, y);
            if (bits == 1) {
                if (in) page->PutPixelColor(x, y, IMG_PALETTE_INDEX | 1);
            } else {
                page->PutPixelColor(x, y, IMG_PALETTE_INDEX | (in ? 0 : 255));
            }
        }
    if (dpi > 0) page->SetResolution(dpi, dpi);
    ImgPageList list;
    list.Insert(std::move(page));
    ASSERT_EQ(ImgSaveFile(path.c_str(), list, bits == 1 ? 29 : 17, 0, 0), IMG_SUCCESS) << ImgGetLastError();
}

// The pixels of an image, a row a line: '#' ink (1 bit) or black (grey), '.' else.
inline std::string PixelText(const Atil::Image& image) {
    std::unique_ptr<Atil::RowProviderInterface> rows(image.read(image.size(), Atil::Offset(0, 0)));
    const int bits = rows->dataModel().bitsPerPixel();
    std::vector<Atil::Byte> row(rows->rowBytes());
    std::string s;
    while (rows->getNextRow(row.data())) {
        for (int x = 0; x < image.size().width; ++x) {
            bool ink = bits == 1 ? (row[x / 8] >> (7 - x % 8)) & 1 : row[size_t(x) * (bits / 8)] < 128;
            s += ink ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

// A session with an empty drawing, the plug-in's application object (not
// loaded into the host) and images added to the drawing's model space.
struct RasterDrawing : ::testing::Test {
    CAcadSession session;
    AcApDocument* doc = nullptr;
    int files = 0;
    void SetUp() override {
        PluginScratch();
        doc = session.OpenDocument("");
        g_pArxApp = new CArxApp;
    }
    void TearDown() override {
        delete g_pArxApp->m_pRaster;
        g_pArxApp->m_pRaster = nullptr;
        delete g_pArxApp;
        g_pArxApp = nullptr;
    }
    AcDbDatabase* Db() const { return doc->database(); }

    // A new image of a new file, its lower-left corner at origin and each
    // pixel unit x unit drawing units. The definition is left unloaded when
    // asked. Returns the entity's id.
    AcDbObjectId AddImage(int width, int height, int dpi, const Ink& ink, int bits = 1,
                          AcGePoint3d origin = {0, 0, 0}, double unit = 1, bool loaded = true) {
        const std::string file = PluginScratch() + "/raster" + std::to_string(++files) + ".tif";
        WriteRasterTiff(file, width, height, dpi, ink, bits);
        acDocManager->lockDocument(doc);
        AcDbObjectId dictId = AcDbRasterImageDef::imageDictionary(Db());
        if (dictId.isNull()) {
            EXPECT_EQ(AcDbRasterImageDef::createImageDictionary(Db(), dictId), Acad::eOk);
        }
        AcDbDictionary* dict = nullptr;
        EXPECT_EQ(acdbOpenObject(dict, dictId, AcDb::kForWrite), Acad::eOk);
        auto* def = new AcDbRasterImageDef;
        def->setSourceFileName(file.c_str());
        EXPECT_EQ(def->load(), Acad::eOk);
        AcDbObjectId defId;
        EXPECT_EQ(dict->setAt(("R" + std::to_string(files)).c_str(), def, defId), Acad::eOk);
        if (!loaded) def->unload(true);
        def->close();
        dict->close();
        auto* img = new AcDbRasterImage;
        img->setImageDefId(defId);
        AcDbObjectId id;
        EXPECT_EQ(Db()->appendAcDbEntity(img, id), Acad::eOk);
        EXPECT_TRUE(img->setOrientation(origin, {width * unit, 0, 0}, {0, height * unit, 0}));
        img->setDisplayOpt(AcDbRasterImage::kShow, true);
        img->close();
        acDocManager->unlockDocument(doc);
        return id;
    }
    // The wrapper of an entity, as the select-raster tool makes it.
    std::unique_ptr<CAcraster> Wrap(const AcDbObjectId& id) {
        ads_name name{0, 0};
        EXPECT_EQ(acdbGetAdsName(name, id), Acad::eOk);
        return std::make_unique<CAcraster>(name);
    }
    AcDbObjectId DefOf(const AcDbObjectId& id) {
        auto* img = dynamic_cast<AcDbRasterImage*>(Db()->peek(id));
        return img ? img->imageDefId() : AcDbObjectId();
    }
    bool Loaded(const AcDbObjectId& id) {
        auto* def = dynamic_cast<AcDbRasterImageDef*>(Db()->peek(DefOf(id)));
        return def && def->isLoaded();
    }
    // What the drawing's definition holds now.
    std::string DrawnPixels(const AcDbObjectId& id) {
        auto* def = dynamic_cast<AcDbRasterImageDef*>(Db()->peek(DefOf(id)));
        return def && def->loadedImage() ? PixelText(*def->loadedImage()) : std::string("(none)");
    }
};
