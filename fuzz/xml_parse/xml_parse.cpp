// Parses any bytes as an XML document, walks every element that was indexed,
// reads its attributes and data, and edits the document, which must all stay
// within the text however broken it is.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/txml.h"

namespace {

void Walk(CTXml& x, int& budget) {
    while (budget-- > 0 && x.FindElem("*")) {
        x.GetAttrib("a");
        x.GetData();
        if (budget % 7 == 0) x.SetAttrib("a", "v&\"");
        if (budget % 11 == 0) x.AddElem("n", "t<", CTXml::AE_CHILD);
        x.IntoElem();
        Walk(x, budget);
        x.OutOfElem();
    }
}

// A private file for the file readers and writers, removed at exit.
const std::string& ScratchPath() {
    static const std::string* path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_xml_XXXXXX";
        int fd = mkstemp(tmpl.data());
        if (fd >= 0) close(fd);
        return new std::string(fd >= 0 ? tmpl : std::string());
    }();
    static const bool registered = [] {
        std::atexit([] {
            if (!path->empty()) std::remove(path->c_str());
        });
        return true;
    }();
    (void)registered;
    return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    CTXml x;
    x.SetDoc(CString(text));
    x.IsWellFormed();
    int budget = 4096;
    Walk(x, budget);
    x.ResetMainPos();
    while (x.OutOfElem()) {
    }
    x.ResetMainPos();
    // The input's own first line as a search path.
    std::string path = text.substr(0, text.find('\n'));
    x.FindElem(path.c_str());
    x.FindElem("//*[2]");
    x.AddElem("tail");
    CTXml again(x.GetDoc());
    again.IsWellFormed();

    CTXml::GetDeclaredEncoding(text.c_str());
    CTXml::UnescapeText(text.data(), int(text.size()));
    CTXml::EscapeText(text.c_str(), CTXml::ES_KEEP_REFS);
    CString b64(text);
    int n = CTXml::DecodeBase64(b64, nullptr, 0);
    std::string buf(size_t(n), '\0');
    CTXml::DecodeBase64(b64, reinterpret_cast<unsigned char*>(buf.data()), n);

    // The same bytes as a file: byte-order marks and declared encodings.
    const std::string& file = ScratchPath();
    if (!file.empty()) {
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
            CTXml fromFile;
            fromFile.Load(file.c_str());
            fromFile.AddElem("saved", "\xCE\xA9");
            fromFile.Save(file.c_str());
            fromFile.Load(file.c_str());
        }
    }
    return 0;
}
