// A stand-in for the converter of the old packing, built beside the document
// tests: takes the message of the id given as its one argument and answers
// under the same id. Its "old packing" is the text "OLDPACK:" before the
// plain bytes; a message beginning "FAIL" makes it end with exit code 2
// without an answer, anything else with 3.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/memmap.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const DWORD id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    CMemMap request(id, FALSE, 10000);
    const BYTE* data = request.GetData();
    const int n = request.GetLength();
    if (!data || n <= 0) return 1;
    if (n >= 4 && std::memcmp(data, "FAIL", 4) == 0) return 2;
    if (n < 8 || std::memcmp(data, "OLDPACK:", 8) != 0) return 3;
    // The request's section may still be going away: posting under its id
    // succeeds once it is gone.
    CMemMap answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer.Post(data + 8, n - 8, 10000, id)) {
        if (std::chrono::steady_clock::now() > deadline) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    answer.WaitForWaiter(10000);
    return answer.WasTaken() ? 0 : 5;
}
