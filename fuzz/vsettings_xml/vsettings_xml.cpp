// Reads the element "VSettings" of a vectorisation parameter set from arbitrary
// XML text, at the top level and inside the root element as documents hold it.
// A read that finds no set must leave the set as it was; a set that is read
// must write and read again to the same set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/txml.h"
#include "vectorize/tracesettings.h"

namespace {

void ReadAt(CTXml& xml) {
    CVSettings s;
    s.name = "Filled";
    s.widthadapt = 1;
    s.SetLayer("Layer 2", 45, 35, 255);
    const CVSettings before(s);
    if (!s.ReadXml(&xml)) {
        if (!(s == before)) std::abort();
        return;
    }
    CTXml out;
    if (!s.WriteXml(&out)) return;
    CTXml in;
    if (!in.SetDoc(out.GetDoc())) std::abort();
    CVSettings back;
    back.widthadapt = s.widthadapt;  // the XML form does not hold it
    if (!back.ReadXml(&in) || !(back == s)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The document text ends at its first zero byte, as every text handed on does.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CTXml xml;
    xml.SetDoc(text.c_str());
    ReadAt(xml);
    xml.ResetMainPos();
    if (xml.FindElem("*") && xml.IntoElem()) ReadAt(xml);
    return 0;
}
