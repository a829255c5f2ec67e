// The per-user settings file: any bytes are read without fault, and what was
// read is written in a form that reads back without errors to the same tree.
#include "platform/winapi/settingsstore.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string errors;
    CSettingsStore::Key root = CSettingsStore::Parse(text, &errors);
    std::string written = CSettingsStore::Serialise(root);
    std::string errors2;
    CSettingsStore::Key again = CSettingsStore::Parse(written, &errors2);
    if (!errors2.empty()) abort();
    if (CSettingsStore::Serialise(again) != written) abort();
    return 0;
}
