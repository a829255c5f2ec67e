// The clipboard: one store per process holding one block per format, so that
// several formats of one copy lie side by side (a package beside its picture).
//
// Blocks. SetClipboardData takes over the handle it is given: a global memory
// block (globalmem.h) for every format but CF_ENHMETAFILE, which takes a
// metafile handle of the graphics layer. The store frees them when it is
// emptied. GetClipboardData hands out a handle the store keeps; the caller
// reads it and neither frees nor keeps it past CloseClipboard.
//
// Opening. One window (or the process, with a null window) has the clipboard
// open at a time; OpenClipboard fails with ERROR_ACCESS_DENIED while another
// has it. EmptyClipboard and SetClipboardData need it open (ERROR_CLIPBOARD_NOT_OPEN).
//
// The system clipboard. A bridge (the display backend) is told when a close
// follows a change, so that it offers the store to other programs; when
// another program takes the system clipboard, the bridge hands the store that
// owner's formats (TakeForeign). Their bytes are fetched from the bridge when
// first asked for: IsClipboardFormatAvailable answers from the list alone.
// A foreign metafile becomes a handle only through the graphics layer's
// checked reader; a block it refuses is not on the clipboard.
#pragma once

#include <vector>

#include "wintypes.h"
#include "platform/winapi/hostslot.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Frees every block; the opener becomes the clipboard's owner.
BOOL EmptyClipboard();
// Returns hMem on success; NULL (the handle is then still the caller's) when
// the clipboard is not open, the format is 0 or the handle is no block.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
inline HANDLE SetClipboardData(UINT uFormat, HGLOBAL hMem) {
    return SetClipboardData(uFormat, reinterpret_cast<HANDLE>(hMem));
}
inline HANDLE SetClipboardData(UINT uFormat, HENHMETAFILE hEmf) {
    return SetClipboardData(uFormat, reinterpret_cast<HANDLE>(hEmf));
}
// NULL when the clipboard is not open or holds no (readable) block of the format.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats on the clipboard, in the order they were put there.
UINT EnumClipboardFormats(UINT format);
// The name of a registered format (RegisterClipboardFormat, winapi.h) as
// first registered; 0 for a predefined or unknown format.
int GetClipboardFormatName(UINT format, LPSTR lpszFormatName, int cchMaxCount);
// Counts every change of the contents.
DWORD GetClipboardSequenceNumber();
HWND GetClipboardOwner();

// The graphics layer's metafiles as bytes, registered by that layer.
class IClipboardMetafiles {
public:
    virtual ~IClipboardMetafiles() = default;
    // The bytes of a metafile handle; FALSE for a handle that is none.
    virtual BOOL GetBytes(HANDLE emf, std::vector<BYTE>& bytes) { return FALSE; }
    // A new metafile of checked bytes; NULL when the reader refuses them.
    virtual HANDLE FromBytes(const std::vector<BYTE>& bytes) { return nullptr; }
    virtual void Delete(HANDLE emf) {}
};
IClipboardMetafiles* MorvalenSetClipboardMetafiles(IClipboardMetafiles* metafiles);

// The system clipboard behind the store (the display's bridge).
class IClipboardBridge {
public:
    virtual ~IClipboardBridge() = default;
    // The store changed and was closed: offer its formats to other programs.
    virtual void OnStoreChanged() {}
    // The bytes of a format the foreign owner offers; FALSE when it gives none.
    virtual BOOL FetchForeign(UINT format, std::vector<BYTE>& bytes) { return FALSE; }
};
IClipboardBridge* MorvalenSetClipboardBridge(IClipboardBridge* bridge);
using ScopedClipboardBridge = CScopedSetter<IClipboardBridge*, &MorvalenSetClipboardBridge>;

// For the bridge. The formats of the store (its own blocks only: empty while
// a foreign owner's list is shown), and a copy of one block's bytes (a
// metafile's records) without opening the clipboard.
std::vector<UINT> MorvalenClipboardFormats();
BOOL MorvalenClipboardBytes(UINT format, std::vector<BYTE>& bytes);
// Another program owns the system clipboard and offers these formats: the
// store drops its blocks and shows them instead. An empty list empties it.
void MorvalenClipboardTakeForeign(const std::vector<UINT>& formats);
// Whether the store shows a foreign owner's formats.
BOOL MorvalenClipboardIsForeign();
