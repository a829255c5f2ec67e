// Scanner acquisition over SANE, loaded at run time.
#include "raster/scanner.h"

#include <dlfcn.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "raster/rasterformats.h"
#include "raster/rasterhost.h"
#include "winapi.h"

namespace {

// --- the library ------------------------------------------------------------

struct SaneApi {
    // Becomes true when the whole table below was resolved. The Session constructor tests it
    // before the first call through a pointer; the later calls depend on m_ok or on an open
    // handle, which cannot exist without it.
    bool loaded = false;
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
    void (*exit)() = nullptr;
    SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
    void (*close)(SANE_Handle) = nullptr;
    const SANE_Option_Descriptor* (*getOption)(SANE_Handle, SANE_Int) = nullptr;
    SANE_Status (*control)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
    SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
    SANE_Status (*start)(SANE_Handle) = nullptr;
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
    void (*cancel)(SANE_Handle) = nullptr;
};

// The static is filled by the lambda on the first call, so loading is tried once per process. A
// failed load is remembered as well: a library installed later is not seen until the program
// restarts.
const SaneApi& Sane() {
    static SaneApi api = [] {
        SaneApi a;
        // RTLD_NOW resolves the library's own references here, so an incomplete installation fails
        // at this call and not in the middle of a scan. RTLD_LOCAL keeps its symbols out of the
        // lookups of libraries loaded later.
        void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return a;
        // fn takes its type from the field passed in, so the cast from dlsym's void pointer
        // follows the signature declared in SaneApi. Changing a field's type there needs no change
        // here.
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first missing symbol; loaded is then false and the fields after
        // it stay null. A new entry in SaneApi must be added here too, or it is never filled.
        a.loaded = sym(a.init, "sane_init") && sym(a.exit, "sane_exit") && sym(a.getDevices, "sane_get_devices") &&
                   sym(a.open, "sane_open") && sym(a.close, "sane_close") &&
                   sym(a.getOption, "sane_get_option_descriptor") && sym(a.control, "sane_control_option") &&
                   sym(a.getParameters, "sane_get_parameters") && sym(a.start, "sane_start") &&
                   sym(a.read, "sane_read") && sym(a.cancel, "sane_cancel");
        return a;  // the library stays loaded for the process
    }();
    return api;
}

// Device name shared by all sessions of the process. Empty means that none was chosen, and
// Session::Open then takes the first listed device. A name is not checked when it is set, but when
// a session opens it.
CString g_source;

// Largest page accepted from a device (pixels per line, lines).
constexpr int kMaxScanSide = 1 << 17;
// Bounds two loops: the pages of one feeder round in AcquireRound and the rounds in ScanRaster. It
// ends the scan even if a device keeps reporting another sheet.
constexpr int kMaxPages = 1000;

// One SANE session: sane_init .. sane_exit.
class Session {
public:
    // sane_init and sane_exit act on the whole process, so two sessions must not overlap: the end
    // of one would invalidate the handle of the other. The functions below create one session each
    // and do not nest them.
    Session() {
        const SaneApi& s = Sane();
        if (!s.loaded) return;
        SANE_Int version = 0;
        m_ok = s.init(&version, nullptr) == SANE_STATUS_GOOD;
    }
    // The device is closed while SANE is still initialised, since handles are no longer valid
    // after sane_exit. The exit call is skipped when sane_init did not succeed.
    ~Session() {
        Close();
        if (m_ok) Sane().exit();
    }
    bool ok() const { return m_ok; }
    // Needs an initialised session but no open device, which lets SelectTwainSource list the
    // sources without occupying one.
    std::vector<CString> Devices() {
        std::vector<CString> names;
        const SANE_Device** list = nullptr;
        // The list belongs to SANE and lasts until the next listing or sane_exit, so the names are
        // copied out. SANE_TRUE asks for locally attached devices, leaving out those of network
        // servers.
        if (!m_ok || Sane().getDevices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return names;
        for (int i = 0; list[i] && i < 1000; ++i)
            if (list[i]->name) names.push_back(CString(list[i]->name));
        return names;
    }
    // Opens the chosen source, else the first device.
    bool Open() {
        if (!m_ok) return false;
        // A chosen name is opened directly, without listing the devices first, which can be slow.
        // If that device is gone the open fails; there is no fall back to another one.
        CString name = g_source;
        if (name.IsEmpty()) {
            std::vector<CString> d = Devices();
            if (d.empty()) return false;
            name = d.front();
        }
        return Sane().open(name, &m_handle) == SANE_STATUS_GOOD && m_handle;
    }
    // Clearing the handle makes a second call do nothing, so the destructor can call this whether
    // or not a device was opened.
    void Close() {
        if (m_handle) Sane().close(m_handle);
        m_handle = nullptr;
    }
    SANE_Handle handle() const { return m_handle; }

    // Option number of a name, or -1.
    int Find(const char* name) const {
        SANE_Int count = 0;
        // In SANE, option 0 holds the number of options, itself included. The search below
        // therefore starts at 1 and stops before count.
        if (!m_handle || Sane().control(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
            return -1;
        for (int i = 1; i < count && i < 10000; ++i) {
            const SANE_Option_Descriptor* d = Sane().getOption(m_handle, i);
            // An inactive option counts as not found. Setting one option can activate or
            // deactivate others, so a number or a -1 kept from before such a change may be out of
            // date.
            if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
        }
        return -1;
    }
    // Rejecting numbers below 1 lets callers pass Find's -1 straight on: the getters and setters
    // below then see a null descriptor and return false or an empty list.
    const SANE_Option_Descriptor* Desc(int opt) const { return opt > 0 ? Sane().getOption(m_handle, opt) : nullptr; }

    // A numeric option as a double (fixed values unscaled).
    bool GetNumber(int opt, double* value) const {
        const SANE_Option_Descriptor* d = Desc(opt);
        if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) || d->size < int(sizeof(SANE_Word)))
            return false;
        // The device writes d->size bytes, which for an array option is more than one word. The
        // buffer is sized for all of it, with one word spare, and the first word is taken as the
        // value.
        std::vector<SANE_Word> buf(size_t(d->size) / sizeof(SANE_Word) + 1);
        if (Sane().control(m_handle, opt, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
            return false;
        *value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(buf[0]) : double(buf[0]);
        return true;
    }
    bool SetNumber(int opt, double value) {
        const SANE_Option_Descriptor* d = Desc(opt);
        if (!d || !SANE_OPTION_IS_SETTABLE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return false;
        // Fixed values carry 16 fraction bits, so 25.4 is sent as 1664614; integer options get the
        // nearest whole number. The device may still round the value, and as no info word is
        // requested, the caller must read it back to know.
        SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(std::lround(value));
        return Sane().control(m_handle, opt, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
    }
    // Entries of a string-list option.
    std::vector<std::string> Strings(int opt) const {
        std::vector<std::string> out;
        const SANE_Option_Descriptor* d = Desc(opt);
        if (!d || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST) return out;
        for (int i = 0; d->constraint.string_list[i] && i < 1000; ++i) out.push_back(d->constraint.string_list[i]);
        return out;
    }
    bool SetString(int opt, const std::string& value) {
        const SANE_Option_Descriptor* d = Desc(opt);
        if (!d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap) || d->size <= 0) return false;
        // d->size includes the terminating zero. With a size of 8 at most 7 characters are copied,
        // and the zeroed buffer keeps a cut-off value terminated.
        std::vector<char> buf(size_t(d->size) + 1, 0);
        std::strncpy(buf.data(), value.c_str(), size_t(d->size) - 1);
        return Sane().control(m_handle, opt, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
    }
    // Word-list items of a numeric option.
    std::vector<double> Words(int opt) const {
        std::vector<double> out;
        const SANE_Option_Descriptor* d = Desc(opt);
        if (!d || d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list) return out;
        // The first word of a SANE word list is its length and the items start at index 1. The
        // clamp turns a negative length into an empty list and bounds a huge one.
        const int n = std::clamp<int>(d->constraint.word_list[0], 0, 10000);
        for (int i = 1; i <= n; ++i)
            out.push_back(d->type == SANE_TYPE_FIXED ? SANE_UNFIX(d->constraint.word_list[i])
                                                     : double(d->constraint.word_list[i]));
        return out;
    }

    // The value list of a numeric option.
    CScanCapList CapList(const char* name) const {
        CScanCapList list;
        const int opt = Find(name);
        double cur = 0;
        // An option that is missing, inactive, not numeric or unreadable gives an empty list,
        // which Validate treats as a setting the source does not offer.
        if (opt < 0 || !GetNumber(opt, &cur)) return list;
        const SANE_Option_Descriptor* d = Desc(opt);
        auto r = [](double v) { return int(std::trunc(v + 0.5)); };
        auto unfix = [&](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
        // An open session holds the source's defaults, so current and default agree.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            // A resolution of 300 in a range of 75 to 1200 gives {300, 300, 75, 0, 1200}. Choose
            // and Validate read these positions by index, so the unused 0 must keep its place.
            list.values = {r(cur), r(cur), r(unfix(d->constraint.range->min)), 0, r(unfix(d->constraint.range->max))};
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            list.enumeration = true;
            // Two leading entries put the first item at index 2, where Choose starts its search.
            // Items 75, 150 and 300 with 150 set give {150, 150, 75, 150, 300}.
            list.values = {r(cur), r(cur)};
            for (double v : Words(opt)) list.values.push_back(r(v));
        } else {
            list.values = {r(cur)};
        }
        return list;
    }

private:
    bool m_ok = false;
    SANE_Handle m_handle = nullptr;
};

// Compares whole names, case included, because the text found here is sent back to the device as
// the option's value.
bool Contains(const std::vector<std::string>& list, const char* s) {
    return std::find(list.begin(), list.end(), std::string(s)) != list.end();
}

bool ContainsNoCase(const std::string& s, const char* part) {
    std::string a = s, b = part;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // plain char can hold for non-ASCII bytes in a source name.
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

CScanCaps ReadCaps(Session& s) {
    CScanCaps caps;
    const int modeOpt = s.Find(SANE_NAME_SCAN_MODE);
    const std::vector<std::string> modes = s.Strings(modeOpt);
    const std::vector<double> depths = s.Words(s.Find(SANE_NAME_BIT_DEPTH));
    // A grey mode that also offers 1-bit depth can deliver black and white pages, so it counts for
    // both types; ApplySettings makes use of this when there is no line art mode.
    const bool depth1 = std::find(depths.begin(), depths.end(), 1.0) != depths.end();
    for (const std::string& m : modes) {
        if (m == SANE_VALUE_SCAN_MODE_LINEART || m == SANE_VALUE_SCAN_MODE_HALFTONE) caps.pixelTypeMask |= 1;
        if (m == SANE_VALUE_SCAN_MODE_GRAY) caps.pixelTypeMask |= 2 | (depth1 ? 1 : 0);
        // Palette pages are colour scans reduced to 256 colours.
        if (m == SANE_VALUE_SCAN_MODE_COLOR) caps.pixelTypeMask |= 4 | 8;
    }
    // A device without a mode list is taken as grey only. A source with Gray and Color but no
    // 1-bit depth gives 2 | 4 | 8 = 14.
    if (modes.empty()) caps.pixelTypeMask = 2;
    auto maxOf = [&](const char* name) {
        const int opt = s.Find(name);
        const SANE_Option_Descriptor* d = s.Desc(opt);
        // An edge without a range gives 0. Validate then builds an empty bed, the validated frame
        // is empty too, and ApplySettings leaves the device's own scan area alone.
        if (!d || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range) return 0;
        double v = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(d->constraint.range->max) : double(d->constraint.range->max);
        if (d->unit == SANE_UNIT_PIXEL) {
            double dpi = 0;
            if (!s.GetNumber(s.Find(SANE_NAME_SCAN_RESOLUTION), &dpi) || dpi <= 0) return 0;
            // Pixel limits depend on the resolution set at this moment: 2550 pixels at 300 dpi are
            // 2550 * 25.4 / 300 = 215.9, reported as 216 mm.
            v = v * 25.4 / dpi;
        }
        return int(std::trunc(v + 0.5));
    };
    caps.maxWidth = maxOf(SANE_NAME_SCAN_BR_X);
    caps.maxHeight = maxOf(SANE_NAME_SCAN_BR_Y);
    caps.resolution = s.CapList(SANE_NAME_SCAN_RESOLUTION);
    caps.brightness = s.CapList(SANE_NAME_BRIGHTNESS);
    caps.threshold = s.CapList(SANE_NAME_THRESHOLD);
    return caps;
}

// Sets the settings on the open source.
void ApplySettings(Session& s, const CScanSettings& st) {
    // The settings go from mode to depth, source, resolution and then frame, because earlier
    // choices can change which options are active and what they accept. This is why options are
    // looked up again just before they are set.
    const std::vector<std::string> modes = s.Strings(s.Find(SANE_NAME_SCAN_MODE));
    const int depthOpt = s.Find(SANE_NAME_BIT_DEPTH);
    std::string mode;
    int depth = 8;
    switch (st.pixelType) {
        case kScanBlackWhite:
            // Without line art, black and white is asked for as grey at depth 1. With modes Gray
            // and Color, for example, the mode becomes Gray and the page still arrives with 1 bit
            // a pixel.
            mode = Contains(modes, SANE_VALUE_SCAN_MODE_LINEART) ? SANE_VALUE_SCAN_MODE_LINEART : SANE_VALUE_SCAN_MODE_GRAY;
            depth = 1;
            break;
        case kScanGrey: mode = SANE_VALUE_SCAN_MODE_GRAY; break;
        // Palette scans end up here as well: the device delivers colour, and MakeScanPage reduces
        // the finished page to 256 colours.
        default: mode = SANE_VALUE_SCAN_MODE_COLOR; break;
    }
    if (Contains(modes, mode.c_str())) s.SetString(s.Find(SANE_NAME_SCAN_MODE), mode);
    if (depthOpt > 0) s.SetNumber(s.Find(SANE_NAME_BIT_DEPTH), depth);
    // A feeder for several pages, the flat bed for one.
    const int srcOpt = s.Find(SANE_NAME_SCAN_SOURCE);
    // The first source of the wanted kind wins. With Flatbed, ADF Front and ADF Duplex, morePages
    // selects ADF Front and a single page selects Flatbed. If none fits, the source stays as it
    // is.
    for (const std::string& src : s.Strings(srcOpt)) {
        const bool feeder = ContainsNoCase(src, "feeder") || ContainsNoCase(src, "adf");
        if (feeder == (st.morePages != 0)) {
            s.SetString(srcOpt, src);
            break;
        }
    }
    const int resOpt = s.Find(SANE_NAME_SCAN_RESOLUTION);
    if (st.resolution > 0) {
        s.SetNumber(resOpt, st.resolution);
        // A device may offer separate resolutions for the two axes. Where it does not, Find gives
        // -1 and SetNumber returns false without touching the device.
        s.SetNumber(s.Find(SANE_NAME_SCAN_X_RESOLUTION), st.resolution);
        s.SetNumber(s.Find(SANE_NAME_SCAN_Y_RESOLUTION), st.resolution);
    }
    // The frame, bottom-right first so that the top-left always fits.
    auto setEdge = [&](const char* name, int mm) {
        const int opt = s.Find(name);
        const SANE_Option_Descriptor* d = s.Desc(opt);
        if (!d) return;
        double v = mm;
        // The frame comes in millimetres and some devices count in pixels: 210 mm at 300 dpi
        // become 2480.3, which SetNumber rounds to 2480 for an integer option.
        if (d->unit == SANE_UNIT_PIXEL) v = mm * double(std::max(st.resolution, 1)) / 25.4;
        s.SetNumber(opt, v);
    };
    if (st.frame.right > st.frame.left && st.frame.bottom > st.frame.top) {
        setEdge(SANE_NAME_SCAN_BR_X, int(st.frame.right));
        setEdge(SANE_NAME_SCAN_BR_Y, int(st.frame.bottom));
        setEdge(SANE_NAME_SCAN_TL_X, int(st.frame.left));
        setEdge(SANE_NAME_SCAN_TL_Y, int(st.frame.top));
    }
    // kCurrent survives only in settings that were not validated, as Validate replaces it by a
    // real value or 0. Here it means that the device keeps its brightness.
    if (st.brightness != CScanSettings::kCurrent) s.SetNumber(s.Find(SANE_NAME_BRIGHTNESS), st.brightness);
}

ScanFrameInfo InfoOf(const SANE_Parameters& p) {
    ScanFrameInfo f;
    // The separate red, green and blue frames of three-pass scanners, like any other format,
    // become 2, which IsUsableScanFrame refuses.
    f.format = p.format == SANE_FRAME_GRAY ? 0 : p.format == SANE_FRAME_RGB ? 1 : 2;
    f.lastFrame = p.last_frame != 0;
    f.bytesPerLine = p.bytes_per_line;
    f.pixelsPerLine = p.pixels_per_line;
    f.lines = p.lines;
    f.depth = p.depth;
    return f;
}

// Reads one page after sane_start; nullptr when cancelled or the data is not usable.
std::unique_ptr<ImgPage> ReadPage(Session& s, int dpi, bool palette) {
    const SaneApi& api = Sane();
    SANE_Parameters p{};
    // SANE guarantees exact parameters only after sane_start, so AcquireRound must have started
    // the page before this is called.
    if (api.getParameters(s.handle(), &p) != SANE_STATUS_GOOD) return nullptr;
    const ScanFrameInfo info = InfoOf(p);
    if (!IsUsableScanFrame(info)) return nullptr;
    const size_t bpl = size_t(p.bytes_per_line);
    // The page is bounded by the host's byte limit and by kMaxScanSide lines, whichever is
    // smaller. This matters most when the device reports -1 lines and the data runs until end of
    // file.
    const uint64_t cap = std::min<uint64_t>(ImgGetMaxPageBytes(), uint64_t(bpl) * kMaxScanSide);
    std::vector<BYTE> data;
    if (p.lines > 0) data.reserve(bpl * size_t(p.lines));
    std::vector<BYTE> buf(65536);
    for (;;) {
        // A negative result means that the key is down now. It is polled once per read, so a scan
        // reacts to Escape after the current block of at most 65536 bytes.
        if (GetAsyncKeyState(VK_ESCAPE) < 0) {
            api.cancel(s.handle());
            return nullptr;
        }
        SANE_Int len = 0;
        const SANE_Status st = api.read(s.handle(), buf.data(), SANE_Int(buf.size()), &len);
        if (st == SANE_STATUS_EOF) break;
        // The reported length is checked against the buffer and the cap before bytes are appended.
        // A read may return fewer bytes than asked, even none, and the loop goes on until end of
        // file.
        if (st != SANE_STATUS_GOOD || len < 0 || size_t(len) > buf.size() || data.size() + size_t(len) > cap) {
            api.cancel(s.handle());
            return nullptr;
        }
        data.insert(data.end(), buf.begin(), buf.begin() + len);
    }
    return MakeScanPage(info, data.data(), data.size(), dpi, palette);
}

// One acquisition round: the pages the source gives.
void AcquireRound(Session& s, ImgPageList& pages, bool feeder, bool palette) {
    double dpi = 0;
    // The resolution is read back from the device because it may have rounded the requested one.
    // The result is stored in the page; 300 is used when it cannot be read.
    if (!s.GetNumber(s.Find(SANE_NAME_SCAN_RESOLUTION), &dpi) || dpi <= 0) dpi = 300;
    const int n = int(std::lround(dpi));
    for (int i = 0; i < kMaxPages; ++i) {
        // For a feeder, calling sane_start again without cancelling moves on to the next sheet.
        // When the feeder is empty the start fails, which is the normal end of the loop.
        const SANE_Status st = Sane().start(s.handle());
        if (st != SANE_STATUS_GOOD) break;  // no more documents, jam, cancel
        std::unique_ptr<ImgPage> page = ReadPage(s, n, palette);
        // A page that fails or is stopped with Escape ends the round, but the pages inserted
        // before it stay in the list.
        if (!page) {
            Sane().cancel(s.handle());
            break;
        }
        pages.Insert(std::move(page));
        if (!feeder) break;
    }
    // SANE requires a cancel after the last page even when it was read completely; it returns the
    // device to idle, so that the next round can set options and start again.
    Sane().cancel(s.handle());
}

}  // namespace

bool IsUsableScanFrame(const ScanFrameInfo& p) {
    if (p.format != 0 && p.format != 1) return false;  // three-pass frames are refused
    if (!p.lastFrame) return false;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
    // Colour with 1 bit a sample is refused because MakeScanPage copies 1-bit rows as a single
    // channel and reads colour as whole samples.
    if (p.format == 1 && p.depth == 1) return false;
    // Unknown line counts such as -1 pass here; MakeScanPage then derives the height from the
    // amount of data.
    if (p.pixelsPerLine <= 0 || p.pixelsPerLine > kMaxScanSide || p.lines > kMaxScanSide) return false;
    const int channels = p.format == 1 ? 3 : 1;
    // Bytes needed for a row, rounded up: 2550 pixels take 7650 bytes in 8-bit colour and 319 in
    // line art. A row may be up to 4096 bytes longer for padding. The lower bound keeps the
    // conversion inside its row and makes bytesPerLine nonzero for the division in MakeScanPage.
    const int64_t need = (int64_t(p.pixelsPerLine) * channels * p.depth + 7) / 8;
    return p.bytesPerLine >= need && p.bytesPerLine <= need + 4096;
}

std::unique_ptr<ImgPage> MakeScanPage(const ScanFrameInfo& p, const BYTE* data, size_t size, int dpi, bool palette) {
    if (!IsUsableScanFrame(p) || !data) return nullptr;
    const size_t bpl = size_t(p.bytesPerLine);
    // An incomplete last line is dropped: 1000 bytes at 300 a line give 3 lines. A known line
    // count can only lower this, so surplus data is ignored.
    size_t lines = size / bpl;
    if (p.lines > 0) lines = std::min(lines, size_t(p.lines));
    if (lines == 0 || lines > size_t(kMaxScanSide)) return nullptr;
    const bool rgb = p.format == 1;
    const int width = p.pixelsPerLine;
    auto page = std::make_unique<ImgPage>();
    const int bits = rgb ? 24 : p.depth == 1 ? 1 : 8;
    if (page->Create(width, int(lines), bits) != IMG_SUCCESS) return nullptr;
    page->SetResolution(dpi, dpi);
    RGBQUAD pal[256];
    if (bits == 1) {
        pal[0] = RGBQUAD{255, 255, 255, 0};  // SANE line art: 1 is black
        pal[1] = RGBQUAD{0, 0, 0, 0};
        page->SetPalette(pal, 2);
    } else if (bits == 8) {
        page->SetPalette(pal, ImgGreyPalette(8, pal));
    }
    // 16-bit samples are in the host's byte order: the high byte is taken.
    const bool wide = p.depth == 16;
    const int channels = rgb ? 3 : 1;
    for (size_t y = 0; y < lines; ++y) {
        const BYTE* src = data + y * bpl;
        BYTE* dst = page->RowPtr(int(y));
        if (bits == 1) {
            // The bits keep their meaning, since the palette above already maps 1 to black. Only
            // the bytes that hold pixels are copied: 17 pixels take 3 bytes, whatever padding the
            // device adds.
            std::memcpy(dst, src, size_t((width + 7) / 8));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Counts samples, not bytes. For pixel 2 the red sample is 6, read at byte 12 when
                // samples have 16 bits and at byte 6 otherwise, and written to byte 8 of the row.
                const size_t i = size_t(x) * size_t(channels) + size_t(c);
                BYTE v;
                if (wide) {
                    uint16_t v16;
                    // Copied through memcpy because a row need not start at an even address.
                    std::memcpy(&v16, src + 2 * i, 2);
                    v = BYTE(v16 >> 8);
                } else {
                    v = src[i];
                }
                if (rgb)
                    dst[x * 3 + (2 - c)] = v;  // blue, green, red
                else
                    dst[x] = v;
            }
        }
    }
    // The reduction needs the finished page, as its palette is chosen from the page's colours. If
    // it fails the page is dropped, and the round ends in AcquireRound.
    if (palette && page->ColorRes(8, IMG_CRF_OPTIMIZEDPALETTE) != IMG_SUCCESS) return nullptr;
    return page;
}

int ScanBitsPerPixel(int pixelType) {
    switch (pixelType) {
        case kScanBlackWhite: return 1;
        case kScanRgb: return 24;
        default: return 8;
    }
}

int CScanCapList::Choose(int v, int fallback) const {
    if (values.empty()) return fallback;
    // Covers a setting without choices and an enumeration with one item, which has three entries;
    // both leave nothing to choose.
    if (values.size() < 4) return values[0];
    if (enumeration) {
        int best = values[0];
        // The comparison is strict, so an item 10000 or more away is never taken and the first of
        // two equally near items wins. From 75, 150 and 300 a request of 200 gives 150, and so
        // does 225. The subtraction is done in 64 bits so that extreme requests do not overflow.
        int64_t bestDist = 10000;
        for (size_t i = 2; i < values.size(); ++i) {
            const int64_t dist = std::llabs(int64_t(values[i]) - v);
            if (dist < bestDist) {
                bestDist = dist;
                best = values[i];
            }
        }
        return best;
    }
    // With a range of 75 to 1200 and a default of 300, 600 is kept and 2400 becomes 300, not 1200.
    return values[2] <= v && v <= values[4] ? v : values[1];
}

CScanSettings CScanSettings::Validate(const CScanSettings& req, const CScanCaps& caps) {
    CScanSettings out;
    // Resolution: 0 asks for the lowest the source offers.
    if (req.resolution == 0 && caps.resolution.values.size() >= 3)
        out.resolution = caps.resolution.values[2];
    else
        out.resolution = caps.resolution.Choose(req.resolution, req.resolution);
    const int m = caps.pixelTypeMask;
    auto has = [&](int t) { return (m >> t) & 1; };
    // An offered type is kept. Black and white otherwise prefers grey; other requests go to
    // palette, colour, grey and finally black and white. RGB on a grey-only source (mask 2)
    // therefore becomes grey, and an empty mask gives black and white.
    if (req.pixelType >= 0 && req.pixelType <= 3 && has(req.pixelType))
        out.pixelType = req.pixelType;
    else if (req.pixelType == kScanBlackWhite && has(kScanGrey))
        out.pixelType = kScanGrey;
    else if (has(kScanPalette))
        out.pixelType = kScanPalette;
    else if (has(kScanRgb))
        out.pixelType = kScanRgb;
    else if (has(kScanGrey))
        out.pixelType = kScanGrey;
    else
        out.pixelType = kScanBlackWhite;
    out.morePages = req.morePages;
    // Frame: inside the scan bed.
    const RECT bed{0, 0, caps.maxWidth, caps.maxHeight};
    const RECT& f = req.frame;
    const bool empty = f.right <= f.left || f.bottom <= f.top;
    if (empty) {
        out.frame = bed;
    } else if (f.left >= bed.left && f.top >= bed.top && f.right <= bed.right && f.bottom <= bed.bottom) {
        out.frame = f;
    } else {
        // A frame that sticks out is cut to the bed: {100, 100, 300, 200} on a 216 by 297 bed
        // becomes {100, 100, 216, 200}. A frame that misses the bed entirely becomes the whole
        // bed.
        RECT i{std::max(f.left, bed.left), std::max(f.top, bed.top), std::min(f.right, bed.right),
               std::min(f.bottom, bed.bottom)};
        out.frame = (i.right <= i.left || i.bottom <= i.top) ? bed : i;
    }
    auto level = [](const CScanCapList& l, int v) {
        if (l.values.empty()) return 0;
        // kCurrent must be handled before Choose, which would treat -10000 as a real request and
        // pick the default or the nearest item.
        return v == kCurrent ? l.values[0] : l.Choose(v, 0);
    };
    out.brightness = level(caps.brightness, req.brightness);
    out.threshold = level(caps.threshold, req.threshold);
    return out;
}

CScanSettings::CScanSettings(const CScanSettings& requested, bool query) {
    CScanCaps caps;
    // The result can be ignored: on failure caps is empty and the request is validated against
    // that, which keeps the resolution but gives an empty frame and black and white.
    if (query) QueryTwainCaps(caps);
    *this = Validate(requested, caps);
}

void SetTwainSource(const CString& deviceName) { g_source = deviceName; }
CString GetTwainSource() { return g_source; }

int SelectTwainSource() {
    Session s;
    if (!s.ok()) return 0;
    const std::vector<CString> names = s.Devices();
    if (names.empty()) return 0;
    const int i = GetRasterHost().ChooseScanSource(names);
    // An index outside the list counts as no choice, and the source chosen earlier stays in force.
    if (i < 0 || size_t(i) >= names.size()) return 0;
    g_source = names[size_t(i)];
    return 1;
}

BOOL QueryTwainCaps(CScanCaps& caps) {
    // Cleared before the open, so that after FALSE the caller does not see capabilities of an
    // earlier source.
    caps = CScanCaps();
    Session s;
    if (!s.Open()) return FALSE;
    caps = ReadCaps(s);
    return TRUE;
}

CTRaster::CTRaster(const CString& prompt, const CScanSettings* settings) : CTRaster() {
    // The delegated default constructor has already made an empty raster, and the result of the
    // scan is not kept. Callers find out through IsLoaded.
    ScanRaster(*this, prompt, settings);
}

BOOL ScanRaster(CTRaster& raster, const CString& prompt, const CScanSettings* settings) {
    ImgPageList pages;
    {
        // The session lives in its own block so that the device is released before the pages are
        // saved and loaded below.
        Session s;
        if (!s.Open()) return FALSE;
        for (int round = 0; round < kMaxPages; ++round) {
            if (settings) ApplySettings(s, *settings);
            const bool feeder = settings && settings->morePages;
            const bool palette = settings && settings->pixelType == kScanPalette;
            const int before = pages.Count();
            AcquireRound(s, pages, feeder, palette);
            // Decides about another round by the pages this round added. A feeder that gave three
            // ends the scan; one page may lead to the prompt. A later round without pages also
            // ends it, keeping those already scanned.
            const bool one = pages.Count() - before == 1;
            if (!(one && (!settings || settings->morePages) && !prompt.IsEmpty() &&
                  GetRasterHost().AskForAnotherPage(prompt)))
                break;
        }
    }
    if (pages.Count() == 0) return FALSE;
    // The pages go to a multi-page PCX temporary file that the raster then names.
    char dir[MAX_PATH], path[MAX_PATH];
    if (!GetTempPath(MAX_PATH, dir) || !GetTempFileName(dir, "MV", 0, path)) return FALSE;
    // GetTempFileName has already created the file, so each failure from here on removes it. After
    // success it stays, because the raster's path refers to it.
    if (ImgSaveFile(path, pages, 1, 0, 0) != IMG_SUCCESS) {
        std::remove(path);
        return FALSE;
    }
    CTRaster loaded(CString(path), nullptr, 0, 0, FALSE);
    // The target raster is first touched here, and Copy changes its pages only once the new list
    // is complete, so earlier failures leave it as it was.
    if (!loaded.IsLoaded() || !raster.Copy(&loaded)) {
        std::remove(path);
        return FALSE;
    }
    // Must follow Copy, which overwrites the path with that of the loaded raster.
    raster.SetPath(CString("TWAIN_") + path);
    return TRUE;
}
