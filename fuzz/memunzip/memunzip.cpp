// Unpacks the input as CTMemUnzip does for packed messages and metafiles, and
// checks that packing the input and unpacking it gives it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/tzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) return 0;
    CTMemUnzip::SetMaxUnpackedSize(64u << 20);
    {
        CTMemUnzip u(data, static_cast<int>(size));
        volatile uint8_t sink = 0;
        for (int i = 0; i < u.GetLength(); i += 4096) sink = sink ^ u.GetData()[i];
        if (u.GetLength() > 0 && !u.GetData()) std::abort();
    }
    CTMemZip z(data, static_cast<int>(size));
    if (!z.GetData()) std::abort();  // room for length + 20000 is always enough
    CTMemUnzip back(z.GetData(), z.GetLength());
    if (back.GetLength() != static_cast<int>(size) || (size && std::memcmp(back.GetData(), data, size) != 0))
        std::abort();
    return 0;
}
