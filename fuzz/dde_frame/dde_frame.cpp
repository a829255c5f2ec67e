// Feeds arbitrary bytes to the frame reader of the DDE endpoint, in pieces of
// the size byte 0 gives (0: all at once), and checks that it reads the same
// frame as when it gets the bytes at once, never takes more than it is given
// nor anything after the frame, and holds only what the length announced.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/winapi/ddeendpoint.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = data[0] % 17;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;

    CDdeFrameReader whole;
    const size_t usedWhole = whole.Feed(bytes, n);
    Check(usedWhole <= n);

    CDdeFrameReader parts;
    size_t used = 0;
    for (size_t at = 0; at < n;) {
        const size_t len = piece ? std::min(piece, n - at) : n - at;
        const size_t took = parts.Feed(bytes + at, len);
        Check(took <= len);
        if (parts.GetState() != CDdeFrameReader::State::NeedMore) Check(parts.Wanted() == 0);
        else Check(took == len);
        used += took;
        at += len;
    }
    Check(parts.GetState() == whole.GetState());
    Check(used == usedWhole);
    if (parts.GetState() != CDdeFrameReader::State::NeedMore) Check(parts.Feed(bytes, n) == 0);
    if (whole.GetState() == CDdeFrameReader::State::Complete) {
        Check(n >= 4);
        const size_t length = size_t(bytes[0]) | size_t(bytes[1]) << 8 | size_t(bytes[2]) << 16 | size_t(bytes[3]) << 24;
        Check(length <= kDdeMaxFrameText && whole.Text().size() == length && usedWhole == 4 + length);
        Check(whole.Text() == parts.Text());
        Check(std::memchr(whole.Text().data(), 0, whole.Text().size()) == nullptr);
        Check(MorvalenDdeFrame(whole.Text()) == std::string(reinterpret_cast<const char*>(bytes), usedWhole));
    }
    return 0;
}
