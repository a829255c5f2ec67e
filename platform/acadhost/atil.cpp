// The pixel library over the imaging kit's pages.
#include "platform/acadhost/atil.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/imaging/imgkit.h"

namespace Atil {

namespace {

// Holds an image as an ImgPage plus a DataModel of the same depth, and passes pixels between
// images, the resample filter and the TIFF writer as packed rows. Image::read copies a rectangle
// into a page, turns it and wraps it in PageRows. pageOfRows goes the other way and drains a
// provider into a fresh page. A provider can be read once, from the top. The writer needs a path
// and a frame before writeImageFrame, which does the saving.
const RGBQUAD kBitonal[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

void check(int rc, const char* what) {
    if (rc == IMG_SUCCESS) return;
    std::string text = ImgGetLastError();
    throw ATILException(std::string(what) + " failed (" + std::to_string(rc) + ")" + (text.empty() ? "" : ": " + text));
}

std::unique_ptr<DataModel> modelOfBits(int bits) {
    if (bits == 1) return std::make_unique<BitonalModel>();
    if (bits == 8) return std::make_unique<GrayModel>();
    return std::make_unique<RgbModel>();
}

// A fresh page of the model's depth with its palette.
void makePage(ImgPage& page, const Size& size, int bits) {
    if (size.width <= 0 || size.height <= 0) throw ATILException("empty image size");
    check(page.Create(size.width, size.height, bits), "image allocation");
    if (bits == 1) page.SetPalette(kBitonal, 2);
    if (bits == 8) {
        RGBQUAD grey[256];
        page.SetPalette(grey, ImgGreyPalette(8, grey));
    }
}

// The page's row y in the model's packing.
void packRow(const ImgPage& page, int y, Byte* out) {
    const BYTE* row = page.RowPtr(y);
    int w = page.Width();
    if (page.BitsPerPixel() == 24) {
        for (int x = 0; x < w; ++x) {
            // A 24-bit page row stores blue, green, red, while a provider's row is red, green,
            // blue, so the outer bytes swap.
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    } else {
        size_t n = (size_t(w) * size_t(page.BitsPerPixel()) + 7) / 8;
        std::memcpy(out, row, n);
        // Clears the unused low bits of the last byte so that padding never reads as ink. For w =
        // 10, n is 2 and w & 7 is 2; 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0 keeps the two
        // leftmost pixels.
        if (page.BitsPerPixel() == 1 && (w & 7)) out[n - 1] &= Byte(0xFF00u >> (w & 7));
    }
}

void unpackRow(ImgPage& page, int y, const Byte* in) {
    BYTE* row = page.RowPtr(y);
    int w = page.Width();
    if (page.BitsPerPixel() == 24) {
        for (int x = 0; x < w; ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
    } else {
        std::memcpy(row, in, (size_t(w) * size_t(page.BitsPerPixel()) + 7) / 8);
    }
}

// A provider over a page it owns.
class PageRows : public RowProviderInterface {
public:
    // The model must have the page's depth, since packRow goes by the page while callers size
    // their buffers from the model.
    PageRows(std::unique_ptr<ImgPage> page, std::unique_ptr<DataModel> model)
        : m_page(std::move(page)), m_model(std::move(model)) {}
    Size size() const override { return {m_page->Width(), m_page->Height()}; }
    const DataModel& dataModel() const override { return *m_model; }
    bool getNextRow(Byte* buffer) override {
        if (m_next >= m_page->Height()) return false;
        packRow(*m_page, m_next++, buffer);
        return true;
    }

private:
    std::unique_ptr<ImgPage> m_page;
    std::unique_ptr<DataModel> m_model;
    int m_next = 0;
};

// Every row of a provider as a page.
std::unique_ptr<ImgPage> pageOfRows(RowProviderInterface& rows) {
    // Needs a provider that has not been read yet: it asks for size().height rows, and one already
    // advanced runs out and throws. The provider is left drained and stays with the caller.
    auto page = std::make_unique<ImgPage>();
    makePage(*page, rows.size(), rows.dataModel().bitsPerPixel());
    std::vector<Byte> buf(rows.rowBytes() + 4);
    for (int y = 0; y < rows.size().height; ++y) {
        if (!rows.getNextRow(buf.data())) throw ATILException("the row provider ended early");
        unpackRow(*page, y, buf.data());
    }
    return page;
}

}  // namespace

// The three codes are matched together. A 1-bit model made this way is kGenericModel, unlike
// BitonalModel, though both have depth 1 and so can replace each other in setDataModel.
DataModel::DataModel(DataModelAttributes::DataType type, DataModelAttributes::BitsPerPixel bits, int channels) {
    if (type == DataModelAttributes::kUnsignedInt && bits == DataModelAttributes::kBitsPerPixel1 && channels == 1) {
        m_type = DataModelAttributes::kGenericModel;
        m_bits = 1;
    } else if (type == DataModelAttributes::kUnsignedInt && bits == DataModelAttributes::kBitsPerPixel8 &&
               channels == 1) {
        m_type = DataModelAttributes::kGrayModel;
        m_bits = 8;
    } else if (type == DataModelAttributes::kUnsignedInt && bits == DataModelAttributes::kBitsPerPixel24 &&
               channels == 3) {
        m_type = DataModelAttributes::kRgbModel;
        m_bits = 24;
    } else {
        throw ATILException("data model not supported");
    }
}

size_t RowProviderInterface::rowBytes() const {
    // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes at 1 bit and (240 + 7) / 8 =
    // 30 at 24 bits. A negative width counts as 0, as its cast to size_t would be huge.
    return (size_t(std::max(size().width, 0)) * size_t(dataModel().bitsPerPixel()) + 7) / 8;
}

// The other constructors delegate here first, so m_page and m_model are never null, even while a
// constructor still has work to do.
Image::Image() : m_page(std::make_unique<ImgPage>()), m_model(std::make_unique<BitonalModel>()) {}

Image::Image(const Size& size, const DataModel* model, const ImagePixel& fill, int) : Image() {
    if (!model) throw ATILException("no data model");
    makePage(*m_page, size, model->bitsPerPixel());
    m_model.reset(model->clone());
    UInt32 v = fill.value;
    // COLORREF keeps red in its low byte, so 0x112233 becomes 0x332211. Paletted pages take an
    // index instead: any nonzero value is ink at 1 bit, and grey keeps the low eight bits, so 300
    // fills with 44.
    COLORREF c = model->bitsPerPixel() == 24 ? RGB((v >> 16) & 255, (v >> 8) & 255, v & 255)
                                             : IMG_PALETTE_INDEX | (model->bitsPerPixel() == 1 ? (v ? 1 : 0) : v & 255);
    check(m_page->Fill(c), "fill");
}

Image::Image(RowProviderInterface* rows) : Image() {
    if (!rows) throw ATILException("no row provider");
    m_page = pageOfRows(*rows);
    m_model.reset(rows->dataModel().clone());
}

Image::Image(const Image& other) : Image() { *this = other; }

Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    // The new page is complete before the old one is replaced, so a failed page copy throws with
    // this image unchanged.
    auto page = std::make_unique<ImgPage>();
    check(page->CopyFrom(*other.m_page), "image copy");
    m_page = std::move(page);
    m_model.reset(other.m_model->clone());
    return *this;
}

Image::~Image() = default;

Size Image::size() const { return {m_page->Width(), m_page->Height()}; }

void Image::setDataModel(const DataModel& model) {
    if (model.bitsPerPixel() != m_model->bitsPerPixel()) throw ATILException("data model of another depth");
    m_model.reset(model.clone());
}

RowProviderInterface* Image::read(const Size& size, const Offset& offset, int orientation) const {
    // The sums are made in 64 bits, because an offset near the Int32 limit plus the width would
    // overflow. Touching the edge is allowed: offset 90 with width 10 fits a page 100 wide.
    if (size.width <= 0 || size.height <= 0 || offset.x < 0 || offset.y < 0 ||
        int64_t(offset.x) + size.width > m_page->Width() || int64_t(offset.y) + size.height > m_page->Height())
        throw ATILException("read outside the image");
    auto page = std::make_unique<ImgPage>();
    RECT rc{offset.x, offset.y, offset.x + size.width, offset.y + size.height};
    check(page->CopyRectFrom(*m_page, rc), "read");
    COLORREF fill = page->BitsPerPixel() <= 8 ? IMG_PALETTE_INDEX : 0;
    switch (orientation) {
    case kAsIs: break;
    case kColumnsReversed: check(page->Reverse(), "read"); break;
    case kRowsReversed: check(page->Flip(), "read"); break;
    // Angles are hundredths of a degree clockwise, so a left turn is three quarters of the way
    // round, 27000.
    case kTurnLeft: check(page->Rotate(27000, IMG_ROTATE_RESIZE, fill), "read"); break;
    case kTurnRight: check(page->Rotate(9000, IMG_ROTATE_RESIZE, fill), "read"); break;
    default: throw ATILException("orientation not supported: " + std::to_string(orientation));
    }
    return new PageRows(std::move(page), std::unique_ptr<DataModel>(m_model->clone()));
}

void Image::paste(const Image& src, const Offset& at, bool blend) {
    if (src.m_page->BitsPerPixel() != m_page->BitsPerPixel()) throw ATILException("paste of another depth");
    int w = src.m_page->Width(), h = src.m_page->Height();
    int rc = ImgCombine(*m_page, at.x, at.y, w, h, *src.m_page, 0, 0, blend ? ImgCombineOp::Or : ImgCombineOp::Copy);
    if (rc != IMG_SUCCESS && rc != IMG_ERR_INV_PARAMETER) check(rc, "paste");  // nothing left after clipping: no-op
}

std::unique_ptr<Image> Image::fromPage(ImgPage&& page) {
    // Works on the caller's page in place and moves it out at the end, so the caller must not
    // count on its pixels afterwards, even if a step throws.
    std::unique_ptr<Image> img(new Image());
    int bits = page.BitsPerPixel();
    if (bits == 1) {
        // Index 1 is ink: the darker of the two entries.
        const RGBQUAD* p = page.Palette();
        // With the entries black, white the second is lighter, so the bits are inverted and 1
        // means ink. Equal entries or a short palette leave the bits alone.
        bool oneIsDark = page.PaletteCount() < 2 ||
                         ImgIntensity(p[1].rgbRed, p[1].rgbGreen, p[1].rgbBlue) <=
                             ImgIntensity(p[0].rgbRed, p[0].rgbGreen, p[0].rgbBlue);
        if (!oneIsDark) check(page.Invert(), "image load");
        page.SetPalette(kBitonal, 2);
    } else if (bits == 8 && page.IsGrayScale()) {
        RGBQUAD grey[256];
        int n = ImgGreyPalette(8, grey);
        // Remaps to the standard ramp so that a byte is the grey level itself, whatever order the
        // page's palette had.
        check(page.ColorRes(8, IMG_CRF_NODITHER, grey, n), "image load");
    } else if (bits != 24) {
        check(page.ColorRes(24, IMG_CRF_NODITHER), "image load");
        bits = 24;
    }
    page.ChangeOrder(ImgOrder::TopDown);
    // Must come before the move, after which the page's depth can no longer be relied on.
    img->m_model = modelOfBits(page.BitsPerPixel());
    *img->m_page = std::move(page);
    return img;
}

RowProviderInterface* newResampleFilter(RowProviderInterface* input, const Size& size, int, double) {
    // Ownership is taken before anything can throw, so the input is deleted on errors too.
    std::unique_ptr<RowProviderInterface> in(input);
    if (!in) throw ATILException("no row provider");
    if (size.width <= 0 || size.height <= 0) throw ATILException("empty resample size");
    std::unique_ptr<ImgPage> page = pageOfRows(*in);
    if (size != Size{page->Width(), page->Height()}) check(page->Resize(size.width, size.height, IMG_SIZE_RESAMPLE), "resample");
    return new PageRows(std::move(page), std::unique_ptr<DataModel>(in->dataModel().clone()));
}

StringBuffer::StringBuffer(size_t byteCount, const Byte* data, Encoding encoding) {
    if (!data) return;
    if (encoding == kUTF_8) {
        size_t n = 0;
        while (n < byteCount && data[n]) ++n;
        m_text.assign(reinterpret_cast<const char*>(data), n);
        return;
    }
    for (size_t i = 0; i + 1 < byteCount; i += 2) {
        uint32_t c = data[i] | (uint32_t(data[i + 1]) << 8);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < byteCount) {
            uint32_t d = data[i + 2] | (uint32_t(data[i + 3]) << 8);
            if (d >= 0xDC00 && d < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i skips the second half, which would otherwise be
                // encoded again.
                c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) m_text += char(c);
        else if (c < 0x800) m_text += {char(0xC0 | (c >> 6)), char(0x80 | (c & 63))};
        else if (c < 0x10000) m_text += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 63)), char(0x80 | (c & 63))};
        else
            m_text += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 63)), char(0x80 | ((c >> 6) & 63)),
                       char(0x80 | (c & 63))};
    }
}

TiffFormatCodec::TiffFormatCodec(int flavour) {
    if (flavour != 3) throw ATILException("TIFF codec flavour not supported: " + std::to_string(flavour));
}

bool TiffCompression::selectCompression(int code) {
    if (code < kNone || code > kCcittFax4) return false;
    m_compression = code;
    return true;
}

FileWriteDescriptor::FileWriteDescriptor(ImageFormatCodec* codec) {
    // The codec is checked for its type and not kept; null fails the cast and throws as well.
    if (!dynamic_cast<TiffFormatCodec*>(codec)) throw ATILException("no codec for writing");
}

FileWriteDescriptor::~FileWriteDescriptor() = default;

bool FileWriteDescriptor::setFileSpecifier(const FileSpecifier& file) {
    std::filesystem::path p(file.path());
    if (p.empty() || file.type() != FileSpecifier::kFilePath) return false;
    std::error_code ec;
    std::filesystem::path dir = p.parent_path().empty() ? std::filesystem::path(".") : p.parent_path();
    if (!std::filesystem::is_directory(dir, ec)) return false;
    m_path = file.path();
    return true;
}

void FileWriteDescriptor::createImageFrame(const DataModel& model, const Size& size) {
    m_model.reset(model.clone());
    m_size = size;
}

FormatCodecPropertyInterface* FileWriteDescriptor::getProperty(int index) const {
    // Changes to the returned copy take effect only once it is handed back through setProperty.
    if (index == kCompressionProperty) return m_compression.clone();
    if (index == kDensityProperty) return m_density.clone();
    return nullptr;
}

void FileWriteDescriptor::setProperty(const FormatCodecPropertyInterface* property) {
    // Told apart by their dynamic type and copied, so the caller keeps the property. Null matches
    // neither and throws.
    if (auto* c = dynamic_cast<const TiffCompression*>(property)) m_compression = *c;
    else if (auto* d = dynamic_cast<const DensityProperty*>(property)) m_density = *d;
    else throw ATILException("property not supported by the TIFF writer");
}

void FileWriteDescriptor::writeImageFrame(RowProviderInterface* rows) {
    if (m_path.empty()) throw ATILException("no file to write");
    if (!m_model || !rows) throw ATILException("no image frame");
    // Depth is compared and not model type, so generic 1-bit rows fit a bitonal frame.
    if (!(rows->size() == m_size) || rows->dataModel().bitsPerPixel() != m_model->bitsPerPixel())
        throw ATILException("the rows do not match the image frame");
    std::unique_ptr<ImgPage> page = pageOfRows(*rows);
    double dx = 0, dy = 0;
    m_density.getDensity(dx, dy);
    // Rounded to whole dots, 299.6 becoming 300. The upper limit keeps the cast to int in range,
    // and an unset density of 0 leaves the page's resolution alone.
    if (dx > 0 && dy > 0 && dx < 1e6 && dy < 1e6) page->SetResolution(int(dx + 0.5), int(dy + 0.5));
    int bits = page->BitsPerPixel();
    int format = 17;  // LZW
    switch (m_compression.getCompression()) {
    case TiffCompression::kNone: format = 3; break;
    case TiffCompression::kPackBits: format = 87; break;
    case TiffCompression::kCcittFax4: format = bits == 1 ? 29 : 17; break;
    default: break;
    }
    ImgPageList list;
    list.Insert(std::move(page));
    int rc = ImgSaveFile(m_path.c_str(), list, format, 0, 0);
    if (rc != IMG_SUCCESS) throw ATILException(m_path + ": " + ImgGetLastError());
}

}  // namespace Atil
