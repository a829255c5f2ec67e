// The client side of the old-packing converter.
#include "document/oldpacking.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "common/memmap.h"
#include "common/sysutil.h"
#include "winapi.h"

namespace {

constexpr DWORD kTimeoutMs = 10000;

// A failed query counts as not running, so the waits below end at once instead of lasting until
// their deadline.
bool Running(HANDLE child) {
    DWORD code = 0;
    return GetExitCodeProcess(child, &code) && code == STILL_ACTIVE;
}

}  // namespace

CString OldPackingConverter() { return GetModuleFolderFile("Ageport"); }

BOOL ConvertOldPacking(const CString& converter, const BYTE* data, size_t size, std::vector<BYTE>& out) {
    out.clear();
    if (converter.IsEmpty() || converter[0] != '/' || ::access(converter, X_OK) != 0) return FALSE;
    // out is already empty at every refusal. The size limit is tested first because Post takes an
    // int.
    if (!data || size == 0 || size > static_cast<size_t>(CMemMap::kMaxMessage)) return FALSE;
    CMemMap request;
    if (!request.Post(data, static_cast<int>(size), kTimeoutMs)) return FALSE;
    const DWORD id = request.GetIdValue();
    // 24 characters hold the longest 64-bit number, 20 digits, and its terminating zero.
    char argument[24];
    std::snprintf(argument, sizeof argument, "%lu", static_cast<unsigned long>(id));
    HANDLE child = CreateProcessFromArgv({std::string(converter.GetString()), std::string(argument)});
    if (!child) {
        request.Withdraw();
        return FALSE;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    // The converter takes the request first; only then is the answer under
    // the same id its own.
    bool taken = false;
    while (!(taken = request.WasTaken() != FALSE) && Running(child) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool answered = false;
    if (taken) {
        // The answer has a time limit of its own, so time spent waiting for the request to be
        // taken does not shorten it.
        const auto answerDeadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
        for (;;) {
            // Sampled before the look for an answer: one posted just before the child ended is
            // still found in this round.
            const bool stillRunning = Running(child);
            CMemMap answer(id, FALSE, 0);
            if (answer.GetData() && answer.GetLength() > 0) {
                out.assign(answer.GetData(), answer.GetData() + answer.GetLength());
                answered = true;
                break;
            }
            if (!stillRunning || Clock::now() >= answerDeadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } else {
        request.Withdraw();
    }
    // After an answer the child has time to end by itself; without one the wait is 0 and a child
    // still running is ended here.
    if (WaitForSingleObject(child, answered ? kTimeoutMs : 0) != WAIT_OBJECT_0) {
        TerminateProcess(child, 1);
        WaitForSingleObject(child, INFINITE);
    }
    // Starting at 1 makes a failed query a failure, and a terminated child ends with 1 too, so its
    // answer is dropped.
    DWORD code = 1;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    if (!answered || code != 0) {
        out.clear();
        return FALSE;
    }
    return TRUE;
}
