// The preview stored in a DWG file (R13 and later). The 4-byte little-endian
// address at 0x0D points to the image data: a 16-byte start sentinel, the
// overall size (4 bytes), the number of entries (1 byte), then per entry its
// code (1 byte: 1 header data, 2 BMP, 3 WMF, 6 PNG), start and size (4 bytes
// each, from the start of the file). The BMP entry is a device-independent
// bitmap without a file header.
//
// Every offset and size is checked against the entry and the file: the bits
// start after biSize bytes of header, the colour masks of BI_BITFIELDS and the
// colour table (biClrUsed colours, or 2^bits for 8 bits or fewer).
#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cadkit/cadkit.h"

namespace {

const unsigned char kStartSentinel[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                          0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// The bytes a bitmap of this header needs, 0 when the header is unusable;
// offset receives where its rows start.
size_t dibBytes(const unsigned char* d, size_t size, size_t* bitsAt = nullptr) {
    if (size < 40) return 0;
    uint32_t headerSize = le32(d);
    if (headerSize < 40 || headerSize > size) return 0;
    int32_t w = int32_t(le32(d + 4)), h = int32_t(le32(d + 8));
    uint16_t planes = le16(d + 12), bits = le16(d + 14);
    uint32_t compression = le32(d + 16), used = le32(d + 32);
    if (w <= 0 || h == 0 || h == INT32_MIN || planes != 1 || w > 65535) return 0;
    uint32_t rows = uint32_t(h < 0 ? -h : h);
    if (rows > 65535) return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) return 0;
    uint64_t colours = used ? used : bits <= 8 ? (1u << bits) : 0;
    if (bits <= 8 && colours > (1u << bits)) return 0;
    if (colours > 256) return 0;
    uint64_t offset = uint64_t(headerSize) + (compression == 3 && headerSize == 40 ? 12 : 0) + colours * 4;
    uint64_t stride = ((uint64_t(w) * bits + 31) / 32) * 4;
    uint64_t total = offset + stride * rows;
    if (total > size) return 0;
    if (bitsAt) *bitsAt = size_t(offset);
    return size_t(total);
}

}  // namespace

size_t odDibBitsOffset(const unsigned char* dib, size_t size) {
    size_t at = 0;
    return dib && dibBytes(dib, size, &at) ? at : 0;
}

bool odDbGetPreviewBitmap(const unsigned char* data, size_t size, std::vector<unsigned char>& dib) {
    dib.clear();
    if (!data || size < 0x11 || data[0] != 'A' || data[1] != 'C') return false;
    // R13 (AC1012) and later keep the image seeker at 0x0D.
    if (odVersionFromString(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 6))) < 19) return false;
    uint64_t at = le32(data + 0x0D);
    if (at + 16 + 4 + 1 > size || std::memcmp(data + at, kStartSentinel, 16) != 0) return false;
    unsigned count = data[at + 20];
    uint64_t entry = at + 21;
    if (entry + uint64_t(count) * 9 > size) return false;
    for (unsigned i = 0; i < count; ++i, entry += 9) {
        unsigned code = data[entry];
        uint64_t start = le32(data + entry + 1), length = le32(data + entry + 5);
        if (code != 2) continue;
        if (length == 0 || start > size || length > size - start) return false;
        size_t need = dibBytes(data + start, size_t(length));
        if (!need) return false;
        dib.assign(data + start, data + start + need);
        return true;
    }
    return false;
}

bool odDbGetPreviewBitmap(const std::string& path, std::vector<unsigned char>& dib) {
    dib.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (off_t(1) << 31);
    std::vector<unsigned char> bytes;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
    }
    ::close(fd);
    return ok && odDbGetPreviewBitmap(bytes.data(), bytes.size(), dib);
}
