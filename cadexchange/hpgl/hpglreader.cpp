// The HP-GL reader's entry, its input (the file in memory, where the HP-GL
// data starts, the byte stream with its escape sequences) and its pages
// (recorded in memory, turned to a top-left origin, written once each).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "cadexchange/hpgl/hpgl_impl.h"
#include "winapi.h"

namespace morvalen::hpgl {

namespace {

uint32_t U32(const uint8_t* p) {
    uint32_t v;
    // Copied instead of cast, since the position in the byte buffer promises no alignment.
    std::memcpy(&v, p, 4);
    return v;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
void PutI32(uint8_t* p, int64_t v) {
    // The mapped coordinates are worked out in 64 bits; a result out of range sticks at the limit
    // instead of wrapping round.
    auto c = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    std::memcpy(p, &c, 4);
}
void PutI16(uint8_t* p, int64_t v) {
    // For the 16-bit records the same: 40000 is stored as 32767.
    auto c = static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
    std::memcpy(p, &c, 2);
}
int16_t I16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Maps the records of one closed page to an origin at the top left of the
// drawing's bounds (L, T, R, B) and Y downward.
class Rewriter {
public:
    explicit Rewriter(std::vector<uint8_t>& bits) : b_(bits) {}

    void Run() {
        // The header fields up to byte 87 are read or written without a further test.
        if (b_.size() < 88) return;
        L_ = I32(&b_[8]);
        T_ = I32(&b_[12]);
        R_ = I32(&b_[16]);
        B_ = I32(&b_[20]);
        // Inverted bounds, as an empty drawing has, become a single point, so that width and
        // height are never negative.
        if (R_ < L_ || B_ < T_) R_ = L_, B_ = T_;
        Header();
        // Starts behind the header, whose length is in its own size field; Header() has already
        // dealt with it.
        size_t off = U32(&b_[4]);
        while (off + 8 <= b_.size()) {
            uint32_t type = U32(&b_[off]), size = U32(&b_[off + 4]);
            // A size below 8 would not carry the loop past the record's own type and size. At such
            // a record, or one that runs past the end, the walk stops.
            if (size < 8 || off + size > b_.size()) break;
            Record(&b_[off], type, size);
            off += size;
        }
    }

private:
    void Point32(uint8_t* p) {
        int64_t x = I32(p), y = I32(p + 4);
        PutI32(p, x - L_);
        // The highest Y becomes 0: with L = 100 and B = 900 the point (150, 900) maps to (50, 0)
        // and (150, 880) to (50, 20).
        PutI32(p + 4, B_ - y);
    }
    void Point16(uint8_t* p) {
        int64_t x = I16(p), y = I16(p + 2);
        PutI16(p, x - L_);
        PutI16(p + 2, B_ - y);
    }
    // A bounds rectangle mapped and put in order again (top above bottom).
    void Bounds(uint8_t* p) {
        Point32(p);
        Point32(p + 8);
        int32_t t = I32(p + 4), b = I32(p + 12);
        if (t > b) {
            PutI32(p + 4, b);
            PutI32(p + 12, t);
        }
    }

    void Header() {
        int64_t w = R_ - L_, h = B_ - T_;
        uint8_t* p = b_.data();
        PutI32(p + 8, 0);
        PutI32(p + 12, 0);
        PutI32(p + 16, w);
        PutI32(p + 20, h);
        // The frame is in hundredths of a millimetre: 600 units are one inch, or 2540.
        int64_t fw = w * 2540 / 600, fh = h * 2540 / 600;
        PutI32(p + 24, 0);
        PutI32(p + 28, 0);
        PutI32(p + 32, fw);
        PutI32(p + 36, fh);
        // The reference device is the drawing's extent at 600 dots per inch.
        PutI32(p + 72, std::max<int64_t>(w, 1));
        PutI32(p + 76, std::max<int64_t>(h, 1));
        // Whole millimetres lose the fraction: a width of 1000 units gives a frame of 4233 and 42
        // mm here, while the micrometre field below gets 42330.
        PutI32(p + 80, fw / 100);
        PutI32(p + 84, fh / 100);
        // The micrometre size states the frame exactly (0.01 mm = 10 um), so that
        // the header gives 600 dots per inch also where the millimetres truncate.
        if (U32(p + 4) >= sizeof(ENHMETAHEADER)) {
            PutI32(p + 100, std::max<int64_t>(fw * 10, 1));
            PutI32(p + 104, std::max<int64_t>(fh * 10, 1));
        }
    }

    // Changes the coordinates of the listed record types in place and leaves other records as they
    // are. The offsets are those of the EMF format, and each case tests the size before it touches
    // its fields.
    void Record(uint8_t* r, uint32_t type, uint32_t size) {
        switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16: {
            if (size < 28) return;
            Bounds(r + 8);
            // Held in 64 bits so that the product in the size test cannot wrap for a huge count.
            uint64_t n = U32(r + 24);
            bool small = type == EMR_POLYGON16;
            if (n * (small ? 4 : 8) > size - 28) return;
            for (uint64_t i = 0; i < n; ++i) small ? Point16(r + 28 + 4 * i) : Point32(r + 28 + 8 * i);
            return;
        }
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYGON16: {
            if (size < 32) return;
            Bounds(r + 8);
            uint64_t polys = U32(r + 24), n = U32(r + 28);
            bool small = type == EMR_POLYPOLYGON16;
            if (polys * 4 + n * (small ? 4 : 8) > size - 32) return;
            // The points come after the array with the number of points of each polygon, four
            // bytes per polygon.
            uint8_t* pts = r + 32 + 4 * polys;
            for (uint64_t i = 0; i < n; ++i) small ? Point16(pts + 4 * i) : Point32(pts + 8 * i);
            return;
        }
        case EMR_MOVETOEX:
        case EMR_LINETO:
            if (size >= 16) Point32(r + 8);
            return;
        case EMR_INTERSECTCLIPRECT:
            if (size >= 24) {
                Point32(r + 8);
                Point32(r + 16);
            }
            return;
        case EMR_ARC:
            // Two corners of the bounding box, then the start and the end point.
            if (size >= 40) {
                Point32(r + 8);
                Point32(r + 16);
                Point32(r + 24);
                Point32(r + 32);
            }
            return;
        case EMR_EXTSELECTCLIPRGN: {
            if (size < 16) return;
            uint64_t cb = U32(r + 8);
            if (cb < 32 || cb > size - 16) return;
            uint8_t* rgn = r + 16;
            uint64_t count = U32(rgn + 8);
            if (32 + count * 16 > cb) return;
            // Turning Y swaps top and bottom, and a region rectangle needs its edges in order, so
            // they are sorted again after the mapping.
            auto order = [&](uint8_t* q) {
                Point32(q);
                Point32(q + 8);
                int32_t l = I32(q), t = I32(q + 4), rr = I32(q + 8), b = I32(q + 12);
                PutI32(q, std::min(l, rr));
                PutI32(q + 8, std::max(l, rr));
                PutI32(q + 4, std::min(t, b));
                PutI32(q + 12, std::max(t, b));
            };
            // Region data is a 32-byte header, with the bounds at byte 16, followed by 16 bytes
            // per rectangle.
            order(rgn + 16);
            for (uint64_t i = 0; i < count; ++i) order(rgn + 32 + 16 * i);
            return;
        }
        case EMR_EXTTEXTOUTW:
            // The reference point at byte 36 is not mapped from its own value but taken from the
            // first corner of the bounds, after that has been mapped.
            if (size >= 76) {
                Point32(r + 8);
                Point32(r + 16);
                // The text is placed by its cell's left-top corner.
                std::memcpy(r + 36, r + 8, 4);
                std::memcpy(r + 40, r + 12, 4);
            }
            return;
        default: return;
        }
    }

    std::vector<uint8_t>& b_;
    int64_t L_ = 0, T_ = 0, R_ = 0, B_ = 0;
};

bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        // write may take fewer bytes than offered, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated.
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

Converter::Converter(const std::string& path, HpglProgressProc progress, int* penWidths, COLORREF* penColours,
                     bool keepWidths, bool keepColours)
    : path_(path), progress_(progress), penWidthsIn_(penWidths), penColoursIn_(penColours),
      keepWidths_(keepWidths), keepColours_(keepColours) {}

Converter::~Converter() {
    // Finish releases an open page and the pen. The reference device is shared by the pages and
    // goes last.
    Finish();
    if (reference_) DeleteDC(reference_);
}

// ---- input ----

bool Converter::OpenInput() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Devices, pipes and directories are refused along with files over the limit, as the size
    // reported here decides how much is read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxFileSize;
    std::vector<uint8_t> data;
    if (ok) {
        data.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // A file that has become shorter since fstat ends the loop early and fails the
            // comparison below.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = got == data.size();
    }
    ::close(fd);
    if (!ok) return false;
    SetInput(std::move(data));
    return true;
}

void Converter::SetInput(std::vector<uint8_t> data) {
    data_ = std::move(data);
    size_ = static_cast<int64_t>(data_.size());
    pos_ = 0;
    // At 100 bytes or fewer the step is 0, which turns the progress reports off.
    progressStep_ = size_ > 100 ? size_ / 100 : 0;
    // Any value but -1 lets RunInstructions start. The 0 is then read as an unknown mnemonic, and
    // EndInstruction goes on to the first letter of the real data.
    la_ = 0;
    hasPushback_ = false;
}

int Converter::RawByte() {
    if (pos_ < 0) return -1;
    if (pos_ >= size_) {
        pos_ = -1;
        return -1;
    }
    int c = data_[static_cast<size_t>(pos_)];
    ++pos_;
    // The end mark is set together with the last byte, so pos_ is either a readable index or -1.
    if (pos_ == size_) pos_ = -1;
    Progress();
    return c;
}

void Converter::Progress() {
    if (!progress_ || progressStep_ == 0) return;
    int64_t at = pos_ < 0 ? size_ : pos_;
    // Called when the position is a multiple of the step: 1000 bytes give a step of 10 and the
    // values 1 to 100.
    if (at % progressStep_ == 0) progress_(static_cast<int>(at * 100 / size_));
}

void Converter::StepBack() {
    if (size_ == 0) return;
    // After the last byte pos_ is -1, so stepping back means returning to the last index.
    if (pos_ < 0) pos_ = size_ - 1;
    else if (pos_ > 0) --pos_;
}

void Converter::FindStart() {
    // Reads past the end give -1, which matches no character, so the comparisons below need no
    // length tests of their own.
    auto at = [&](int64_t i) { return i < size_ ? static_cast<int>(data_[static_cast<size_t>(i)]) : -1; };
    int first = RawByte();
    if (first == 27) {
        // With ESC at the front, the data starts after the first ESC "%-1B", "%0B" or "%1B". If
        // there is none, the general search below takes over.
        for (int64_t i = 0; i + 3 < size_; ++i) {
            if (at(i) != 27 || at(i + 1) != '%') continue;
            if (at(i + 2) == '-' && at(i + 3) == '1' && at(i + 4) == 'B') {
                pos_ = i + 5 < size_ ? i + 5 : -1;
                return;
            }
            if ((at(i + 2) == '0' || at(i + 2) == '1') && at(i + 3) == 'B') {
                pos_ = i + 4 < size_ ? i + 4 : -1;
                return;
            }
        }
    } else if (first == ';') {
        // RawByte has already passed the ";", so reading goes on right behind it.
        return;
    }
    // The first ";" or "IN" from the left wins, and reading starts after it. An "IN" skipped this
    // way is not executed; Run has called StartState beforehand.
    for (int64_t i = 0; i < size_; ++i) {
        if (at(i) == ';') {
            pos_ = i + 1 < size_ ? i + 1 : -1;
            return;
        }
        if (at(i) == 'I' && at(i + 1) == 'N') {
            pos_ = i + 2 < size_ ? i + 2 : -1;
            return;
        }
    }
    // Neither was found: the data is read from its first byte again, which undoes the RawByte
    // above.
    pos_ = size_ > 0 ? 0 : -1;
}

// Skips PCL data up to and including the next ESC "%" x "B".
void Converter::SkipPcl() {
    while (true) {
        int c = RawByte();
        if (c < 0) return;
        if (c != 27) continue;
        // The three bytes after ESC are inspected without being consumed, so a failed match
        // continues directly behind this ESC and does not miss another one close by.
        if (pos_ < 0 || pos_ + 2 >= size_) continue;
        size_t p = static_cast<size_t>(pos_);
        if (data_[p] == '%' && data_[p + 2] == 'B') {
            pos_ = static_cast<int64_t>(p + 3) < size_ ? static_cast<int64_t>(p + 3) : -1;
            return;
        }
    }
}

// One device-control letter after ESC and its parameters; false at the end of data.
bool Converter::DeviceControl() {
    int b = RawByte();
    if (b < 0) return false;
    switch (b) {
    case '(': case ')': case 'B': case 'E': case 'J': case 'K': case 'L': case 'O': case 'R': case 'Y': case 'Z':
        return true;
    // The parameters of these run up to and including ":"; without one the rest of the data is
    // used up.
    case '@': case 'H': case 'I': case 'M': case 'N':
        while (true) {
            int c = RawByte();
            if (c < 0) return false;
            if (c == ':') return true;
        }
    case '-':
        RawByte();
        RawByte();
        return true;
    default: return true;  // an illegal escape sequence, ignored
    }
}

int Converter::ReadByte() {
    // A character given back by Dispatch comes before anything from the file.
    if (hasPushback_) {
        hasPushback_ = false;
        return pushback_;
    }
    int c = RawByte();
    if (c != 27) return c;
    while (true) {
        // ESC: what follows it.
        int b1 = RawByte();
        // Stays true while a control letter is still to be read by DeviceControl. In ESC "%-1B"
        // the bytes "-" and "1" are b2 and b3, and the B is consumed there as that letter.
        bool control = true;
        if (b1 < 0) return -1;
        if (b1 == '%') {
            int b2 = RawByte();
            if (b2 < 0) return -1;
            int b3 = RawByte();
            if (b3 < 0) return -1;
            if (b3 == 'B') control = false;
            else if (b3 == 'A') {
                // ESC "%" x "A" switches to PCL, whose data is no HP-GL and is passed over up to
                // the switch back.
                SkipPcl();
                control = false;
            }
        }
        if (control && !DeviceControl()) return -1;
        // After an escape sequence: separators of the sequence and further sequences.
        do {
            // The first byte that is neither a separator nor another ESC is what the lexer gets,
            // so it sees nothing of the sequences.
            c = RawByte();
        } while (c == ';' || c == '\n' || c == '\r');
        if (c != 27) return c;
    }
}

// ---- pages ----

int Converter::DeviceLength(double mm) {
    // 600 units per inch, cut towards zero. The clamp comes before the cast, since converting a
    // double that does not fit an int is undefined.
    double d = mm / 25.4 * 600;
    if (!std::isfinite(d)) return 0;
    return static_cast<int>(std::clamp(d, -double{kDeviceLimit}, double{kDeviceLimit}));
}

POINT Converter::Device(const MmPoint& p) const {
    auto one = [](double mm) {
        // Positions get kDeviceOffset added, lengths in DeviceLength do not. Y still points up
        // here; Rewriter turns it when the page is closed.
        double d = mm / 25.4 * 600 + kDeviceOffset;
        if (!std::isfinite(d)) d = kDeviceOffset;
        return static_cast<LONG>(std::clamp(d, -double{kDeviceLimit}, double{kDeviceLimit}));
    };
    return {one(p.x), one(p.y)};
}

void Converter::BeginPage() {
    // Made for the first page and reused for later ones; the destructor deletes it.
    if (!reference_) reference_ = MorvalenCreateInfoDC(23622, 23622, 600);
    // An enhanced metafile takes its description as two strings, application and title, each ended
    // by a zero, with one more zero after them.
    std::string desc = "Hpgl2Emf";
    desc.push_back('\0');
    desc += path_;
    desc.push_back('\0');
    desc.push_back('\0');
    page_ = new CMetaFileDC();
    CDC* ref = CDC::FromHandle(reference_);
    if (!page_->CreateEnhanced(ref, nullptr, nullptr, desc.c_str())) {
        delete page_;
        // With page_ null EnsurePage returns false, and the caller draws nothing.
        page_ = nullptr;
        return;
    }
    // MFC gives a metafile DC no attribute DC of its own; without this, queries would have no
    // device to go to.
    page_->m_hAttribDC = page_->m_hDC;
    page_->SetMapMode(MM_ANISOTROPIC);
    // One logical unit is one device unit; stated, as readers of the file
    // take no default for these extents.
    page_->SetWindowExt(1, 1);
    page_->SetViewportExt(1, 1);
    pageDrawn_ = false;
    pageRecords_ = 0;
    pagePointKnown_ = false;
    // Each page is a new device context with GDI's default pen and raster operation, so the
    // current pen and the merge mode have to be set again.
    if (!gdiPen_) SelectPen(-1);
    else ::SelectObject(page_->m_hDC, gdiPen_);
    if (mergeMask_) ::SetROP2(page_->m_hDC, R2_MASKPEN);
}

bool Converter::EnsurePage() {
    if (failed_) return false;
    if (!page_) BeginPage();
    if (!page_) return false;
    // Opens the page on demand and counts one for each call, not for each GDI record. Past the
    // limit callers are refused, but the page stays open and can still be closed and written.
    return ++pageRecords_ <= kMaxPageRecords;
}

void Converter::PageMoveTo(const MmPoint& p) {
    POINT d = Device(p);
    // Compared in device units, so moves too small to change the unit add no record either.
    if (pagePointKnown_ && d.x == pagePoint_.x && d.y == pagePoint_.y) return;
    ::MoveToEx(page_->m_hDC, d.x, d.y, nullptr);
    pagePoint_ = d;
    pagePointKnown_ = true;
}

void Converter::PageLineTo(const MmPoint& p) {
    POINT d = Device(p);
    ::LineTo(page_->m_hDC, d.x, d.y);
    // Keeps the remembered point in step with the GDI position, so that a PageMoveTo to the end of
    // this line can be left out.
    pagePoint_ = d;
    pagePointKnown_ = true;
}

void Converter::EndPage() {
    // A page with nothing drawn stays open and takes the drawing that follows.
    if (page_ && pageDrawn_) ClosePage();
}

void Converter::ClosePage() {
    if (!page_) return;
    HENHMETAFILE emf = page_->CloseEnhanced();
    delete page_;
    page_ = nullptr;
    pageDrawn_ = false;
    if (!emf) {
        // Stops RunInstructions and EnsurePage, and makes Run delete the files written so far.
        failed_ = true;
        return;
    }
    // The first call asks for the size alone, the second fills the buffer.
    std::vector<uint8_t> bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    DeleteEnhMetaFile(emf);
    Rewriter(bits).Run();
    char folder[MAX_PATH] = {};
    DWORD n = GetTempPath(MAX_PATH, folder);
    std::string path;
    int fd = n > 0 && n < MAX_PATH ? MorvalenCreateTempFile(folder, "H2E", ".tmp", &path) : -1;
    if (fd < 0) {
        failed_ = true;
        return;
    }
    bool ok = WriteAll(fd, bits.data(), bits.size());
    // close stands first in the expression so that it runs even after a failed write; its own
    // error counts as well.
    ok = ::close(fd) == 0 && ok;
    // Listed even when writing failed, so that DeleteFiles removes the partial file.
    files_.push_back(path);
    if (!ok) failed_ = true;
}

void Converter::Finish() {
    if (page_) {
        if (pageDrawn_ && !failed_) ClosePage();
        // Still set when nothing was drawn or the conversion has failed, since ClosePage clears
        // it. The page is closed and its metafile dropped.
        if (page_) {
            // A page with nothing drawn leaves no file.
            HENHMETAFILE emf = page_->CloseEnhanced();
            if (emf) DeleteEnhMetaFile(emf);
            delete page_;
            page_ = nullptr;
        }
    }
    // Deleted after the page, which had it selected.
    if (gdiPen_) {
        DeleteObject(gdiPen_);
        gdiPen_ = nullptr;
    }
}

void Converter::DeleteFiles() {
    for (const std::string& f : files_) ::unlink(f.c_str());
    files_.clear();
}

void Converter::Abandon() {
    // Unlike Finish this writes no page, even a drawn one, and it removes the files already
    // written.
    if (page_) {
        HENHMETAFILE emf = page_->CloseEnhanced();
        if (emf) DeleteEnhMetaFile(emf);
        delete page_;
        page_ = nullptr;
    }
    if (gdiPen_) {
        DeleteObject(gdiPen_);
        gdiPen_ = nullptr;
    }
    DeleteFiles();
}

int Converter::Run(CStringArray** pages) {
    *pages = nullptr;
    if (!OpenInput()) return kHpglReadError;
    // Bytes that are no plot file draw nothing, whatever ";" or "IN" they hold.
    if (!LooksLikeHpgl(data_.data(), data_.size())) return kHpglNoPage;
    try {
        // The defaults come before FindStart and the instructions, which may begin without an IN.
        StartState();
        FindStart();
        RunInstructions();
        // The input is no longer needed; dropping it before Finish leaves more memory for the last
        // page's copy.
        data_.clear();
        data_.shrink_to_fit();
        Finish();
    } catch (...) {
        // Out of memory or a failure below: nothing of the conversion stays.
        Abandon();
        return kHpglReadError;
    }
    // Done before the failure test, so the caller receives the pens also when the result is an
    // error from failed_ or no page. After an exception the arrays are not written.
    if (penColoursIn_) std::copy(colours_, colours_ + kPens, penColoursIn_);
    if (penWidthsIn_) std::copy(widths_, widths_ + kPens, penWidthsIn_);
    if (failed_) {
        DeleteFiles();
        return kHpglReadError;
    }
    if (files_.empty()) return kHpglNoPage;
    auto* list = new CStringArray();
    for (const std::string& f : files_) list->Add(CString(f.c_str()));
    // From here on the temporary files are the caller's to delete.
    files_.clear();
    *pages = list;
    return kHpglOk;
}

void Converter::StartState() {
    scaling_ = false;
    limitX_ = kDefaultLimitX;
    limitY_ = kDefaultLimitY;
    rotLength_ = kDefaultLimitX;
    p1x_ = p1y_ = 0;
    p2x_ = kDefaultLimitX;
    p2y_ = kDefaultLimitY;
    // Derived from P1 and P2, hence after them.
    diag_ = FixedLength(p2x_ - p1x_, p2y_ - p1y_);
    poly_.clear();
    DefaultState();
    ResetState();
}

}  // namespace morvalen::hpgl

using namespace morvalen::hpgl;

// Returns a new array of file paths that the caller owns, or null when the result is not kHpglOk.
// penWidths and penColours may be null; otherwise each needs room for kPens entries, as Run writes
// that many.
CStringArray* ConvertHpglToEmf(CString path, int* error, HpglProgressProc progress, int* penWidths,
                               COLORREF* penColours, BYTE keepPenWidths, BYTE keepPenColours) {
    int result = kHpglReadError;
    CStringArray* pages = nullptr;
    try {
        Converter conv(std::string(static_cast<LPCTSTR>(path)), progress, penWidths, penColours, keepPenWidths != 0,
                       keepPenColours != 0);
        result = conv.Run(&pages);
    } catch (...) {
        // No exception leaves this function: it becomes kHpglReadError, and a list already handed
        // over is freed.
        delete pages;
        pages = nullptr;
        result = kHpglReadError;
    }
    if (error) *error = result;
    return pages;
}
