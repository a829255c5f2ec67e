// Reads the element "Raster" from arbitrary XML text, at the top level and
// inside a root element as the native container holds it; a raster that
// loads is written again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "raster/craster.h"
#include "common/txml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTXml xml(CString(text.c_str()));
    CRaster r;
    if (r.ReadXml(&xml)) {
        CTXml out;
        r.WriteXml(&out);
    }
    xml.ResetMainPos();
    if (xml.FindElem("QZJ") && xml.IntoElem()) {
        CRaster inner;
        if (inner.ReadXml(&xml)) {
            CTXml out;
            inner.WriteXml(&out);
        }
    }
    return 0;
}
