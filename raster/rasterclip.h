// The clipboard as the raster uses it, reached through the raster host
// (GetRasterHost().GetClipboard()). The application registers the private
// format "Morvalen Raster Pakage" and keeps the raster-package file: while the
// format is on the clipboard that file holds the image to paste (the format's
// data itself is not read). Bitmaps travel as packed device-independent
// bitmaps (header, palette, rows). The default goes through the process's
// clipboard store (platform/winapi/clipboard.h), beside the other formats.
#pragma once

#include <vector>

#include "afxstr.h"
#include "wintypes.h"

constexpr const char* kRasterPackageFormat = "Morvalen Raster Pakage";

class IRasterClipboard {
public:
    virtual ~IRasterClipboard() = default;
    // FALSE when the clipboard cannot be opened now.
    virtual BOOL Open() = 0;
    virtual void Close() = 0;
    // Whether a block of the named format is on the (open) clipboard.
    virtual BOOL IsFormatAvailable(const CString& format) = 0;
    // The packed DIB on the clipboard; FALSE when there is none.
    virtual BOOL GetDib(std::vector<BYTE>& dib) = 0;
    // Empties the clipboard and puts a packed DIB on it.
    virtual BOOL SetDib(const std::vector<BYTE>& dib) = 0;
    // Puts the private raster format on the clipboard beside what is there.
    virtual BOOL SetPackageSignal() = 0;
    // The application's raster-package file.
    virtual CString GetPackagePath() = 0;
};

// The clipboard store, the default raster host's clipboard.
IRasterClipboard& LocalRasterClipboard();
// Sets the raster-package path of the default clipboard (the application's
// temporary "MV" file).
void SetRasterPackagePath(const CString& path);
