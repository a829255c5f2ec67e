// Helpers of the CAD-exchange tests: the fixture files written once a process
// by ezdxf and GDAL (make_dxf.py), a scratch folder, and small DXF texts.
// A source using CadkitFixtures is given MORVALEN_TEST_DATA (morvalen_test_paths).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/cadkit/cadkit.h"

// A private folder removed when the process ends.
inline const std::string& CadkitScratch() {
    struct Folder {
        std::string path;
        Folder() {
            char templ[] = "/tmp/cadkit-test-XXXXXX";
            const char* p = mkdtemp(templ);
            path = p ? p : "/tmp";
        }
        ~Folder() {
            std::error_code ec;
            if (path != "/tmp") std::filesystem::remove_all(path, ec);
        }
    };
    static Folder folder;
    return folder.path;
}

#ifdef MORVALEN_TEST_DATA
// The folder of the fixture files and their manifest; fails the test when the
// writers are missing.
inline const std::string& CadkitFixtures() {
    static std::string dir = [] {
        std::string d = CadkitScratch() + "/fixtures";
        std::string cmd = std::string("/usr/bin/python3 '") + MORVALEN_TEST_DATA + "/../platform/cadkit/make_dxf.py' '" +
                          d + "' >/dev/null 2>&1";
        int rc = std::system(cmd.c_str());
        if (rc != 0) ADD_FAILURE() << "make_dxf.py failed: needs python3-ezdxf and gdal-bin";
        return d;
    }();
    return dir;
}
#endif

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteWholeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
}

// An ASCII DXF text built group by group.
class DxfText {
public:
    DxfText& Add(int code, const std::string& value) {
        m_text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    void Header(const char* acadver, const char* codepage = nullptr) {
        Section("HEADER");
        Add(9, "$ACADVER").Add(1, acadver);
        if (codepage) Add(9, "$DWGCODEPAGE").Add(3, codepage);
        EndSection();
    }
    void Section(const char* name) { Add(0, "SECTION").Add(2, name); }
    void EndSection() { Add(0, "ENDSEC"); }
    void End() {
        EndSection();
        Add(0, "EOF");
    }
    const std::string& Text() const { return m_text; }
    OdDbDatabasePtr Read(bool strict) const {
        return odReadDxf(reinterpret_cast<const unsigned char*>(m_text.data()), m_text.size(), strict);
    }

private:
    std::string m_text;
};
