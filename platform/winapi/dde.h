// The DDE messages between a client window and a server window, and the
// packing of their parameters. An execute request is WM_DDE_EXECUTE with
// wParam the client's window and lParam a global block (globalmem.h) holding
// the command text with its terminating zero; the server answers with
// WM_DDE_ACK, wParam its own window and lParam a packed pair: the status word
// (DDE_FACK accepted, DDE_FBUSY busy, neither rejected) and the command block.
// The client frees the block and the packed pair. Packed pairs may be made
// and taken on any thread.
#pragma once

#include "platform/winapi/globalmem.h"
#include "wintypes.h"

#define WM_DDE_FIRST 0x03E0
#define WM_DDE_INITIATE (WM_DDE_FIRST)
#define WM_DDE_TERMINATE (WM_DDE_FIRST + 1)
#define WM_DDE_ADVISE (WM_DDE_FIRST + 2)
#define WM_DDE_UNADVISE (WM_DDE_FIRST + 3)
#define WM_DDE_ACK (WM_DDE_FIRST + 4)
#define WM_DDE_DATA (WM_DDE_FIRST + 5)
#define WM_DDE_REQUEST (WM_DDE_FIRST + 6)
#define WM_DDE_POKE (WM_DDE_FIRST + 7)
#define WM_DDE_EXECUTE (WM_DDE_FIRST + 8)
#define WM_DDE_LAST (WM_DDE_FIRST + 8)

// Bits of the status word of WM_DDE_ACK; the low byte is the application's code.
#define DDE_FACK 0x8000u
#define DDE_FBUSY 0x4000u
#define DDE_FNOTPROCESSED 0x0000u

// WM_DDE_EXECUTE carries its block unpacked (the low part reads 0, the high
// part the block); every other message packs its two values into an lParam
// that FreeDDElParam releases.
LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, UINT_PTR* puiLo, UINT_PTR* puiHi);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);
// The lParam of an answer made from the lParam of the message it answers: a
// packed pair is reused, an execute's plain block gets a new pair.
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi);
