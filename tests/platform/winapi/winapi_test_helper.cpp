// Second process for the winapi tests. Usage:
//   winapi_test_helper exit <code>
//   winapi_test_helper sleep <ms>
//   winapi_test_helper section <section> <go-semaphore> <done-semaphore>
//       waits for go, reads the uint32 at offset 0 of the section, writes
//       twice its value at offset 4 and releases done
//   winapi_test_helper settings <file> <key> <prefix> <count>
//       writes count REG_DWORD values <prefix>0.. into key of the store
#include "platform/winapi/settingsstore.h"
#include "winapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    std::string mode = argv[1];
    if (mode == "exit" && argc == 3) return atoi(argv[2]);
    if (mode == "sleep" && argc == 3) {
        Sleep(static_cast<DWORD>(atoi(argv[2])));
        return 0;
    }
    if (mode == "section" && argc == 5) {
        HANDLE go = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, argv[3]);
        HANDLE done = OpenSemaphore(SEMAPHORE_ALL_ACCESS, FALSE, argv[4]);
        if (!go || !done) return 101;
        if (WaitForSingleObject(go, 10000) != WAIT_OBJECT_0) return 102;
        HANDLE section = OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, argv[2]);
        if (!section) return 103;
        auto* words = static_cast<uint32_t*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 8));
        if (!words) return 104;
        words[1] = words[0] * 2;
        UnmapViewOfFile(words);
        CloseHandle(section);
        if (!ReleaseSemaphore(done, 1, nullptr)) return 105;
        CloseHandle(go);
        CloseHandle(done);
        return 0;
    }
    if (mode == "settings" && argc == 6) {
        CSettingsStore store(argv[2]);
        int count = atoi(argv[5]);
        for (int i = 0; i < count; ++i) {
            std::string name = std::string(argv[4]) + std::to_string(i);
            if (store.SetInt(argv[3], name, static_cast<DWORD>(i)) != ERROR_SUCCESS) return 110;
        }
        return 0;
    }
    fprintf(stderr, "winapi_test_helper: bad arguments\n");
    return 100;
}
