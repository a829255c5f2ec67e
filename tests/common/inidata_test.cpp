/*
 * Checks how CIniData parses INI text, looks values up and writes them back, in memory and on
 * disk, under its strict and its tolerant build. The constructor takes a text or a path, then
 * whether to write, whether the first argument is the text itself, and the build. A table runs
 * each text through both builds with separate expectations, because they disagree on line ends,
 * indentation and length limits. The write tests set values, let Flush, Close or the destructor
 * produce the output, and compare its exact bytes. Those that use the disk work in a temporary
 * folder of their own, whose listing reveals leftover files.
 */
#include "common/inidata.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "afx.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string and the
        // path is taken from its result.
        std::string t = (fs::temp_directory_path() / "mvini_XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form does not throw on a file system error; an exception leaving a
        // destructor would end the whole test run.
        fs::remove_all(path, ec);
    }
    // Directory order is unspecified, so a comparison with a list is only reliable while one entry
    // is expected.
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(path)) v.push_back(e.path().filename().string());
        return v;
    }
};

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// The text held by a memory-write object after Flush.
std::string MemoryText(CIniData& ini) {
    CFile* f = ini.GetFile();
    if (!f) return "<no file>";
    std::string s(static_cast<size_t>(f->GetLength()), '\0');
    // Writing leaves the position behind the text, so without this the read would start at the
    // end.
    f->SeekToBegin();
    UINT n = f->Read(s.data(), static_cast<UINT>(s.size()));
    // Cuts the string to what was really read, so a short read does not leave zero bytes at its
    // end.
    s.resize(n);
    return s;
}

// One lookup: section, key, and the expected value (nullptr: not found).
struct Lookup {
    const char* section;
    const char* key;
    const char* value;
};

// Each text carries two lists of lookups, one for each build. For "[A]\r\nx=1\r\ny=2" the strict
// list has no y, as its line is not terminated, while the tolerant one finds "2".
struct ParseCase {
    const char* name;
    const char* text;
    std::vector<Lookup> strict;
    std::vector<Lookup> tolerant;
};

void ExpectLookups(CIniData& ini, const std::vector<Lookup>& lookups, const char* build) {
    for (const Lookup& l : lookups) {
        // The marker shows that a failed lookup leaves the caller's string as it was, so a default
        // put there beforehand survives.
        CString v("unchanged");
        BOOL found = ini.GetValue(l.section, l.key, v);
        if (l.value) {
            EXPECT_TRUE(found) << build << ": [" << l.section << "] " << l.key;
            EXPECT_STREQ(v, l.value) << build << ": [" << l.section << "] " << l.key;
        } else {
            EXPECT_FALSE(found) << build << ": [" << l.section << "] '" << l.key << "' should be missing";
            EXPECT_STREQ(v, "unchanged");
        }
    }
}

const std::string kLongKey(200, 'k');

// After a header the strict build steps over two characters, taking them for CR LF. In
// "[A]\nkey=v" these are the LF and the k, which leaves "ey" as the key. It also keeps leading
// blanks as part of a key, where the tolerant build drops them.
const std::vector<ParseCase> kParseCases = {
    {"plain", "[A]\r\nx=1\r\ny=two words\r\n[B]\r\nx=3\r\n",
     {{"A", "x", "1"}, {"A", "y", "two words"}, {"B", "x", "3"}, {"B", "y", nullptr}},
     {{"A", "x", "1"}, {"A", "y", "two words"}, {"B", "x", "3"}, {"B", "y", nullptr}}},
    {"unterminated last line", "[A]\r\nx=1\r\ny=2",
     {{"A", "x", "1"}, {"A", "y", nullptr}},
     {{"A", "x", "1"}, {"A", "y", "2"}}},
    {"header ended by LF only swallows a key character", "[A]\nkey=v\r\n",
     {{"A", "ey", "v"}, {"A", "key", nullptr}},
     {{"A", "key", "v"}}},
    {"indented key", "[A]\r\n  key=v\r\n",
     {{"A", "  key", "v"}, {"A", "key", nullptr}},
     {{"A", "key", "v"}}},
    {"blank lines and tabs between entries", "[A]\r\n\r\n\tx=1\n\n  y=2\r\n\r\n[B]\r\n\r\nz=3",
     {{"A", "x", nullptr}, {"B", "z", nullptr}},
     {{"A", "x", "1"}, {"A", "y", "2"}, {"B", "z", "3"}}},
    {"empty value", "[A]\r\nx=\r\ny=1\r\n",
     {{"A", "x", ""}, {"A", "y", "1"}},
     {{"A", "x", ""}, {"A", "y", "1"}}},
    {"value keeps '=' and ']'", "[A]\r\nx=a=b]c\r\n",
     {{"A", "x", "a=b]c"}},
     {{"A", "x", "a=b]c"}}},
    {"second section of a name replaces the first", "[A]\r\nx=1\r\n[A]\r\ny=2\r\n",
     {{"A", "x", nullptr}, {"A", "y", "2"}},
     {{"A", "x", nullptr}, {"A", "y", "2"}}},
    {"names are case-sensitive", "[Sec]\r\nKey=1\r\n",
     {{"sec", "Key", nullptr}, {"Sec", "key", nullptr}, {"Sec", "Key", "1"}},
     {{"sec", "Key", nullptr}, {"Sec", "key", nullptr}, {"Sec", "Key", "1"}}},
    {"entry without '=' ends the parse", "[A]\r\nx=1\r\nnoequals\r\n",
     {{"A", "x", "1"}},
     {{"A", "x", "1"}}},
    {"empty section name is skipped by the tolerant build", "[]\r\nx=1\r\n[B]\r\ny=2\r\n",
     {{"", "x", "1"}, {"B", "y", "2"}},
     {{"", "x", nullptr}, {"B", "y", "2"}}},
    {"header as the last byte", "[A]\r\nx=1\r\n[B]",
     {{"A", "x", "1"}},
     {{"A", "x", "1"}}},
    {"no sections at all", "x=1\r\n", {{"", "x", nullptr}}, {{"", "x", nullptr}}},
};

}  // namespace

TEST(IniDataParse, StrictAndTolerantBuilds) {
    for (const ParseCase& c : kParseCases) {
        // Adds the case's name to each failure inside the loop, which otherwise would not tell
        // which text was parsed.
        SCOPED_TRACE(c.name);
        CIniData strict(c.text, FALSE, TRUE, CIniData::strictBuild);
        ASSERT_TRUE(strict.IsOpen());
        ExpectLookups(strict, c.strict, "strict");
        CIniData tolerant(c.text, FALSE, TRUE, CIniData::tolerantBuild);
        ASSERT_TRUE(tolerant.IsOpen());
        ExpectLookups(tolerant, c.tolerant, "tolerant");
    }
}

// The strict build takes names of up to 127 characters and values of up to 32767; one character
// more and the entry or section is skipped. The tolerant build still takes a 128-character name,
// but not a key of 1024.
TEST(IniDataParse, NamesAndValuesAtTheLimitsAreSkipped) {
    const std::string key127(127, 'k'), key128(128, 'k'), key1024(1024, 'k');
    const std::string value32767(32767, 'v'), value32768(32768, 'v');
    const std::string text = "[A]\r\n" + key127 + "=1\r\n" + key128 + "=2\r\n" + key1024 + "=3\r\n" +
                             "v1=" + value32767 + "\r\nv2=" + value32768 + "\r\nlast=4\r\n[" +
                             std::string(128, 's') + "]\r\nx=5\r\n";
    CString v;
    CIniData strict(text.c_str(), FALSE, TRUE, CIniData::strictBuild);
    EXPECT_TRUE(strict.GetValue("A", key127.c_str(), v));
    EXPECT_FALSE(strict.GetValue("A", key128.c_str(), v));
    EXPECT_TRUE(strict.GetValue("A", "v1", v));
    EXPECT_EQ(v.GetLength(), 32767);
    EXPECT_FALSE(strict.GetValue("A", "v2", v));
    EXPECT_TRUE(strict.GetValue("A", "last", v));  // parsing went on after the skipped entries
    EXPECT_FALSE(strict.GetValue(std::string(128, 's').c_str(), "x", v));

    CIniData tolerant(text.c_str(), FALSE, TRUE, CIniData::tolerantBuild);
    EXPECT_TRUE(tolerant.GetValue("A", key128.c_str(), v));
    EXPECT_FALSE(tolerant.GetValue("A", key1024.c_str(), v));
    EXPECT_TRUE(tolerant.GetValue(std::string(128, 's').c_str(), "x", v));
}

// The failed lookup comes between two lookups in A, so it would show if a miss disturbed the
// section found before. The last check makes sure that y, which only A has, is not found through
// B.
TEST(IniData, MissingSectionKeepsTheLastSection) {
    CIniData ini("[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\n", FALSE, TRUE, CIniData::strictBuild);
    CString v;
    EXPECT_TRUE(ini.GetValue("A", "x", v));
    EXPECT_FALSE(ini.GetValue("Missing", "x", v));
    EXPECT_TRUE(ini.GetValue("A", "y", v));
    EXPECT_STREQ(v, "2");
    EXPECT_TRUE(ini.GetValue("B", "x", v));
    EXPECT_STREQ(v, "3");
    EXPECT_FALSE(ini.GetValue("B", "y", v));
}

TEST(IniData, SetValueReplacesAndCreatesSections) {
    CIniData ini("", TRUE, TRUE, CIniData::tolerantBuild);
    ASSERT_TRUE(ini.IsOpen());
    ini.SetValue("S", "k", "first");
    ini.SetValue("T", "k", "other");
    // T was set in between, so this has to go back to the existing S and replace its value.
    ini.SetValue("S", "k", "second");
    CString v;
    EXPECT_TRUE(ini.GetValue("S", "k", v));
    EXPECT_STREQ(v, "second");
    EXPECT_TRUE(ini.GetValue("T", "k", v));
    EXPECT_STREQ(v, "other");
    // Also on an object read from text: changes stay in memory.
    CIniData read("[S]\r\nk=1\r\n", FALSE, TRUE, CIniData::strictBuild);
    read.SetValue("S", "k", "2");
    EXPECT_TRUE(read.GetValue("S", "k", v));
    EXPECT_STREQ(v, "2");
    EXPECT_TRUE(read.Flush());
}

TEST(IniDataWrite, MemoryFormRoundTripsInBothBuilds) {
    for (CIniData::Build build : {CIniData::strictBuild, CIniData::tolerantBuild}) {
        CIniData out("", TRUE, TRUE, build);
        // LVQ is set second on purpose: the strict build must still write it first.
        out.SetValue("Lay0", "Name", "Main");
        out.SetValue("LVQ", "Version", "65");
        out.SetValue("Ent0", "Type", "3");
        out.SetValue("Ent0", "Text", "Größe ½");
        out.SetValue("Empty", "k", "");
        ASSERT_TRUE(out.Flush());
        const std::string text = MemoryText(out);
        EXPECT_NE(text.find("[LVQ]\r\nVersion=65\r\n"), std::string::npos);
        EXPECT_NE(text.find("Text=Größe ½\r\n"), std::string::npos);  // memory text is taken unchanged
        if (build == CIniData::strictBuild) {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // what the text begins with.
            EXPECT_EQ(text.rfind("[LVQ]\r\n", 0), 0u) << text;
        }
        EXPECT_EQ(text.back(), '\n');

        CIniData in(text.c_str(), FALSE, TRUE, build);
        CString v;
        EXPECT_TRUE(in.GetValue("LVQ", "Version", v));
        EXPECT_STREQ(v, "65");
        EXPECT_TRUE(in.GetValue("Ent0", "Text", v));
        EXPECT_STREQ(v, "Größe ½");
        EXPECT_TRUE(in.GetValue("Empty", "k", v));
        EXPECT_STREQ(v, "");
        EXPECT_TRUE(in.GetValue("Lay0", "Name", v));
        out.Close();
    }
}

TEST(IniDataWrite, FileIsAnsiAndWrittenOnCloseOnly) {
    TempDir dir;
    const fs::path file = dir.path / "drawing.lv5";
    // The old text makes visible when the target is replaced: it must still be there after
    // SetValue and be gone only after Close.
    WriteBytes(file, "old content");
    {
        CIniData out(file.c_str(), TRUE, FALSE, CIniData::strictBuild);
        ASSERT_TRUE(out.IsOpen());
        out.SetValue("Ent0", "Text", "Größe");
        out.SetValue("LVQ", "Version", "65");
        EXPECT_EQ(ReadBytes(file), "old content");  // nothing replaced before the text is complete
        out.Close();
    }
    // The two umlaut letters take one byte each in ANSI, F6 and DF. The literal is split after
    // \xDF because the following e is a hex digit and would be read as part of the escape.
    EXPECT_EQ(ReadBytes(file), "[LVQ]\r\nVersion=65\r\n[Ent0]\r\nText=Gr\xF6\xDF" "e\r\n");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"drawing.lv5"});  // no temporary file left

    // Reading the file leaves it in place and converts from ANSI.
    CIniData in(file.c_str(), FALSE, FALSE, CIniData::strictBuild);
    ASSERT_TRUE(in.IsOpen());
    CString v;
    EXPECT_TRUE(in.GetValue("Ent0", "Text", v));
    EXPECT_STREQ(v, "Größe");
    in.Close();
    EXPECT_TRUE(fs::exists(file));
}

TEST(IniDataWrite, TextThatAnsiCannotHoldIsWrittenAsUtf8) {
    TempDir dir;
    // Characters outside the code page, and text whose ANSI bytes would read as UTF-8.
    for (const char* value : {"Pfeil → 中文", "Ã¶"}) {
        const fs::path file = dir.path / "u.ini";
        {
            CIniData out(file.c_str(), TRUE, FALSE, CIniData::tolerantBuild);
            // There is no Close call; the destructor at the end of the block writes the file,
            // which must happen before the bytes are read.
            out.SetValue("S", "k", value);
        }
        EXPECT_EQ(ReadBytes(file), std::string("[S]\r\nk=") + value + "\r\n");
        CIniData in(file.c_str(), FALSE, FALSE, CIniData::tolerantBuild);
        CString v;
        EXPECT_TRUE(in.GetValue("S", "k", v));
        EXPECT_STREQ(v, value);
    }
}

TEST(IniDataWrite, FlushFailureIsReportedAndLeavesTheTargetAlone) {
    TempDir dir;
    const fs::path target = dir.path / "busy";
    {
        CIniData out(target.c_str(), TRUE, FALSE, CIniData::tolerantBuild);
        ASSERT_TRUE(out.IsOpen());
        // The folder is made only after the object has opened, because opening a path that is
        // already a folder fails.
        fs::create_directory(target);  // a folder where the file should go: the rename fails
        out.SetValue("S", "k", "v");
        EXPECT_FALSE(out.Flush());
        // A failed Flush must not count the text as written, so a second call tries again and
        // reports the failure too.
        EXPECT_FALSE(out.Flush());
    }  // Close tries once more, fails, and cleans up
    EXPECT_TRUE(fs::is_directory(target));
    // Only the folder itself is left, so the temporary file was removed although the rename never
    // succeeded.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"busy"});
}

TEST(IniDataWrite, UnopenableFilesLeaveTheObjectClosed) {
    TempDir dir;
    const fs::path missing = dir.path / "no" / "such.ini";
    CIniData out(missing.c_str(), TRUE, FALSE, CIniData::strictBuild);
    EXPECT_FALSE(out.IsOpen());
    // On a closed object the value is dropped, so the lookup below finds nothing. Flush still
    // returns TRUE, since there is nothing to write.
    out.SetValue("S", "k", "v");
    CString v;
    EXPECT_FALSE(out.GetValue("S", "k", v));
    EXPECT_TRUE(out.Flush());
    // Close is allowed on an object that never opened, and must not create the file or its parent
    // folder.
    out.Close();
    EXPECT_FALSE(fs::exists(missing));

    CIniData in(missing.c_str(), FALSE, FALSE, CIniData::strictBuild);
    EXPECT_FALSE(in.IsOpen());
    EXPECT_FALSE(in.GetValue("S", "k", v));

    // A folder is not a file to write either.
    CIniData onFolder(dir.path.c_str(), TRUE, FALSE, CIniData::strictBuild);
    EXPECT_FALSE(onFolder.IsOpen());
}

TEST(IniDataWrite, NothingSetCreatesAnEmptyFile) {
    TempDir dir;
    const fs::path file = dir.path / "empty.ini";
    { CIniData out(file.c_str(), TRUE, FALSE, CIniData::strictBuild); }
    EXPECT_TRUE(fs::exists(file));
    // Without any values no header or line end is written either, so the file exists with a length
    // of 0.
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"empty.ini"});
}
