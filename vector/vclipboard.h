// The clipboard as the vector model uses it, reached through the vector host
// (GetVectorHost().GetClipboard()): blocks of bytes under a format name. The
// default goes through the process's clipboard store
// (platform/winapi/clipboard.h): setting a block empties the clipboard first.
#pragma once

#include <vector>

#include "afxstr.h"
#include "wintypes.h"

// Format of the vector package: an int32 byte count n, then n bytes of the
// archive of an entity list moved to start at world (0, 0).
constexpr const char* kVectorPackageFormat = "Morvalen Vector Pakage V51";

class IVectorClipboard {
public:
    virtual ~IVectorClipboard() = default;
    // Empties the clipboard and puts one block on it; FALSE when the clipboard
    // could not be opened (it is then left as it was).
    virtual BOOL SetData(const CString& format, const std::vector<BYTE>& data) = 0;
    // A copy of the block of that format; FALSE when there is none.
    virtual BOOL GetData(const CString& format, std::vector<BYTE>& data) = 0;
};

// The clipboard store, the default vector host's clipboard.
IVectorClipboard& LocalVectorClipboard();
