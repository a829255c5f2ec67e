// Global memory blocks: data handed between windows and threads by handle
// (DDE command texts, printer settings). A block is reached only through
// GlobalLock; the handle is never the block's address, whatever the flags.
// The functions may be called from any thread.
#pragma once

#include "wintypes.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of dwBytes (zeroed with GMEM_ZEROINIT); NULL with
// ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's first byte (a block of 0 bytes still has an address), or NULL
// with ERROR_INVALID_HANDLE for a handle that is not a live block. Each lock
// counts; GlobalUnlock is TRUE while locks remain.
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);   // 0 for a handle that is not a live block
// Frees the block, locked or not; NULL on success, the handle when it was not
// a live block.
HGLOBAL GlobalFree(HGLOBAL hMem);
