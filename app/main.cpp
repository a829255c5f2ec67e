// Morvalen start-up. The document, view and shell layers are not assembled yet, so
// the program opens each existing file named on the command line (app/cmdline.h)
// with what exists: the container layer for ".qzj" zips and the XML layer for
// their documents, and prints what it finds. Pieces that name no file are
// skipped without a word.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <vector>

#include "afx.h"
#include "afxcoll.h"
#include "app/cmdline.h"
#include "common/txml.h"
#include "common/tzip.h"

namespace {

bool readHead(const std::string& path, std::string& head) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char buf[32] = {};
    in.read(buf, sizeof buf);
    head.assign(buf, size_t(in.gcount()));
    return true;
}

void describeXml(const CString& doc) {
    CTXml xml;
    if (!xml.SetDoc(doc)) {
        std::printf("  XML document is not well formed: %s\n", (LPCTSTR)xml.GetError());
        return;
    }
    xml.ResetMainPos();
    if (!xml.FindElem("QZJ") && !xml.FindElem("//qzv")) {
        std::printf("  XML document without a root element\n");
        return;
    }
    std::printf("  root element with version %s, document kind %s, file name \"%s\"\n",
                (LPCTSTR)xml.GetAttrib("version"), (LPCTSTR)xml.GetAttrib("doctype"),
                (LPCTSTR)xml.GetAttrib("filename"));
    xml.IntoElem();
    for (const char* part : {"VSettings", "qzv", "Raster", "Drawing", "Metafiles", "PDF"}) {
        xml.OutOfElem();
        xml.IntoElem();
        if (xml.FindElem(part)) std::printf("  part: %s\n", part);
    }
}

int describe(const std::string& path) {
    std::string head;
    if (!readHead(path, head)) {
        std::printf("%s: cannot be opened\n", path.c_str());
        return 1;
    }
    std::printf("%s:\n", path.c_str());
    if (head.compare(0, 2, "PK") == 0) {
        CTZip zip(path.c_str(), FALSE);
        if (!zip.IsOpen()) {
            std::printf("  not a readable zip container (error %d)\n", zip.GetLastError());
            return 1;
        }
        CStringArray entries;
        zip.GetEntries(entries);
        // The entries are unpacked into a private folder that is removed afterwards.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/MVXXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        const char* dir = mkdtemp(buf.data());
        if (!dir) std::printf("  no private folder to unpack into: %s\n", std::strerror(errno));
        for (int i = 0; i < entries.GetSize(); ++i) {
            std::printf("  entry: %s\n", (LPCTSTR)entries[i]);
            if (!dir || !zip.Extract(dir, entries[i], FALSE)) continue;
            CString doc;
            std::string file = std::string(dir) + "/" + std::filesystem::path(entries[i].str()).filename().string();
            if (CTXml::ReadTextFile(file.c_str(), doc)) describeXml(doc);
        }
        if (dir) std::filesystem::remove_all(dir);
        return 0;
    }
    if (head.compare(0, 5, "<?xml") == 0 || head.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        CString doc;
        if (CTXml::ReadTextFile(path.c_str(), doc)) describeXml(doc);
        return 0;
    }
    std::printf("  not a document kind this build opens yet\n");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const CString commandLine = CommandLineText(argc, argv);
    if (CommandLineRequestId(commandLine) != 0) {
        std::fprintf(stderr, "morvalen: the request server is not part of this build yet\n");
        return 1;
    }
    int rc = 0;
    for (const CString& path : CommandLineFiles(commandLine)) rc |= describe(path.str());
    return rc;
}
