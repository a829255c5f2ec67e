// The PDF kit over poppler (pages and rendering on cairo) and qpdf (page
// rotations and the objects' source text).
#include "platform/pdfkit/pdfkit.h"

#include <cairo.h>
#include <poppler.h>
// qpdf's own smart pointers are std::shared_ptr here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "afxstr.h"
#include "platform/gdi/gdidefs.h"
#include "winapi.h"

namespace {

// Largest side of a cairo image surface.
constexpr int kMaxSurfaceSide = 32767;
// Largest pixel memory of one render (4 bytes a pixel).
constexpr double kMaxSurfaceBytes = 1024.0 * 1024 * 1024;

struct Instance {
    std::mutex use;  // held for the whole of every call on the instance
    int error = PDFKIT_OK;
    std::string loadError;  // why the last load failed, as the PDF library says
    PopplerDocument* doc = nullptr;
    std::unique_ptr<QPDF> objects;  // null when qpdf could not read the file
    std::vector<int> ownRotation;   // per page (0-based): the file's /Rotate
    std::map<int, int> setRotation; // per page (0-based): the rotation set
    std::map<int, PopplerPage*> pages;
    std::map<int, bool> hugeImage;  // per page (1-based): it draws an image no render can hold
    int selected = 0;  // 1-based; 0 none
    double scale = 1.0;
    double detail = 1.0;
    // A series of renders (PdfKitBeginRenderSeries): the page recorded once,
    // with the page and transformation it was recorded for.
    bool series = false;
    cairo_surface_t* recording = nullptr;
    int recordedPage = 0;
    cairo_matrix_t recordedMatrix{};
    cairo_rectangle_t recordedExtents{};
    // The pixels of the series' first render, reused by the later ones of
    // the same width and no more rows.
    cairo_surface_t* strip = nullptr;
    bool hasBox = false;
    double boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0;
    int offsetX = 0, offsetY = 0;
    std::string source;

    ~Instance() { Drop(); }
    void DropRecording() {
        if (recording) cairo_surface_destroy(recording);
        recording = nullptr;
        if (strip) cairo_surface_destroy(strip);
        strip = nullptr;
    }
    void Drop() {
        DropRecording();
        for (auto& p : pages) g_object_unref(p.second);
        pages.clear();
        if (doc) g_object_unref(doc);
        doc = nullptr;
        objects.reset();
        ownRotation.clear();
        setRotation.clear();
        hugeImage.clear();
        selected = 0;
        hasBox = false;
    }
    int Fail(int code) {
        error = code;
        return 0;
    }
    PopplerPage* Page(int page) {
        auto it = pages.find(page);
        if (it != pages.end()) return it->second;
        PopplerPage* p = poppler_document_get_page(doc, page - 1);
        if (p) pages[page] = p;
        return p;
    }
    int Rotation(int page) const {
        auto it = setRotation.find(page - 1);
        if (it != setRotation.end()) return it->second;
        return page - 1 < static_cast<int>(ownRotation.size()) ? ownRotation[static_cast<size_t>(page - 1)] : 0;
    }
};

struct Kit {
    std::mutex lock;  // guards started, next and instances
    bool started = false;
    int next = 1;
    std::map<int, std::shared_ptr<Instance>> instances;
};

Kit& TheKit() {
    static Kit kit;
    return kit;
}

std::shared_ptr<Instance> Find(int id) {
    Kit& kit = TheKit();
    std::lock_guard<std::mutex> g(kit.lock);
    auto it = kit.instances.find(id);
    return it == kit.instances.end() ? nullptr : it->second;
}

int NormalRotation(long long degrees) {
    long long r = degrees % 360;
    if (r < 0) r += 360;
    return static_cast<int>(r);
}

// Rotation of the unrotated page (top-down points, origin at its top-left
// corner, size w × h) into the page shown at rotation r degrees clockwise.
cairo_matrix_t ShowRotated(int r, double w, double h) {
    cairo_matrix_t m;
    switch (r) {
        case 90: cairo_matrix_init(&m, 0, 1, -1, 0, h, 0); break;
        case 180: cairo_matrix_init(&m, -1, 0, 0, -1, w, h); break;
        case 270: cairo_matrix_init(&m, 0, -1, 1, 0, 0, w); break;
        default: cairo_matrix_init_identity(&m); break;
    }
    return m;
}

// The file's own /Rotate of every page, normalised; empty when qpdf cannot
// read the page list.
std::vector<int> OwnRotations(QPDF& q) {
    std::vector<int> out;
    for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
        QPDFObjectHandle r = page.getAttribute("/Rotate", false);
        out.push_back(r.isInteger() ? NormalRotation(r.getIntValue()) : 0);
    }
    return out;
}

// Whether an image stream (or its soft mask or stencil mask) has a side of
// more than the pixels a surface may have.
bool HugeImage(QPDFObjectHandle image) {
    for (int depth = 0; depth < 3 && image.isStream(); ++depth) {
        QPDFObjectHandle d = image.getDict();
        for (const char* side : {"/Width", "/Height"}) {
            QPDFObjectHandle v = d.getKey(side);
            if (v.isInteger() && v.getIntValue() > kMaxSurfaceSide) return true;
            if (v.isReal() && v.getNumericValue() > kMaxSurfaceSide) return true;
        }
        QPDFObjectHandle mask = d.getKey("/Mask");
        if (mask.isStream() && HugeImage(mask)) return true;
        image = d.getKey("/SMask");
    }
    return false;
}

// Whether the page (1-based) draws an image no render can hold: its own
// images, those of its forms and of its annotations' appearances. Drawing
// one the PDF library takes a surface for that cannot be made, and the
// library loses its other surfaces on the way.
bool DrawsHugeImage(QPDF& q, int page) {
    std::vector<QPDFPageObjectHelper> all = QPDFPageDocumentHelper(q).getAllPages();
    if (page < 1 || page > static_cast<int>(all.size())) return false;
    QPDFPageObjectHelper& p = all[static_cast<size_t>(page - 1)];
    bool huge = false;
    auto look = [&huge](QPDFObjectHandle& image, QPDFObjectHandle&, std::string const&) {
        huge = huge || HugeImage(image);
    };
    p.forEachImage(true, look);
    QPDFObjectHandle annots = p.getObjectHandle().getKey("/Annots");
    for (int i = 0; !huge && annots.isArray() && i < annots.getArrayNItems() && i < 10000; ++i) {
        QPDFObjectHandle ap = annots.getArrayItem(i).isDictionary() ? annots.getArrayItem(i).getKey("/AP")
                                                                      : QPDFObjectHandle::newNull();
        if (!ap.isDictionary()) continue;
        QPDFObjectHandle normal = ap.getKey("/N");
        std::vector<QPDFObjectHandle> forms;
        if (normal.isStream()) forms.push_back(normal);
        else if (normal.isDictionary())
            for (auto& k : normal.getKeys())
                if (normal.getKey(k).isStream()) forms.push_back(normal.getKey(k));
        for (auto& f : forms) QPDFPageObjectHelper(f).forEachImage(true, look);
    }
    return huge;
}

}  // namespace

int PdfKitLibraryEntry(HINSTANCE, DWORD reason, LPVOID) {
    Kit& kit = TheKit();
    std::map<int, std::shared_ptr<Instance>> gone;
    std::lock_guard<std::mutex> g(kit.lock);
    if (reason == 1) {
        kit.started = true;
        return 1;
    }
    if (reason == 0) {
        kit.started = false;
        gone.swap(kit.instances);
        return 1;
    }
    return 0;
}

int PdfKitCreateInstance() {
    Kit& kit = TheKit();
    std::lock_guard<std::mutex> g(kit.lock);
    if (!kit.started) return 0;
    int id = kit.next++;
    kit.instances[id] = std::make_shared<Instance>();
    return id;
}

int PdfKitReleaseInstance(int instance) {
    Kit& kit = TheKit();
    std::shared_ptr<Instance> gone;
    {
        std::lock_guard<std::mutex> g(kit.lock);
        auto it = kit.instances.find(instance);
        if (it == kit.instances.end()) return 0;
        gone = it->second;
        kit.instances.erase(it);
    }
    // A call still running on another thread keeps the instance alive until it returns.
    return 1;
}

int PdfKitLoadFromFile(int instance, LPCWSTR path, LPCWSTR password) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    in->Drop();
    in->loadError.clear();
    if (!path) return in->Fail(PDFKIT_ERR_LOAD);
    std::u16string p16(path);
    std::string file = CString::FromUtf16(p16).GetString();
    std::string pass = password ? std::string(CString::FromUtf16(std::u16string(password)).GetString()) : std::string();
    GError* err = nullptr;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &err);
    if (!uri) {
        g_clear_error(&err);
        return in->Fail(PDFKIT_ERR_LOAD);
    }
    in->doc = poppler_document_new_from_file(uri, pass.empty() ? nullptr : pass.c_str(), &err);
    g_free(uri);
    in->loadError = !in->doc && err && err->message ? err->message : "";
    const bool locked = !in->doc && err && err->domain == POPPLER_ERROR && err->code == POPPLER_ERROR_ENCRYPTED;
    g_clear_error(&err);
    if (!in->doc) return in->Fail(locked ? PDFKIT_ERR_PASSWORD : PDFKIT_ERR_LOAD);
    try {
        auto q = std::make_unique<QPDF>();
        q->setSuppressWarnings(true);
        q->processFile(file.c_str(), pass.empty() ? nullptr : pass.c_str());
        in->ownRotation = OwnRotations(*q);
        in->objects = std::move(q);
    } catch (...) {
        // Rendering stays possible; rotations read as 0 and no object has a source.
        in->ownRotation.clear();
        in->objects.reset();
    }
    in->error = PDFKIT_OK;
    return 1;
}

const char* PdfKitLoadErrorText(int instance) {
    auto in = Find(instance);
    if (!in) return "";
    std::lock_guard<std::mutex> g(in->use);
    return in->loadError.c_str();
}

int PdfKitLastErrorCode(int instance) {
    auto in = Find(instance);
    if (!in) return PDFKIT_ERR_INSTANCE;
    std::lock_guard<std::mutex> g(in->use);
    return in->error;
}

int PdfKitPageCount(int instance) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    return in->doc ? poppler_document_get_n_pages(in->doc) : 0;
}

int PdfKitSetRenderScale(int instance, double scale) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!(scale > 0) || !std::isfinite(scale)) return in->Fail(PDFKIT_ERR_ARGUMENT);
    in->scale = scale;
    return 1;
}

int PdfKitSetRenderDetail(int instance, double factor) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!(factor >= 1) || !std::isfinite(factor)) return in->Fail(PDFKIT_ERR_ARGUMENT);
    in->detail = factor;
    return 1;
}

int PdfKitBeginRenderSeries(int instance) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    in->DropRecording();
    in->series = true;
    return 1;
}

int PdfKitEndRenderSeries(int instance) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    in->DropRecording();
    in->series = false;
    return 1;
}

int PdfKitSelectPage(int instance, int page) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!in->doc) return in->Fail(PDFKIT_ERR_NO_DOCUMENT);
    if (page < 1 || page > poppler_document_get_n_pages(in->doc) || !in->Page(page)) return in->Fail(PDFKIT_ERR_PAGE);
    in->selected = page;
    return 1;
}

namespace {

// Unrotated crop box size of a page in points.
void CropSize(PopplerPage* p, double& w, double& h) {
    PopplerRectangle r{};
    poppler_page_get_crop_box(p, &r);
    w = std::fabs(r.x2 - r.x1);
    h = std::fabs(r.y2 - r.y1);
}

double SelectedSide(int instance, bool width) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!in->doc || !in->selected) {
        in->Fail(PDFKIT_ERR_PAGE);
        return 0;
    }
    double w = 0, h = 0;
    CropSize(in->Page(in->selected), w, h);
    return width ? w : h;
}

}  // namespace

double PdfKitPageWidth(int instance) { return SelectedSide(instance, true); }
double PdfKitPageHeight(int instance) { return SelectedSide(instance, false); }

int PdfKitPageRotation(int instance) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!in->doc || !in->selected) return in->Fail(PDFKIT_ERR_PAGE);
    return in->Rotation(in->selected);
}

int PdfKitSetPageRotation(int instance, int degrees) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!in->doc || !in->selected) return in->Fail(PDFKIT_ERR_PAGE);
    if (degrees % 90 != 0) return in->Fail(PDFKIT_ERR_ARGUMENT);
    in->setRotation[in->selected - 1] = NormalRotation(degrees);
    return 1;
}

int PdfKitSetPageBox(int instance, double left, double top, double width, double height) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) || !std::isfinite(height) || width < 0 ||
        height < 0)
        return in->Fail(PDFKIT_ERR_ARGUMENT);
    in->hasBox = true;
    in->boxLeft = left;
    in->boxTop = top;
    in->boxWidth = width;
    in->boxHeight = height;
    return 1;
}

int PdfKitSetRenderDCOffset(int instance, int x, int y) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    in->offsetX = x;
    in->offsetY = y;
    return 1;
}

int PdfKitRenderPageToDC(int instance, double resolution, int page, HDC dc) {
    auto in = Find(instance);
    if (!in) return 0;
    std::lock_guard<std::mutex> g(in->use);
    if (!in->doc) return in->Fail(PDFKIT_ERR_NO_DOCUMENT);
    if (page < 1 || page > poppler_document_get_n_pages(in->doc)) return in->Fail(PDFKIT_ERR_PAGE);
    PopplerPage* p = in->Page(page);
    if (!p) return in->Fail(PDFKIT_ERR_PAGE);
    const double dpi = resolution * in->scale;
    if (!(dpi > 0) || !std::isfinite(dpi)) return in->Fail(PDFKIT_ERR_ARGUMENT);
    if (in->objects) {
        auto huge = in->hugeImage.find(page);
        if (huge == in->hugeImage.end()) {
            bool h = false;
            try {
                h = DrawsHugeImage(*in->objects, page);
            } catch (...) {
                h = false;  // a page qpdf cannot walk is left to the PDF library
            }
            huge = in->hugeImage.emplace(page, h).first;
        }
        if (huge->second) return in->Fail(PDFKIT_ERR_IMAGE);
    }

    double w = 0, h = 0;
    CropSize(p, w, h);
    // The box in top-down points of the unrotated page.
    double u0 = 0, v0 = 0, u1 = w, v1 = h;
    if (in->hasBox) {
        u0 = in->boxLeft;
        v0 = h - in->boxTop;
        u1 = u0 + in->boxWidth;
        v1 = v0 + in->boxHeight;
    }
    const int shown = in->Rotation(page);
    const int own = page - 1 < static_cast<int>(in->ownRotation.size())
                        ? in->ownRotation[static_cast<size_t>(page - 1)] : 0;
    // The box as shown, and its pixel size.
    cairo_matrix_t show = ShowRotated(shown, w, h);
    double ax = u0, ay = v0, bx = u1, by = v1;
    cairo_matrix_transform_point(&show, &ax, &ay);
    cairo_matrix_transform_point(&show, &bx, &by);
    const double k = dpi / 72.0;
    const double dx0 = std::min(ax, bx), dy0 = std::min(ay, by);
    const double pw = std::fabs(bx - ax) * k, ph = std::fabs(by - ay) * k;
    if (!(pw < kMaxSurfaceSide + 0.5) || !(ph < kMaxSurfaceSide + 0.5)) return in->Fail(PDFKIT_ERR_SURFACE);
    const int cw = static_cast<int>(pw + 0.5), ch = static_cast<int>(ph + 0.5);
    if (static_cast<double>(cw) * ch * 4 > kMaxSurfaceBytes) return in->Fail(PDFKIT_ERR_SURFACE);
    if (cw <= 0 || ch <= 0) {
        in->error = PDFKIT_OK;
        return 1;  // an empty box renders nothing
    }

    cairo_surface_t* surface = nullptr;
    if (in->series && in->strip && cairo_image_surface_get_width(in->strip) == cw &&
        cairo_image_surface_get_height(in->strip) >= ch) {
        surface = cairo_image_surface_create_for_data(cairo_image_surface_get_data(in->strip), CAIRO_FORMAT_ARGB32, cw,
                                                      ch, cairo_image_surface_get_stride(in->strip));
    } else {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
        if (in->series && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            if (in->strip) cairo_surface_destroy(in->strip);
            in->strip = cairo_surface_reference(surface);
        }
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return in->Fail(PDFKIT_ERR_SURFACE);
    }
    // With a detail factor the PDF library works at the finer resolution
    // (its transformation), and the device scale takes that to the pixels.
    cairo_surface_set_device_scale(surface, 1 / in->detail, 1 / in->detail);
    cairo_t* cr = cairo_create(surface);
    // poppler draws the page turned by its own /Rotate; undo that, turn it to
    // the rotation shown, move the box to the origin and scale to the pixels.
    cairo_matrix_t own_m = ShowRotated(own, w, h), m, step;
    cairo_matrix_invert(&own_m);
    cairo_matrix_multiply(&m, &own_m, &show);
    cairo_matrix_init_translate(&step, -dx0, -dy0);
    cairo_matrix_multiply(&m, &m, &step);
    cairo_matrix_init_scale(&step, k * in->detail, k * in->detail);
    cairo_matrix_multiply(&m, &m, &step);
    if (in->series && in->detail == 1) {
        // The renders of a series differ in their box only: the page is
        // recorded once (on white, the whole page as shown, where this render
        // puts it) and each render shows the recording moved by whole pixels,
        // so that poppler decodes the page's images once for the series.
        const cairo_matrix_t& r = in->recordedMatrix;
        const bool same = in->recording && in->recordedPage == page && r.xx == m.xx && r.yx == m.yx &&
                          r.xy == m.xy && r.yy == m.yy;
        if (!same) {
            in->DropRecording();
            const double kf = k * in->detail;
            const bool turned = shown == 90 || shown == 270;
            // The page and a margin, white where the page does not reach, for
            // boxes that overhang its edge by rounding.
            const double margin = 64;
            const cairo_rectangle_t extents{-dx0 * kf - margin, -dy0 * kf - margin, (turned ? h : w) * kf + 2 * margin,
                                            (turned ? w : h) * kf + 2 * margin};
            cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
            cairo_t* rc = cairo_create(rec);
            cairo_set_source_rgb(rc, 1, 1, 1);
            cairo_paint(rc);
            cairo_set_matrix(rc, &m);
            poppler_page_render(p, rc);
            const bool recorded = cairo_status(rc) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(rc);
            if (recorded) {
                in->recording = rec;
                in->recordedPage = page;
                in->recordedMatrix = m;
                in->recordedExtents = extents;
            } else {
                cairo_surface_destroy(rec);
            }
        }
        const double ox = m.x0 - in->recordedMatrix.x0, oy = m.y0 - in->recordedMatrix.y0;
        const double rx = std::round(ox), ry = std::round(oy);
        const cairo_rectangle_t& e = in->recordedExtents;
        // The recording is opaque over its extents: a box inside them takes
        // its pixels as they are.
        const bool inside = e.x <= -rx && e.y <= -ry && -rx + cw <= e.x + e.width && -ry + ch <= e.y + e.height;
        if (in->recording && std::fabs(ox - rx) < 0.01 && std::fabs(oy - ry) < 0.01) {
            if (!inside) {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_paint(cr);
            }
            cairo_set_operator(cr, inside ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
            cairo_set_source_surface(cr, in->recording, rx, ry);
            cairo_paint(cr);
        } else {
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_set_matrix(cr, &m);  // a box off the recording's pixel grid renders on its own
            poppler_page_render(p, cr);
        }
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_matrix(cr, &m);
        poppler_page_render(p, cr);
    }
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    int result = 0;
    if (!drawn) {
        in->Fail(PDFKIT_ERR_SURFACE);
    } else {
        // The pixels go to a memory DC in bands of rows, so that what the DC
        // makes of each band on its way stays small; other DCs (a printer's,
        // a metafile's) take them as one image.
        const int bandRows = ::GetObjectType(dc) == OBJ_MEMDC ? 256 : ch;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
        int rows = 1;
        for (int y = 0; rows > 0 && y < ch; y += bandRows) {
            const int n = std::min(bandRows, ch - y);
            BITMAPINFO bmi{};
            bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            bmi.bmiHeader.biWidth = cw;
            bmi.bmiHeader.biHeight = -n;  // top-down, as cairo's rows
            bmi.bmiHeader.biPlanes = 1;
            bmi.bmiHeader.biBitCount = 32;
            bmi.bmiHeader.biCompression = BI_RGB;
            rows = ::SetDIBitsToDevice(dc, in->offsetX, in->offsetY + y, static_cast<DWORD>(cw), static_cast<DWORD>(n),
                                       0, 0, 0, static_cast<UINT>(n), data + stride * static_cast<size_t>(y), &bmi,
                                       DIB_RGB_COLORS);
        }
        if (rows <= 0) {
            in->Fail(PDFKIT_ERR_DC);
        } else {
            in->error = PDFKIT_OK;
            result = 1;
        }
    }
    cairo_surface_destroy(surface);
    return result;
}

const char* PdfKitGetObjectSource(int instance, int object) {
    auto in = Find(instance);
    if (!in) return "";
    std::lock_guard<std::mutex> g(in->use);
    in->source.clear();
    if (!in->objects || object <= 0) {
        in->Fail(PDFKIT_ERR_OBJECT);
        return in->source.c_str();
    }
    try {
        // Generation 0 nearly always; else the newest one the cross-reference data names.
        QPDFObjectHandle o = in->objects->getObjectByID(object, 0);
        if (o.isNull()) {
            int gen = -1;
            for (auto& e : in->objects->getXRefTable())
                if (e.first.getObj() == object) gen = std::max(gen, e.first.getGen());
            if (gen > 0) o = in->objects->getObjectByID(object, gen);
        }
        {
            if (o.isStream()) o = o.getDict();
            if (!o.isNull()) in->source = o.unparseResolved();
        }
    } catch (...) {
        in->source.clear();
    }
    if (in->source.empty()) in->Fail(PDFKIT_ERR_OBJECT);
    return in->source.c_str();
}

namespace {
int g_loaderResult = 0;
}

PdfKitLoader::PdfKitLoader() {
    m_result = PdfKitLibraryEntry(::GetModuleHandle(nullptr), 1, nullptr);
    g_loaderResult = m_result;
}

PdfKitLoader::~PdfKitLoader() {
    PdfKitLibraryEntry(::GetModuleHandle(nullptr), 0, nullptr);
    g_loaderResult = 0;
}

bool PdfKitLoader::Started() { return g_loaderResult != 0; }

// The program's one loader.
static PdfKitLoader s_pdfKitLoader;
