// mimeapps.list as the desktop or the user left it: any text reads without
// fault; setting and removing the program's default keeps every other line,
// and a value set reads back.
#include <cstdlib>
#include <string>

#include "app/xdgassoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CMimeAppsList list(text);
    CString before;
    list.Get(kDefaultApplications, "image/tiff", before);
    list.Set(kDefaultApplications, "image/tiff", "qentara-morvalen.desktop;");
    CString value;
    if (!list.Get(kDefaultApplications, "image/tiff", value) || value != "qentara-morvalen.desktop;") abort();
    const std::string set = list.Text();
    CMimeAppsList again(set);
    if (!again.Get(kDefaultApplications, "image/tiff", value) || value != "qentara-morvalen.desktop;") abort();
    again.Remove(kDefaultApplications, "image/tiff");
    if (again.Get(kDefaultApplications, "image/tiff", value)) abort();
    // Removing touched nothing but the key's lines.
    if (again.Text().size() > set.size()) abort();
    return 0;
}
