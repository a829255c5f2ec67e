// HP-GL reader: any bytes, written to a plot file, end with a list of
// well-formed page files (error 0) or with error 13; every page file is read
// back as a metafile and deleted.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cadexchange/hpgl/hpgl.h"
#include "platform/gdi/emf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (16u << 20)) return 0;  // room for the 10 MB label among the large inputs
    char path[] = "/tmp/fuzz_hpglXXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    int error = -1;
    int widths[256];
    COLORREF colours[256];
    for (int i = 0; i < 256; ++i) widths[i] = 10 + i, colours[i] = RGB(i, 255 - i, 0);
    CStringArray* pages = ConvertHpglToEmf(CString(path), &error, nullptr, size % 2 ? widths : nullptr,
                                           size % 3 ? colours : nullptr, size % 5 == 0, size % 7 == 0);
    unlink(path);
    if ((error == 0) != (pages != nullptr) || (error != 0 && error != 13)) std::abort();
    if (pages) {
        for (INT_PTR i = 0; i < pages->GetSize(); ++i) {
            HENHMETAFILE emf = GetEnhMetaFile(static_cast<LPCTSTR>(pages->GetAt(i)));
            if (!emf) std::abort();  // a page that is no well-formed metafile
            DeleteEnhMetaFile(emf);
            unlink(static_cast<LPCTSTR>(pages->GetAt(i)));
        }
        delete pages;
    }
    return 0;
}
