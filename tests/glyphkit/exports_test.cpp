// glyphkit's export table (glyphkit/exports.txt) against the dynamic symbols
// of the built library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Lists the library's dynamic symbols with nm and checks that each symbol named in the export
// table is among them, and that the table's ordinals are the expected set. A table line reads
// ordinal|name|symbol; Trim strips the spaces around a field, and a field of spaces only becomes
// empty. A symbol field starting with '-' still counts as an assigned ordinal but is not looked
// up.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Demangled names of the defined dynamic symbols of the library.
std::set<std::string> DynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    // --defined-only leaves out what the library imports, and -C demangles, so that names compare
    // with the table's text. Errors are discarded; the caller notices a failure by the empty set.
    const std::string command = "nm -D --defined-only -C '" + library + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // "<address> <type> <name>"
        const size_t first = s.find(' ');
        // The name starts 3 past the first space: in "00001000 T Foo(int)" the space is at 8 and
        // the name at 11.
        if (first == std::string::npos || first + 3 > s.size()) continue;
        names.insert(s.substr(first + 3));
    }
    ::pclose(pipe);
    return names;
}

TEST(ExportTable, EveryListedSymbolIsExportedByTheLibrary) {
    const std::set<std::string> symbols = DynamicSymbols(GLYPHKIT_LIBRARY_FILE);
    ASSERT_FALSE(symbols.empty()) << "nm found no symbols in " << GLYPHKIT_LIBRARY_FILE;

    std::ifstream in(GLYPHKIT_EXPORTS_FILE);
    ASSERT_TRUE(in) << GLYPHKIT_EXPORTS_FILE;
    std::set<int> ordinals, withSymbol;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string ordinal, name, symbol;
        std::getline(fields, ordinal, '|');
        std::getline(fields, name, '|');
        std::getline(fields, symbol);
        const int n = std::stoi(Trim(ordinal));
        EXPECT_TRUE(ordinals.insert(n).second) << "ordinal " << n << " twice";
        symbol = Trim(symbol);
        ASSERT_FALSE(symbol.empty()) << line;
        if (symbol[0] == '-') continue;
        withSymbol.insert(n);
        EXPECT_EQ(symbols.count(symbol), 1u) << "ordinal " << n << ": " << symbol << " is not exported";
    }
    // The full table: 1 to 124 and 201 to 230 without the unassigned ones.
    EXPECT_EQ(ordinals.size(), 124u - 2u + 30u - 3u);
    for (int unassigned : {80, 98, 205, 206, 208}) EXPECT_EQ(ordinals.count(unassigned), 0u) << unassigned;
    // Everything the main program imports is there.
    for (int used : {3, 4, 5, 6, 7, 21, 23, 37, 39, 43, 46, 53, 55, 69, 71, 78, 96, 99, 103, 104, 107, 109, 112, 123, 124})
        EXPECT_EQ(withSymbol.count(used), 1u) << "imported ordinal " << used;
}

}  // namespace
