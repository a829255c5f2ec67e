// The Windows kernel services that the program's code calls, implemented over
// POSIX and Linux. Include this header; it brings wintypes.h.
//
// Errors. Every function that fails sets the calling thread's last error
// (GetLastError) to a Win32 code, as the platform does.
//
// Handles. A HANDLE is a number in a per-process table; CloseHandle removes
// it. A handle that is closed twice, or never was, fails with
// ERROR_INVALID_HANDLE instead of touching freed memory. A thread that is
// waiting on a handle keeps the object alive while another thread closes it.
//
// Named objects (semaphores, mutexes, page-file sections).
// - Name mapping: the object's text name is kept and made a legal POSIX
//   shared-memory name: "/mv<uid>_" followed by the name in which every byte
//   outside [A-Za-z0-9._-] is written as "%XX" (two upper-case hexadecimal
//   digits). A leading "Local\" is dropped (it is the default namespace);
//   "Global\" is kept, so "Global\WORKING_12" is "/mv1000_Global%5CWORKING_12"
//   and a different object from "WORKING_12", as on the platform. Names are
//   case-sensitive. A name whose mapped form exceeds 255 bytes fails with
//   ERROR_FILENAME_EXCED_RANGE. All kinds share one namespace: opening or
//   creating a name that holds an object of another kind fails with
//   ERROR_INVALID_HANDLE.
// - Security: every object is created with O_EXCL and mode 0600 for the
//   current user only; security attributes are accepted and not used. An
//   existing object that belongs to another user, or that is open to group or
//   others, is never used: create and open fail with ERROR_ACCESS_DENIED.
// - Lifetime: as on the platform, an object lives while any process holds a
//   handle to it (or, for a section, a mapped view). Each object carries a
//   count of holders in its shared header; the holder that brings it to zero
//   removes the name, so /dev/shm keeps no leftovers of closed objects. A
//   process that is killed never gives its count back: an object it held
//   stays in /dev/shm after the others have closed it, and a later create of
//   that name finds it as existing. (A name whose count is zero but that was
//   not removed, or whose maker died while setting it up, is cleared by the
//   next create.)
// - "Create" of an existing object opens it and sets ERROR_ALREADY_EXISTS
//   (the counts or size given to the create call are then ignored); "Open" of
//   a missing name fails with ERROR_FILE_NOT_FOUND.
// - Semaphores keep their maximum count: a release that would pass it fails
//   with ERROR_TOO_MANY_POSTS and changes nothing.
// - Mutexes belong to the thread that holds them and may be taken again by
//   it (recursive); a mutex whose holder died is handed over with
//   WAIT_ABANDONED.
// - Sections are page-file backed only (the file handle must be
//   INVALID_HANDLE_VALUE); a view's offset must be a multiple of the page size.
// - Handles are not inherited by child processes (every descriptor behind
//   them is close-on-exec); a child opens the objects it needs by name.
#pragma once

#include "wintypes.h"
#include "platform/winapi/hostslot.h"

#include <string>
#include <vector>

// Errors and time.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
DWORD GetTickCount();               // milliseconds of the monotonic clock, wraps after 49.7 days
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);   // nanoseconds of the monotonic clock
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);        // 1000000000
void Sleep(DWORD dwMilliseconds);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);   // UTC

// Keyboard: the key poll of long work (Escape stops loads, clean-up, scans and
// tracing). GetAsyncKeyState is negative (high bit set) while the key is down.
// It answers what the installed key-state source says: the window framework
// installs the key state it keeps (with the display, the real keyboard);
// without a source no key is down. Setting a source (null: none) returns the
// previous one; a test sets its own answer with ScopedKeyStateSource.
typedef SHORT (*KEYSTATESOURCE)(int nVirtKey);
KEYSTATESOURCE MorvalenSetKeyStateSource(KEYSTATESOURCE source);
SHORT GetAsyncKeyState(int nVirtKey);
using ScopedKeyStateSource = CScopedSetter<KEYSTATESOURCE, &MorvalenSetKeyStateSource>;

// Handles and waiting.
BOOL CloseHandle(HANDLE hObject);
BOOL GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags);   // FALSE for a handle that is not open
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Any-of waits only: bWaitAll TRUE fails with ERROR_NOT_SUPPORTED. The
// objects are polled with a pause of one millisecond between rounds.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

// Semaphores.
HANDLE CreateSemaphore(LPSECURITY_ATTRIBUTES lpAttributes, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName);
HANDLE OpenSemaphore(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// Mutexes.
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES lpAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE OpenMutex(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);

// Page-file sections.
HANDLE CreateFileMapping(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                         DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE OpenFileMapping(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

// The POSIX name that a kernel object name maps to (see above); empty, with
// the last error set, when the name cannot be mapped.
std::string MorvalenKernelObjectPath(LPCSTR lpName);

// Processes.
// CreateProcess splits the command line by the platform's rules (blanks
// separate arguments; double quotes group; backslashes escape only before a
// double quote). Without an application name the first argument is the
// program, searched in PATH when it holds no '/'. lpEnvironment, when given,
// is a block of "NAME=value" strings ended by an empty one. Flags, security
// attributes and start-up information are accepted without effect; the child
// inherits standard input and output. hThread is a second handle to the
// process (the main thread's id is the process id).
BOOL CreateProcess(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                   LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                   LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFO lpStartupInfo,
                   LPPROCESS_INFORMATION lpProcessInformation);
// Starts argv[0] (searched in PATH when it holds no '/') with the arguments
// as they stand; returns the process handle (NULL on failure, last error set)
// and the process id through pdwProcessId when given.
HANDLE CreateProcessFromArgv(const std::vector<std::string>& argv, DWORD* pdwProcessId = nullptr,
                             LPCSTR lpCurrentDirectory = nullptr);
// The platform's split of a command line into arguments (used by CreateProcess).
std::vector<std::string> MorvalenSplitCommandLine(LPCSTR lpCommandLine);
// STILL_ACTIVE while the process runs; then its exit status, the code given to
// TerminateProcess, or 128 + the signal number for a process killed otherwise.
BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);   // SIGKILL
DWORD GetProcessId(HANDLE hProcess);

// Modules: the program (a NULL name; its path from /proc/self/exe) and every
// shared library loaded in the process, found by its full path or by its
// file name compared without case (ERROR_MOD_NOT_FOUND when none is loaded).
// GetModuleFileName returns the length copied; a short buffer gets a
// truncated, terminated path, the result nSize and ERROR_INSUFFICIENT_BUFFER.
HMODULE GetModuleHandle(LPCSTR lpModuleName);
DWORD GetModuleFileName(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Temporary files.
// GetTempPath: $TMPDIR when it is an absolute path, else "/tmp", with a
// trailing '/'. Result as on the platform: the length without the zero, or
// the size needed (with the zero) when the buffer is too small.
DWORD GetTempPath(DWORD nBufferLength, LPSTR lpBuffer);
// GetTempFileName: the name is lpPathName + '/' (when missing) + the first
// three characters of the prefix + eight hexadecimal digits + ".tmp". With
// uUnique 0 the digits are random and the file is created exclusively (mode
// 0600), retrying on a name that exists; the result is nonzero then. With a
// nonzero uUnique the digits are its value and no file is made. lpTempFileName
// must hold MAX_PATH characters; 0 on failure.
UINT GetTempFileName(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
// Creates a new file exclusively (O_EXCL, mode 0600) named folder + prefix +
// eight random hexadecimal digits + suffix, retrying on a name that exists.
// Returns the open descriptor (close-on-exec) and the path, or -1 with the
// last error set. The file is never reserved, deleted and made again.
int MorvalenCreateTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix,
                           std::string* pPath);

// Clipboard formats by name (the clipboard itself: platform/winapi/clipboard.h):
// the same name (ASCII case ignored) gives the same
// number in the process, 0xC000 upwards; 0 for an empty or missing name.
UINT RegisterClipboardFormat(LPCSTR lpszFormat);

// GUIDs: random version-4 identities from the kernel's generator.
HRESULT CoCreateGuid(GUID* pguid);

// Registry, over the per-user settings store of settingsstore.h.
// HKEY_CURRENT_USER is the store's root; HKEY_CLASSES_ROOT is its key
// "Software\Classes". HKEY_LOCAL_MACHINE and HKEY_USERS hold nothing: opening
// fails with ERROR_FILE_NOT_FOUND, creating with ERROR_ACCESS_DENIED. An
// opened key is a path: when another program deletes it meanwhile, reads
// through the handle fail with ERROR_FILE_NOT_FOUND and a write makes it anew.
// Options, access rights and classes are accepted and not looked at.
LSTATUS RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LSTATUS RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                       REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                       LPDWORD lpdwDisposition);
LSTATUS RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                        LPDWORD lpcbData);
LSTATUS RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                      DWORD cbData);
LSTATUS RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
LSTATUS RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);   // the key must have no sub-keys
LSTATUS RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                     LPSTR lpClass, LPDWORD lpcchClass, FILETIME* lpftLastWriteTime);
LSTATUS RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                     LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LSTATUS RegCloseKey(HKEY hKey);
