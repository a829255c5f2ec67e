// Raster images of the host's drawings: the IMAGE entity, its definition
// (the file, its pixels in memory, the image dictionary entry), the
// definition's transient reactor and the drawing's raster variables.
//
// An IMAGE keeps one pixel's vectors (u along a row, v up a column) and
// takes its size from its definition; getOrientation and setOrientation
// speak of whole-image vectors at the current size. Pixel coordinates run x
// right, y down; (-0.5, -0.5) is the upper-left corner of the image and the
// insertion point (DXF 10) is (-0.5, height - 0.5), the lower-left one.
//
// A loaded definition holds its pixels (an Atil::Image) and its file open
// with an OFD read lock until it is unloaded. openImage hands out those
// pixels for changing; closeImage commits them and marks the image modified.
// Before a modified image is discarded (unload, erase, the database deleted)
// the definition's transient reactors hear onDeleteImage.
#pragma once

#include <memory>
#include <string>

#include "platform/acadhost/acdb.h"

namespace Atil {
class Image;
}

class AcDbRasterImageDef;

class AcDbRasterImageDefTransReactor : public AcDbObjectReactor {
public:
    // The definition is about to discard its modified image; the return
    // value is not used.
    virtual bool onDeleteImage(const AcDbRasterImageDef* def, const Atil::Image* image) { return true; }
};

class AcDbRasterImageDef : public AcDbObject {
public:
    AcDbRasterImageDef();
    ~AcDbRasterImageDef() override;
    const char* dxfName() const override { return "IMAGEDEF"; }

    // The file as the drawing names it, and the file found for it (empty
    // until a load finds one).
    Acad::ErrorStatus setSourceFileName(const char* path);
    const char* sourceFileName() const { return m_source.c_str(); }
    const char* activeFileName() const { return m_active.c_str(); }
    Acad::ErrorStatus setActiveFileName(const char* path);

    // Reads the file (the active name, else the source name as given, else
    // beside the drawing). eFileNotFound, eFileAccessErr, eInvalidInput
    // for a file the imaging kit cannot read.
    Acad::ErrorStatus load();
    // Drops the pixels (modified ones heard first by the reactors) and the lock.
    Acad::ErrorStatus unload(bool modifyDatabase = true);
    bool isLoaded() const { return m_image != nullptr; }

    // Pixels (width, height); known from the drawing before a load.
    AcGeVector2d size() const { return m_size; }
    // Bits per pixel of the loaded file (1 black and white, 8, 24); 0 before.
    int colorDepth() const { return m_depth; }
    // Millimetres per pixel (0, 0 when the file gives no resolution).
    AcGeVector2d resolutionMMPerPixel() const { return m_mmPerPixel; }
    Acad::ErrorStatus setResolutionMMPerPixel(const AcGeVector2d& mm);

    // A copy of the pixels, the caller's; nullptr when not loaded.
    Atil::Image* imageCopy(bool modifiable = true) const;
    // The pixels in memory as they are (what the view paints); nullptr when not loaded.
    const Atil::Image* loadedImage() const { return m_image.get(); }
    // The pixels themselves for changing until closeImage; nullptr when not loaded.
    Atil::Image* openImage();
    // Commits the opened pixels: the size follows them, imageModified is set.
    void closeImage();
    bool imageModified() const { return m_modified; }
    Acad::ErrorStatus setImageModified(bool modified);
    // Names the pixels in memory as they stand: a number no definition had
    // before, new at each load, closeImage, unload and erase (what the view
    // keeps of the pixels goes with it).
    unsigned long long imageStamp() const { return m_stamp; }

    // The drawing's image dictionary; null when there is none.
    static AcDbObjectId imageDictionary(AcDbDatabase* db);
    static Acad::ErrorStatus createImageDictionary(AcDbDatabase* db, AcDbObjectId& dictId);
    Acad::ErrorStatus erase(bool erasing = true) override;

protected:
    void discarding() override;

private:
    friend class AcDbDatabase;
    void notifyDiscard();
    void releaseFile();
    std::string m_source, m_active;
    AcGeVector2d m_size, m_mmPerPixel;
    int m_depth = 0;
    std::unique_ptr<Atil::Image> m_image;
    bool m_modified = false;
    bool m_imageOpen = false;
    int m_lockFd = -1;
    unsigned long long m_stamp = 0;
    void restamp();
};

class AcDbRasterImage : public AcDbEntity {
public:
    enum ImageDisplayOpt { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };
    AcDbRasterImage();
    const char* dxfName() const override { return "IMAGE"; }

    AcDbObjectId imageDefId() const { return m_def; }
    Acad::ErrorStatus setImageDefId(const AcDbObjectId& def);
    // Size in pixels: the definition's, else the size the drawing gave.
    AcGeVector2d imageSize() const;

    // The lower-left corner and the vectors of the bottom row and of the
    // left column of the whole image.
    bool getOrientation(AcGePoint3d& origin, AcGeVector3d& u, AcGeVector3d& v) const;
    // false when u or v is zero or they are parallel.
    bool setOrientation(const AcGePoint3d& origin, const AcGeVector3d& u, const AcGeVector3d& v);
    // Pixel coordinates (see the header) to drawing coordinates.
    Acad::ErrorStatus getPixelToModelTransform(AcGeMatrix3d& m) const;

    bool isSetDisplayOpt(ImageDisplayOpt opt) const;
    Acad::ErrorStatus setDisplayOpt(ImageDisplayOpt opt, bool set);

    bool getGeomExtents(AcGePoint3d& min, AcGePoint3d& max) const override;
    void transformBy(const AcGeMatrix3d& m) override;

private:
    friend class AcDbDatabase;
    AcDbObjectId m_def;
};

class AcDbRasterVariables : public AcDbObject {
public:
    enum FrameSettings { kImageFrameOff = 0, kImageFrameAbove = 1 };
    enum ImageQuality { kImageQualityDraft = 0, kImageQualityHigh = 1 };
    const char* dxfName() const override { return "RASTERVARIABLES"; }
    // The drawing's raster variables, made when missing.
    static Acad::ErrorStatus openRasterVariables(AcDbRasterVariables*& vars, AcDb::OpenMode mode, AcDbDatabase* db);
    FrameSettings imageFrame() const { return m_frame; }
    Acad::ErrorStatus setImageFrame(FrameSettings frame);
    ImageQuality imageQuality() const { return m_quality; }
    Acad::ErrorStatus setImageQuality(ImageQuality quality);

private:
    friend class AcDbDatabase;
    FrameSettings m_frame = kImageFrameAbove;
    ImageQuality m_quality = kImageQualityHigh;
};
