// The host's pixel library: images of the raster image definitions, the
// row providers that read them (turned and mirrored on the way), the
// resample filter and the TIFF writer. Pixels live in an ImgPage of
// platform/imaging.
//
// Models: bitonal (1 bit, 1 = ink, shown black; also the generic one-channel
// 1-bit model of data type 3), 8-bit grey, 24-bit RGB. A row of a provider is
// packed as the model's pixels: 1 bit leftmost in the high bit, 8 bits one
// byte, RGB three bytes red, green, blue.
//
// Errors: sizes that are empty or exceed the imaging kit's page cap, models
// that do not match, a file that cannot be written: ATILException with a text.
// Every object returned as a pointer belongs to the caller (delete).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

class ImgPage;

namespace Atil {

using Byte = uint8_t;
using Int32 = int32_t;
using UInt32 = uint32_t;

struct Size {
    Int32 width = 0, height = 0;
    Size() = default;
    Size(Int32 w, Int32 h) : width(w), height(h) {}
    bool operator==(const Size&) const = default;
};

struct Offset {
    Int32 x = 0, y = 0;
    Offset() = default;
    Offset(Int32 x_, Int32 y_) : x(x_), y(y_) {}
};

class ATILException : public std::runtime_error {
public:
    explicit ATILException(const std::string& message) : std::runtime_error(message) {}
    const char* getMessage() const { return what(); }
};

struct DataModelAttributes {
    enum DataModelType { kRgbModel = 0, kGrayModel = 1, kGenericModel = 3, kBitonalModel = 4 };
    // Data types: 3 unsigned integers (with kBitsPerPixel1 and one channel, the
    // generic 1-bit model).
    enum DataType { kUnsignedInt = 3 };
    enum BitsPerPixel { kBitsPerPixel1 = 0, kBitsPerPixel8 = 1, kBitsPerPixel24 = 2 };
};

class DataModel {
public:
    // A model by data type, depth code and channel count: type 3 with depth 0
    // and one channel is the generic 1-bit model; depth 1 and one channel
    // grey; depth 2 and three channels RGB. Others throw.
    DataModel(DataModelAttributes::DataType type, DataModelAttributes::BitsPerPixel bits, int channels);
    virtual ~DataModel() = default;
    DataModelAttributes::DataModelType dataModelType() const { return m_type; }
    int bitsPerPixel() const { return m_bits; }
    virtual DataModel* clone() const { return new DataModel(*this); }

protected:
    DataModel(DataModelAttributes::DataModelType type, int bits) : m_type(type), m_bits(bits) {}

private:
    DataModelAttributes::DataModelType m_type;
    int m_bits;
};

class BitonalModel : public DataModel {
public:
    BitonalModel() : DataModel(DataModelAttributes::kBitonalModel, 1) {}
    DataModel* clone() const override { return new BitonalModel(*this); }
};

class GrayModel : public DataModel {
public:
    GrayModel() : DataModel(DataModelAttributes::kGrayModel, 8) {}
    DataModel* clone() const override { return new GrayModel(*this); }
};

class RgbModel : public DataModel {
public:
    RgbModel() : DataModel(DataModelAttributes::kRgbModel, 24) {}
    DataModel* clone() const override { return new RgbModel(*this); }
};

// One pixel's value in a model: 0 or 1 (1-bit), 0..255 (grey), 0xRRGGBB.
struct ImagePixel {
    UInt32 value = 0;
    ImagePixel() = default;
    explicit ImagePixel(UInt32 v) : value(v) {}
};

// How a read lays the rows out: 0 as stored; 1 columns reversed (left and
// right exchanged); 2 rows reversed (top and bottom exchanged); 5 a quarter
// turn counter-clockwise; 6 a quarter turn clockwise on screen (as a
// positive angle turns a raster in the main program). 5 and 6 exchange width
// and height.
enum Orientation { kAsIs = 0, kColumnsReversed = 1, kRowsReversed = 2, kTurnLeft = 5, kTurnRight = 6 };

// Rows of an image, top row first, each packed in the provider's model.
class RowProviderInterface {
public:
    virtual ~RowProviderInterface() = default;
    virtual Size size() const = 0;
    virtual const DataModel& dataModel() const = 0;
    // Bytes of one row: (width * bits + 7) / 8.
    size_t rowBytes() const;
    // Copies the next row into buffer (rowBytes() bytes); false after the last.
    virtual bool getNextRow(Byte* buffer) = 0;
};

class Image {
public:
    enum TileSize { kDefaultTiles = 5 };  // accepted for the layout; pixels are not tiled here
    // size x size pixels of the model, every pixel fill.
    Image(const Size& size, const DataModel* model, const ImagePixel& fill, int tileSize = kDefaultTiles);
    // Every row of the provider (which stays the caller's).
    explicit Image(RowProviderInterface* rows);
    Image(const Image& other);
    Image& operator=(const Image& other);  // size, model and pixels of other
    ~Image();

    Size size() const;
    const DataModel& dataModel() const { return *m_model; }
    // Takes another model of the same depth (the generic and the bitonal
    // 1-bit models are interchangeable); throws for another depth.
    void setDataModel(const DataModel& model);
    // A row provider over the rectangle (size at offset) of the image, laid
    // out by the orientation; the rectangle must lie inside the image.
    RowProviderInterface* read(const Size& size, const Offset& offset, int orientation = kAsIs) const;
    // Copies src (same depth) with its upper-left pixel at `at`, clipped to
    // this image. With blend, only src's ink (nonzero pixels) is copied.
    void paste(const Image& src, const Offset& at, bool blend = false);

    // The pixels as a page of the imaging kit (1 bit: index 1 ink, palette
    // white, black; 8 bits grey ramp; 24 bits). Resolution 0 is kept unset.
    const ImgPage& page() const { return *m_page; }
    ImgPage& page() { return *m_page; }
    // An image of a page (1-bit pages normalised so that 1 is the darker entry).
    static std::unique_ptr<Image> fromPage(ImgPage&& page);

private:
    Image();
    std::unique_ptr<ImgPage> m_page;
    std::unique_ptr<DataModel> m_model;
};

// A provider of the input's rows resampled to size (area average; majority
// for 1 bit). The filter takes the input and deletes it. kernel and param are
// reserved (0).
RowProviderInterface* newResampleFilter(RowProviderInterface* input, const Size& size, int kernel = 0,
                                        double param = 0);

// --- files ---------------------------------------------------------------------

class StringBuffer {
public:
    enum Encoding { kUTF_16 = 0, kUTF_8 = 1 };
    // byteCount bytes of text in the encoding (UTF-16 little-endian code
    // units; a terminating zero ends the text).
    StringBuffer(size_t byteCount, const Byte* data, Encoding encoding);
    const std::string& utf8() const { return m_text; }

private:
    std::string m_text;
};

class FileSpecifier {
public:
    enum Type { kFilePath = 0 };
    explicit FileSpecifier(const StringBuffer& path, int type = kFilePath) : m_path(path.utf8()), m_type(type) {}
    const std::string& path() const { return m_path; }
    int type() const { return m_type; }

private:
    std::string m_path;
    int m_type;
};

class ImageFormatCodec {
public:
    virtual ~ImageFormatCodec() = default;
};

// The TIFF codec; the argument selects the codec's flavour (3: the standard
// baseline TIFF, the only one).
class TiffFormatCodec : public ImageFormatCodec {
public:
    explicit TiffFormatCodec(int flavour = 3);
};

class FormatCodecPropertyInterface {
public:
    virtual ~FormatCodecPropertyInterface() = default;
    virtual FormatCodecPropertyInterface* clone() const = 0;
};

// Property 2 of the TIFF writer.
class TiffCompression : public FormatCodecPropertyInterface {
public:
    // 1 none, 2 LZW, 3 PackBits, 4 CCITT Group 4 (1-bit images; deeper ones
    // are written with LZW).
    enum Compression { kNone = 1, kLzw = 2, kPackBits = 3, kCcittFax4 = 4 };
    int getCompression() const { return m_compression; }
    bool selectCompression(int code);  // false for a code not listed
    FormatCodecPropertyInterface* clone() const override { return new TiffCompression(*this); }

private:
    int m_compression = kLzw;
};

// Property 3: dots per inch.
class DensityProperty : public FormatCodecPropertyInterface {
public:
    void getDensity(double& x, double& y) const { x = m_x, y = m_y; }
    void setDensity(double x, double y) { m_x = x, m_y = y; }
    FormatCodecPropertyInterface* clone() const override { return new DensityProperty(*this); }

private:
    double m_x = 0, m_y = 0;
};

class FileWriteDescriptor {
public:
    enum PropertyIndex { kCompressionProperty = 2, kDensityProperty = 3 };
    explicit FileWriteDescriptor(ImageFormatCodec* codec);  // the codec stays the caller's
    ~FileWriteDescriptor();
    // false when the path is empty or its folder does not exist.
    bool setFileSpecifier(const FileSpecifier& file);
    void createImageFrame(const DataModel& model, const Size& size);
    // A copy of property index, nullptr for another index.
    FormatCodecPropertyInterface* getProperty(int index) const;
    void setProperty(const FormatCodecPropertyInterface* property);
    // Writes the frame's rows (size and model as created) to the file.
    void writeImageFrame(RowProviderInterface* rows);

private:
    std::string m_path;
    std::unique_ptr<DataModel> m_model;
    Size m_size;
    TiffCompression m_compression;
    DensityProperty m_density;
};

}  // namespace Atil
