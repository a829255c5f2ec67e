// Morvalen: the application object runs the program (app/qentxpapp.h). Until
// the program's document class exists, each file the command line names opens
// as a document that reports what the container and XML layers find in it.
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
#include "afxwin.h"
#include "app/qentxpapp.h"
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

// A document that reports what it finds in its file.
class CSummaryDoc : public CDocument {
    DECLARE_DYNCREATE(CSummaryDoc)
public:
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override { return describe(lpszPathName) == 0; }
};
IMPLEMENT_DYNCREATE(CSummaryDoc, CDocument)

class CMorvalenApp : public CQentXPApp {
protected:
    CDocTemplate* CreateDocTemplate() override {
        CDocTemplate* pTemplate = CQentXPApp::CreateDocTemplate();
        pTemplate->m_pDocClass = RUNTIME_CLASS(CSummaryDoc);
        return pTemplate;
    }
};

}  // namespace

int main(int argc, char** argv) {
    CMorvalenApp app;
    app.SetCommandLine(argc, argv);
    return AfxWinMain(&app);
}
