// The data types, constants and small macros of the program's code, under
// their Windows names. Plain definitions; no behaviour lives here.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORD64 = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using HRESULT = LONG;
using CHAR = char;
using WCHAR = char16_t;
using TCHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using FLOAT = float;

// Calling conventions of the platform's callbacks: one convention here.
#define CALLBACK
#define WINAPI

// Handles are opaque pointers; each kind is its own type as on the platform.
struct HANDLE__;
using HANDLE = HANDLE__*;
// Each use makes a pointer to its own struct that is declared but not defined in this header.
// Passing an HDC where an HWND is expected therefore does not compile, and going from one kind to
// another takes an explicit cast.
#define MORVALEN_DECLARE_HANDLE(name) struct name##__; using name = name##__*
MORVALEN_DECLARE_HANDLE(HWND);
MORVALEN_DECLARE_HANDLE(HDC);
MORVALEN_DECLARE_HANDLE(HINSTANCE);
MORVALEN_DECLARE_HANDLE(HBITMAP);
MORVALEN_DECLARE_HANDLE(HPALETTE);
MORVALEN_DECLARE_HANDLE(HPEN);
MORVALEN_DECLARE_HANDLE(HBRUSH);
MORVALEN_DECLARE_HANDLE(HFONT);
MORVALEN_DECLARE_HANDLE(HRGN);
MORVALEN_DECLARE_HANDLE(HGDIOBJ);
MORVALEN_DECLARE_HANDLE(HMENU);
MORVALEN_DECLARE_HANDLE(HICON);
MORVALEN_DECLARE_HANDLE(HCURSOR);
MORVALEN_DECLARE_HANDLE(HENHMETAFILE);
MORVALEN_DECLARE_HANDLE(HKEY);
MORVALEN_DECLARE_HANDLE(HGLOBAL);
using HMODULE = HINSTANCE;

// The -1 is widened to pointer size before the cast, so every bit is set. This value is not null,
// so a test against NULL does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CONST
#define CONST const
#endif
// TCHAR is plain char here, so the literal passes through without an L prefix.
#define _T(x) x
#define TEXT(x) x
// The count includes the terminating zero, which leaves 259 characters for the path itself.
#define MAX_PATH 260
// Same bits as WAIT_FAILED, but this one is a timeout passed in and the other a result handed
// back.
#define INFINITE 0xFFFFFFFFu

// A wait on several objects reports the index added to this base, so a result of 2 means the third
// handle. WAIT_ABANDONED is a base in the same way.
#define WAIT_OBJECT_0 0u
#define WAIT_ABANDONED 0x80u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu

// The codes are signed long while GetLastError returns an unsigned DWORD. Comparing them directly
// works because the values are small and not negative.
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_DISK_FULL 112L
#define ERROR_SEM_TIMEOUT 121L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_FLAGS 1004L
#define ERROR_INVALID_NAME 123L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_BADDB 1009L
#define ERROR_BADKEY 1010L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_MAPPED_ALIGNMENT 1132L
#define ERROR_NO_SYSTEM_RESOURCES 1450L
#define ERROR_TIMEOUT 1460L

#define S_OK (static_cast<HRESULT>(0))
// A success code although its value is 1: SUCCEEDED(S_FALSE) is true. Compare with S_OK where the
// difference matters.
#define S_FALSE (static_cast<HRESULT>(1))
#define E_NOTIMPL (static_cast<HRESULT>(0x80004001u))
#define E_POINTER (static_cast<HRESULT>(0x80004003u))
#define E_FAIL (static_cast<HRESULT>(0x80004005u))
// The low word carries a Win32 code: 0x0E is 14, ERROR_OUTOFMEMORY. In E_INVALIDARG below, 0x57 is
// 87, ERROR_INVALID_PARAMETER.
#define E_OUTOFMEMORY (static_cast<HRESULT>(0x8007000Eu))
#define E_INVALIDARG (static_cast<HRESULT>(0x80070057u))
// Failure codes have the top bit set, which makes them negative once cast to the signed HRESULT.
// The sign alone decides.
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Access rights of kernel objects. They are accepted and otherwise not
// looked at: every object is private to the user that made it.
#define DELETE 0x00010000u
#define READ_CONTROL 0x00020000u
#define WRITE_DAC 0x00040000u
#define SYNCHRONIZE 0x00100000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define SEMAPHORE_MODIFY_STATE 0x0002u
// STANDARD_RIGHTS_REQUIRED, SYNCHRONIZE and the two low bits together: 0x000F0000 + 0x00100000 +
// 0x3.
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define PROCESS_TERMINATE 0x0001u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_ALL_ACCESS 0x001FFFFFu
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
// Shares its number with ERROR_NO_MORE_ITEMS. A process ended through TerminateProcess with code
// 259 cannot be told from a running one by its exit code.
#define STILL_ACTIVE 259u
#define HANDLE_FLAG_INHERIT 0x1u
#define HANDLE_FLAG_PROTECT_FROM_CLOSE 0x2u

// Process creation flags and start-up fields; accepted, without effect here.
#define CREATE_NEW_CONSOLE 0x00000010u
#define CREATE_NO_WINDOW 0x08000000u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define STARTF_USESHOWWINDOW 0x00000001u

// Registry.
using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;
// The root keys are fixed numbers, not opened handles. Going through uintptr_t keeps the upper
// half of a 64-bit pointer zero, so compare against these macros rather than a sign-extended
// value.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
// READ_CONTROL plus query (1), enumerate (8) and notify (0x10) give 0x20019. KEY_WRITE is
// READ_CONTROL plus set (2) and create (4).
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu
#define REG_OPTION_NON_VOLATILE 0x0u
#define REG_OPTION_VOLATILE 0x1u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

#define LOBYTE(w) (static_cast<BYTE>(static_cast<DWORD_PTR>(w) & 0xff))
#define HIBYTE(w) (static_cast<BYTE>((static_cast<DWORD_PTR>(w) >> 8) & 0xff))
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xffff))
// The result is unsigned. A negative coordinate packed into the high word comes back as, for
// example, 0xFFFF and must be cast to SHORT to read as -1.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xffff))
#define MAKEWORD(a, b) (static_cast<WORD>((static_cast<BYTE>(a)) | (static_cast<WORD>(static_cast<BYTE>(b)) << 8)))
// The first argument is the low word: MAKELONG(1, 2) is 0x00020001. The high word is widened to
// DWORD before the shift, so that 0x8000 and above do not overflow a signed int.
#define MAKELONG(a, b) (static_cast<LONG>((static_cast<WORD>(a)) | (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))

// Red is the lowest byte: RGB(1, 2, 3) is 0x00030201. Each part is cut to a byte, so 256 becomes 0
// and does not saturate.
#define RGB(r, g, b) (static_cast<COLORREF>((static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
// The cast to WORD drops blue before the shift: 0x00030201 becomes 0x0201, then 2.
#define GetGValue(rgb) (LOBYTE(static_cast<WORD>(rgb) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

struct POINT { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
struct POINTS { SHORT x; SHORT y; };
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPSIZE = SIZE*;

// Blue comes first, as in the colour tables of bitmap files. PALETTEENTRY starts with red, so
// entries must be converted field by field and not copied as bytes.
struct RGBQUAD { BYTE rgbBlue; BYTE rgbGreen; BYTE rgbRed; BYTE rgbReserved; };
struct PALETTEENTRY { BYTE peRed; BYTE peGreen; BYTE peBlue; BYTE peFlags; };

// The fields fill 16 bytes without padding. The first three are integers in host byte order, so on
// a little-endian machine their bytes in memory run opposite to the printed digits.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Months count from 1 and wDayOfWeek from 0 for Sunday. The C struct tm differs: its months start
// at 0 and its years at 1900.
struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// Two halves of one 64-bit count, aligned to four bytes only. Join them through ULARGE_INTEGER
// rather than casting the address to a 64-bit pointer.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
using LPSYSTEMTIME = SYSTEMTIME*;

// The halves overlay QuadPart and match it only on a little-endian machine. For 5000000000,
// HighPart is 1 and LowPart is 0x2A05F200.
union LARGE_INTEGER {
    struct { DWORD LowPart; LONG HighPart; };
    struct { DWORD LowPart; LONG HighPart; } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct { DWORD LowPart; DWORD HighPart; };
    struct { DWORD LowPart; DWORD HighPart; } u;
    ULONGLONG QuadPart;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct STARTUPINFO {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFO = STARTUPINFO*;

// hProcess and hThread are separate open handles, so the caller has to close both.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// Layout of a handful of packed GDI structures that files carry.
#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    // Packing to two bytes puts this field at offset 2 and makes the struct 14 bytes, as stored in
    // files. Default alignment would move it to offset 4 and give 16 bytes.
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // By the bitmap format's convention a positive height means rows stored from the bottom up, a
    // negative one from the top down. Take the absolute value before computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full table of the bit depth, such as 256 entries at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only the first entry of a table of variable length. sizeof(BITMAPINFO) counts just this one,
    // so 256 colours need 40 + 256 * 4 = 1064 bytes.
    RGBQUAD bmiColors[1];
};
#define BI_RGB 0u
#define BI_RLE8 1u
#define BI_RLE4 2u
#define BI_BITFIELDS 3u

// Virtual-key codes.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key.
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// Page Up; VK_NEXT is Page Down.
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_ADD 0x6B
#define VK_SUBTRACT 0x6D
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F12 0x7B

// Both arguments must have the same type, so mixing int and long does not compile without a cast.
// On a tie the first argument is returned, here and in morvalen_max.
template <typename T> constexpr T morvalen_min(T a, T b) { return b < a ? b : a; }
template <typename T> constexpr T morvalen_max(T a, T b) { return a < b ? b : a; }
