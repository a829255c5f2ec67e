// PDF files written byte by byte for the parser's tests, with the offsets of
// their cross-reference data computed as they are written, and a stand-in
// for the reader that serves object sources as the kit does.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/pdf/pdfparser.h"

class PdfTestFile {
public:
    PdfTestFile() : m_data("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n") {}

    // Appends "n 0 obj <body> endobj"; body is the object's value text.
    void Object(int n, const std::string& body) {
        m_offsets[n] = m_data.size();
        m_sources[n] = body;
        m_section.insert(n);
        m_data += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    // An object with a stream: dictionary members (without Length) and data.
    void Stream(int n, const std::string& members, const std::string& data) {
        Object(n, "<<" + members + " /Length " + std::to_string(data.size()) + ">>\nstream\r\n" + data +
                      "\nendstream");
        m_sources[n] = "<<" + members + " /Length " + std::to_string(data.size()) + ">>";
    }
    size_t Offset(int n) const { return m_offsets.at(n); }
    size_t Size() const { return m_data.size(); }
    std::string& Data() { return m_data; }

    // A classic table of the objects written since the last section, then the
    // trailer (extra trailer members, e.g. "/Root 1 0 R") and startxref.
    size_t ClassicSection(const std::string& trailer) {
        const size_t at = m_data.size();
        m_data += "xref\n";
        for (auto it = m_section.begin(); it != m_section.end();) {
            auto run = it;
            int count = 0;
            while (run != m_section.end() && *run == *it + count) ++run, ++count;
            m_data += std::to_string(*it) + " " + std::to_string(count) + "\n";
            for (int k = 0; k < count; ++k) {
                char line[32];
                std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", m_offsets[*it + k]);
                m_data += line;
            }
            it = run;
        }
        m_data += "trailer\n<<" + trailer + Prev() + ">>\n";
        Finish(at);
        return at;
    }

    // A cross-reference stream as object n with W [1 4 2]; rows are given as
    // (type, field 2); members are added to the stream dictionary.
    static std::string XrefRows(const std::vector<std::pair<int, unsigned>>& rows, int columnsFilterByte = -1) {
        std::string raw;
        std::vector<unsigned char> previous(7, 0);
        for (const auto& [type, field] : rows) {
            unsigned char row[7] = {static_cast<unsigned char>(type), static_cast<unsigned char>(field >> 24),
                                    static_cast<unsigned char>(field >> 16), static_cast<unsigned char>(field >> 8),
                                    static_cast<unsigned char>(field), 0, 0};
            if (columnsFilterByte >= 0) {
                // Up prediction: each byte minus the byte above, behind a filter byte.
                raw += static_cast<char>(columnsFilterByte);
                for (int i = 0; i < 7; ++i) raw += static_cast<char>(row[i] - previous[i]);
                previous.assign(row, row + 7);
            } else {
                raw.append(reinterpret_cast<char*>(row), 7);
            }
        }
        return raw;
    }
    size_t StreamSection(int n, const std::string& members, const std::string& rawRows) {
        const size_t at = m_data.size();
        m_offsets[n] = at;
        const std::string data = Deflate(rawRows);
        m_data += std::to_string(n) + " 0 obj\n<</Type /XRef /W [1 4 2] /Filter /FlateDecode " + members + Prev() +
                  " /Length " + std::to_string(data.size()) + ">>\nstream\r\n" + data + "\nendstream\nendobj\n";
        Finish(at);
        return at;
    }

    static std::string Deflate(const std::string& raw) {
        uLongf length = compressBound(uLong(raw.size()));
        std::string out(length, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                 uLong(raw.size()));
        out.resize(length);
        return out;
    }

    // Writes the file; the path.
    std::string Write(const std::string& path) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(m_data.data(), 1, m_data.size(), f);
        std::fclose(f);
        return path;
    }
    const std::map<int, std::string>& Sources() const { return m_sources; }

private:
    std::string Prev() const { return m_lastSection ? " /Prev " + std::to_string(*m_lastSection) : ""; }
    void Finish(size_t at) {
        m_data += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        m_lastSection = at;
        m_section.clear();
    }

    std::string m_data;
    std::map<int, size_t> m_offsets;
    std::map<int, std::string> m_sources;
    std::set<int> m_section;
    std::optional<size_t> m_lastSection;
};

// The object sources of a file found by their "n 0 obj" headers: the text up
// to "stream" or "endobj", as the kit gives them; the first object of a
// number wins.
inline std::map<int, std::string> ScanObjectSources(const std::string& bytes) {
    std::map<int, std::string> sources;
    for (size_t at = bytes.find(" 0 obj"); at != std::string::npos; at = bytes.find(" 0 obj", at + 1)) {
        size_t digits = at;
        while (digits > 0 && bytes[digits - 1] >= '0' && bytes[digits - 1] <= '9' && at - digits < 9) --digits;
        if (digits == at) continue;
        const int n = std::stoi(bytes.substr(digits, at - digits));
        size_t body = at + 6;
        while (body < bytes.size() && bytes[body] && std::strchr(" \r\n\t", bytes[body])) ++body;
        size_t stop = std::min(bytes.find("endobj", body), bytes.find("stream", body));
        if (stop == std::string::npos) stop = bytes.size();
        sources.emplace(n, bytes.substr(body, stop - body));
    }
    return sources;
}

// The reader's side: the path and the object sources of a PdfTestFile (as
// the kit gives them), recording which objects were asked for.
class PdfTestOwner : public CTPdfParserOwner {
public:
    PdfTestOwner(const PdfTestFile& file, const std::string& path) : m_path(file.Write(path)), m_sources(file.Sources()) {}
    PdfTestOwner(const std::string& path, std::map<int, std::string> sources)
        : m_path(path), m_sources(std::move(sources)) {}
    CString GetPath() const override { return CString(m_path.c_str()); }
    CString GetObjectSource(int n) override {
        m_fetched.push_back(n);
        const auto it = m_sources.find(n);
        return it == m_sources.end() ? CString() : CString(it->second.c_str(), int(it->second.size()));
    }
    double GetRotationAngle() const override { return m_angle; }

    std::string m_path;
    std::map<int, std::string> m_sources;
    std::vector<int> m_fetched;
    double m_angle = 0;
};
