// The PDF structure reader on files written by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "document/pdf/pdfparser.h"
#include "document/pdf/pdfparser_impl.h"
#include "tests/document/pdf/pdftestfile.h"

namespace {

// A file of the running test only: the tests run in parallel processes.
std::string TempPdf(const char* name) {
    // current_test_info() is null outside a running test, so this may only be called from a test
    // body. Cases of one test that pass the same name share one file, each overwriting the last.
    return ::testing::TempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// Catalogue 1, page tree 2 with the given kids, pages 3.. as leaves.
void PageTree(PdfTestFile& f, int pages) {
    // With pages 1 the kids are "3 0 R " and Count is 1. The MediaBox stands on the tree node, not
    // on the leaves. Callers that add objects of their own must number them above the last page.
    f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    f.Object(2, "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 612 792]>>");
    for (int i = 0; i < pages; ++i) f.Object(3 + i, "<</Type /Page /Parent 2 0 R>>");
}

// The caller owns the value ParseValue returns. The moved cursor is lost here, so tests that check
// how far it went call ParseValue themselves.
std::unique_ptr<CJValue> Parse(const std::string& text) {
    const char* p = text.data();
    return std::unique_ptr<CJValue>(CTPdfParser::ParseValue(p, p + text.size()));
}

}  // namespace

// Each case builds a file, lets the parser read it in its constructor and checks the resulting
// table. In that table a positive value is the byte offset of the object, and a negative one is
// minus the number of the object stream that holds it.
TEST(PdfParserStructure, CrossReferenceForms) {
    struct Case {
        const char* name;
        std::function<void(PdfTestFile&)> build;
        std::function<void(PdfTestFile&, const CTPdfParser&)> check;
        bool wellFormed = true;  // poppler's pdfinfo reads it without complaint
    };
    const Case cases[] = {
        {"update chained by Prev replaces an image",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             f.Stream(9, "/Width 10", "old");
             f.ClassicSection("/Root 1 0 R /Size 10");
             // Writing object 9 again overwrites its recorded offset and puts it alone in the next
             // section, which gets a Prev to the first. The new trailer has no Root, so the root
             // must come from the older one.
             f.Stream(9, "/Width 20", "new");
             f.ClassicSection("/Size 10");
         },
         [](PdfTestFile& f, const CTPdfParser& p) {
             EXPECT_EQ(p.GetXrefTable().at(9), int(f.Offset(9)));
             EXPECT_EQ(p.GetRoot(), 1);
             EXPECT_EQ(p.GetXrefTable().at(3), int(f.Offset(3)));  // from the older section
         }},
        {"Index [0 5 10 3] maps rows to 0-4 and 10-12",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             std::vector<std::pair<int, unsigned>> rows = {{0, 0}};
             // Object 4 is never written and borrows the offset of object 3. Adding n keeps the
             // values distinct: 3 gets Offset(3) + 3 and 4 gets Offset(3) + 4, so a row assigned
             // to the wrong number shows. These offsets no longer point at object headers, so
             // pdfinfo is not asked.
             for (int n = 1; n <= 4; ++n) rows.push_back({1, unsigned(f.Offset(n > 3 ? 3 : n)) + unsigned(n)});
             for (int n = 10; n <= 12; ++n) rows.push_back({2, unsigned(n)});
             // Eight rows match the two Index ranges: rows 0-4 are objects 0-4 and rows 5-7 are
             // objects 10-12.
             f.StreamSection(20, "/Index [0 5 10 3] /Root 1 0 R /Size 13", PdfTestFile::XrefRows(rows));
         },
         [](PdfTestFile& f, const CTPdfParser& p) {
             std::vector<int> keys;
             for (const auto& [k, v] : p.GetXrefTable()) keys.push_back(k);
             // Eight rows leave seven keys, because row 0 has type 0, a free entry, and must not
             // appear.
             EXPECT_EQ(keys, (std::vector<int>{1, 2, 3, 4, 10, 11, 12}));
             EXPECT_EQ(p.GetXrefTable().at(2), int(f.Offset(2)) + 2);
             EXPECT_EQ(p.GetXrefTable().at(11), -11);  // inside object stream 11
         },
         false},
        {"Columns rows with filter byte 0 are still Up",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             std::vector<std::pair<int, unsigned>> rows;
             // Object 1 lies at 15, after the 15-byte header, and object 2 at 62. The row of
             // object 2 is therefore stored as the differences 0 0 0 0 47 0 0; only adding the row
             // above gives back type 1 and offset 62.
             for (int n = 0; n <= 3; ++n) rows.push_back({n ? 1 : 0, n ? unsigned(f.Offset(n)) : 0u});
             // W [1 4 2] is 7 bytes a row; the rows are predicted on 7 columns with
             // filter byte 0 ("None") in front, and must still be read as Up.
             f.StreamSection(20, "/DecodeParms <</Columns 7 /Predictor 12>> /Root 1 0 R /Size 4",
                             PdfTestFile::XrefRows(rows, 0));
         },
         [](PdfTestFile& f, const CTPdfParser& p) {
             for (int n = 1; n <= 3; ++n) EXPECT_EQ(p.GetXrefTable().at(n), int(f.Offset(n))) << n;
             EXPECT_TRUE(p.HasPages());
         },
         false},  // a reader that honours the filter byte gets other offsets
        {"classic table of 5000 entries is read whole across refills",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             // Objects 1 to 4999 form one run of 20-byte entries, 99980 bytes in all. No entry is
             // written for object 0, hence 4999 in the check.
             for (int n = 4; n < 5000; ++n) f.Object(n, std::to_string(n));
             f.ClassicSection("/Root 1 0 R /Size 5000");
         },
         [](PdfTestFile& f, const CTPdfParser& p) {
             ASSERT_EQ(p.GetXrefTable().size(), 4999u);
             // ASSERT leaves the lambda at the first wrong offset instead of reporting thousands;
             // the checks after the call in the loop still run.
             for (int n = 1; n < 5000; ++n) ASSERT_EQ(p.GetXrefTable().at(n), int(f.Offset(n))) << n;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFile f;
        c.build(f);
        // The owner's constructor writes the file and copies the object sources, so the file must
        // be complete before this line, and the owner must exist before the parser that is given
        // its address.
        PdfTestOwner owner(f, TempPdf("xref.pdf"));
        CTPdfParser parser(&owner);
        c.check(f, parser);
        EXPECT_EQ(parser.GetPageList(), std::vector<int>{3});
        // The comparison with poppler is skipped where pdfinfo is not installed, so the test does
        // not depend on it.
        if (c.wellFormed && std::system("command -v pdfinfo > /dev/null") == 0) {
            // Joining stderr to stdout brings complaints into the output searched below.
            const std::string command = "pdfinfo '" + owner.m_path + "' 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_TRUE(pipe);
            std::string output;
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
            EXPECT_EQ(pclose(pipe), 0) << output;
            EXPECT_NE(output.find("Pages:           1"), std::string::npos) << output;
            EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        }
    }
}

TEST(PdfParserStructure, StartxrefOnlyInsideTheLastHundredBytes) {
    // "startxref" beginning exactly 100 bytes before the end is outside the
    // search; one byte later it is found.
    for (int pad : {0, 1}) {
        PdfTestFile f;
        PageTree(f, 1);
        f.ClassicSection("/Root 1 0 R");
        std::string& d = f.Data();
        const size_t at = d.rfind("startxref");
        std::string tail = d.substr(at);
        d.resize(at);
        // The spaces go between "%%EOF" and its newline, so the table and the startxref number
        // stay as they were. Here the section starts at 187 and the tail is 20 bytes long: 80
        // spaces make it 100 and 79 make it 99.
        tail.insert(tail.size() - 1, std::string(100 - tail.size() - size_t(pad), ' '));
        d += tail;
        ASSERT_EQ(d.size() - d.rfind("startxref"), size_t(100 - pad));
        PdfTestOwner owner(f, TempPdf("tail.pdf"));
        CTPdfParser parser(&owner);
        // With pad 0 the file is otherwise intact, so missing pages can only come from the
        // position of the keyword.
        EXPECT_EQ(parser.HasPages(), pad == 1) << pad;
    }
}

// The cases fix how Count steers the walk. When it equals the number of kids, they are all taken
// as pages unseen; otherwise each kid is fetched, and one that is a Pages node is walked in turn.
TEST(PdfParserStructure, PageTrees) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> objects;
        std::vector<int> pages;
        // Object numbers asked of the owner, in order. This is what tells a kid that was looked at
        // from one that was merely listed, since both can end up in pages.
        std::vector<int> fetched;
        // The size is the difference of the MediaBox corners cut to an integer: 595.9 gives 595,
        // and [10 20 310 420] gives 300 by 400. Without a MediaBox it is 0.
        int width, height;
    };
    const Case cases[] = {
        {"Count equal to the kids: kids appended without being fetched",
         {{2, "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595.9 842.2]>>"}},
         {3, 4, 5},
         {1, 2},
         595,
         842},
        {"Count 5 with two Pages kids: both walked, the later size wins",
         {{2, "<</Type /Pages /Kids [6 0 R 7 0 R] /Count 5 /MediaBox [0 0 100 100]>>"},
          {6, "<</Type /Pages /Kids [10 0 R 11 0 R] /Count 2>>"},
          {7, "<</Type /Pages /Kids [12 0 R 13 0 R 14 0 R] /Count 3 /MediaBox [10 20 310 420]>>"}},
         {10, 11, 12, 13, 14},
         {1, 2, 6, 7},
         300,
         400},
        {"Kids [Pages node, page] with Count 2: the node is a page",
         {{2, "<</Type /Pages /Kids [6 0 R 9 0 R] /Count 2>>"}, {6, "<</Type /Pages /Kids [8 0 R] /Count 1>>"}},
         {6, 9},
         {1, 2},
         0,
         0},
        {"a kid that is no Pages node is a page",
         {{2, "<</Type /Pages /Kids [6 0 R 9 0 R] /Count 7>>"}, {6, "<</Type /Page>>"}},
         {6, 9},
         {1, 2, 6, 9},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFile f;
        f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
        // Some kids are only named and never written, such as 3, 4 and 5 in the first case. The
        // owner returns an empty source for them, and they still count as pages.
        for (const auto& [n, body] : c.objects) f.Object(n, body);
        f.ClassicSection("/Root 1 0 R");
        PdfTestOwner owner(f, TempPdf("tree.pdf"));
        CTPdfParser parser(&owner);
        EXPECT_TRUE(parser.HasPages());
        EXPECT_EQ(parser.GetPageList(), c.pages);
        // Comparing the whole list also catches an object fetched twice or in another order.
        EXPECT_EQ(owner.m_fetched, c.fetched);
        EXPECT_EQ(parser.GetDefaultPageWidth(), c.width);
        EXPECT_EQ(parser.GetDefaultPageHeight(), c.height);
    }
}

TEST(PdfParserTokens, Values) {
    struct Case {
        std::string text;
        int type;
        const char* asText;  // CJValueRef::AsString of the value
        // ParseValue takes the cursor by reference and leaves it behind what it used. "12 0 R"
        // moves it by 6, but "12 10 R" only by 2, leaving " 10 R" to be read next. Even the
        // refused "+5" moves it by 1.
        size_t consumed;     // characters the cursor moved
    };
    // Names, literal strings, hex strings, references and null all come back as JSTRING, so the
    // type alone does not tell them apart.
    const Case cases[] = {
        {"/Name\t/Next", CJValue::JSTRING, "Name\t", 6},  // a tab does not end a name
        {"/A)B", CJValue::JSTRING, "A)B", 4},
        {"/A(x)", CJValue::JSTRING, "A", 2},
        {"(a\\)b)", CJValue::JSTRING, "a\\", 4},  // no escapes: the first ')' ends it
        {"<41 42 4>", CJValue::JSTRING, "414240", 9},  // an odd last digit counts as 0
        {"12 0 R", CJValue::JSTRING, "12", 6},
        {"12 10 R", CJValue::JNUMBER, "12", 2},  // two-digit generations are no reference
        {"-3.75", CJValue::JNUMBER, "-3", 5},
        {"+5", CJValue::JNULL, "", 1},
        {"true", CJValue::JBOOL, "true", 4},
        {"null", CJValue::JSTRING, "null", 4},
        {"[1 (x) /N [2]]", CJValue::JARRAY, "", 14},
        {std::string(255, '9'), CJValue::JNUMBER, "2147483647", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string& text = c.text;
        const char* p = text.data();
        std::unique_ptr<CJValue> v(CTPdfParser::ParseValue(p, p + text.size()));
        EXPECT_EQ(v->GetType(), c.type);
        EXPECT_EQ(std::string(v->GetRef().AsString().GetString()), c.asText);
        EXPECT_EQ(size_t(p - text.data()), c.consumed);
    }
}

TEST(PdfParserTokens, RefusalsAndEnds) {
    // A number of 256 characters or more is refused.
    EXPECT_EQ(Parse(std::string(256, '1'))->GetType(), CJValue::JNULL);
    // The limit lies between 255 digits, which the Values test expects to be accepted and held at
    // 2147483647, and the 256 above.
    EXPECT_EQ(Parse(std::string(300, '7'))->GetType(), CJValue::JNULL);
    // Every reader stops at the end it is given, never reads beyond it.
    const std::string cut = "<</Key (unterminated <abc [1 2 /N";
    // All 34 prefixes are tried, from the empty text to the full 33 characters, so the end falls
    // at every position once.
    for (size_t n = 0; n <= cut.size(); ++n) {
        // The buffer holds exactly the n characters, with no terminating null. A read past them
        // leaves the allocation, where a memory checker can see it; inside the longer string it
        // would go unnoticed.
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        std::copy(cut.begin(), cut.begin() + long(n), exact.get());
        const char* p = exact.get();
        std::unique_ptr<CJValue> v(CTPdfParser::ParseValue(p, p + n));
        EXPECT_LE(p, exact.get() + n);
    }
    // Dictionary: a repeated key replaces the earlier value; "stream" and one
    // end of line are stepped over.
    const std::string dict = "<</A 1 /A 2 /B<</C[3]>>>>\nstream\r\nDATA";
    const char* p = dict.data();
    std::unique_ptr<CJObject> d(CTPdfParser::ParseDictionary(p, p + dict.size()));
    EXPECT_EQ(d->GetText("A"), "2");
    // A counts once although it is written twice; B is the other member.
    EXPECT_EQ(d->GetCount(), 2);
    // The cursor rests on the first data byte, having passed the newline, "stream" and the CR LF
    // pair.
    EXPECT_EQ(std::string(p), "DATA");
    // Nesting deeper than the limit is a fault, not a stack overflow.
    const std::string deep(100000, '[');
    p = deep.data();
    // The delete frees the value should no exception come, so a failing test does not leak as
    // well.
    EXPECT_THROW(delete CTPdfParser::ParseValue(p, p + deep.size()), PdfParseFault);
}

TEST(PdfParserObjects, DictionaryStreamBytesAndIntValues) {
    PdfTestFile f;
    PageTree(f, 1);
    f.Object(8, "4242");
    f.Stream(9, "/Width 8 0 R /Height 7.9 /Name /X", "ABCDEF");
    f.ClassicSection("/Root 1 0 R");
    PdfTestOwner owner(f, TempPdf("objects.pdf"));
    CTPdfParser parser(&owner);
    CFile file;
    ASSERT_TRUE(file.Open(owner.GetPath(), CFile::modeRead | CFile::shareDenyNone));
    // Unlike the page tree checks, this goes through the open file, and the returned dictionary
    // belongs to the caller.
    std::unique_ptr<CJObject> dict(parser.ReadObjectDictionary(file, 9));
    ASSERT_TRUE(dict);
    int value = 0;
    EXPECT_TRUE(parser.GetIntValue(dict.get(), "Width", value));
    EXPECT_EQ(value, 4242);  // through the reference
    EXPECT_TRUE(parser.GetIntValue(dict.get(), "Height", value));
    // 7.9 is cut, not rounded.
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(parser.GetIntValue(dict.get(), "Missing", value));
    std::vector<BYTE> bytes;
    // The length comes from the caller, here the six bytes of "ABCDEF".
    ASSERT_TRUE(parser.ReadStreamBytes(file, 9, 6, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ABCDEF");
    // A read as long as the whole file, starting inside it, must run past its end.
    EXPECT_FALSE(parser.ReadStreamBytes(file, 9, int64_t(f.Size()), bytes));  // past the end of the file
    EXPECT_FALSE(parser.ReadObjectDictionary(file, 77));                       // not in the table
}

// Every case starts from a file that is sound but for one fault. The parser's constructor must not
// let an exception out, and the outcome must be an empty page list, not a partial one.
TEST(PdfParserHostile, FaultsGiveNoPageList) {
    struct Case {
        const char* name;
        std::function<void(PdfTestFile&)> build;
        std::string from = {}, to = {};  // the last from in the file becomes to
    };
    const auto xrefStream = [](const std::string& members, const std::string& rows) {
        // The strings are captured by value because the returned function runs after the arguments
        // of this call are gone.
        return [members, rows](PdfTestFile& f) {
            PageTree(f, 1);
            f.StreamSection(20, members + " /Root 1 0 R", rows);
        };
    };
    // Four rows of 7 bytes make 28 bytes. The case with Index [0 2 5 9] claims 2 + 9 = 11 rows,
    // which would need 77.
    const std::string someRows = PdfTestFile::XrefRows({{0, 0}, {1, 15}, {1, 60}, {1, 120}});
    const Case cases[] = {
        {"Prev cycle",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             // The leading newline keeps the search from matching the end of "startxref"; adding 1
             // steps over it to the table itself.
             const size_t at = d.rfind("\nxref\n") + 1;
             // The section names itself as its predecessor. The inserted text lies behind the
             // start of the table, so the startxref number remains right and the cycle is really
             // reached.
             d.replace(d.find("/Root 1 0 R", at), 11, "/Root 1 0 R /Prev " + std::to_string(at));
         }},
        {"page-tree cycle",
         [](PdfTestFile& f) {
             f.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
             // Count 9 differs from the single kid, which forces the walk into it. With Count 1
             // the kid would be taken as a page unseen and the cycle never entered.
             f.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 9>>");
             f.Object(3, "<</Type /Pages /Kids [2 0 R] /Count 9>>");
             f.ClassicSection("/Root 1 0 R");
         }},
        {"W [0 0 0]", xrefStream("", someRows), "/W [1 4 2]", "/W [0 0 0]"},
        {"W entry over 8", xrefStream("", someRows), "/W [1 4 2]", "/W [1 9 2]"},
        {"Index beyond the rows", xrefStream("/Index [0 2 5 9]", someRows)},
        {"startxref past the end",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             // 10 is the length of "startxref" and its newline; everything after that is replaced.
             d.replace(d.rfind("startxref\n") + 10, d.size() - d.rfind("startxref\n") - 10, "99999999\n%%EOF\n");
         }},
        {"truncated table",
         [](PdfTestFile& f) {
             PageTree(f, 3);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             const size_t x = d.rfind("\nxref\n") + 1;
             const std::string tail = d.substr(d.rfind("startxref"));
             // The headings "xref" and "1 5" take 9 bytes, so 31 bytes of entries remain: the
             // first entry whole and 11 bytes of the second. The trailer is cut off too, while
             // startxref still points at the table.
             d.resize(x + 40);
             d += "\n" + tail;
         }},
        {"offset beyond the file",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             f.ClassicSection("/Root 1 0 R");
             std::string& d = f.Data();
             // The 9 skips the lines "xref" and "1 3", so this overwrites the ten offset digits of
             // object 1, the catalogue, without moving anything.
             d.replace(d.rfind("\nxref\n") + 1 + 9, 10, "0999999999");
         }},
        {"300-digit number as Prev",
         [](PdfTestFile& f) {
             PageTree(f, 1);
             // A number this long is refused by the value reader, as RefusalsAndEnds shows, so
             // Prev holds no usable offset.
             f.ClassicSection("/Root 1 0 R /Prev " + std::string(300, '4'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfTestFile f;
        c.build(f);
        // Both replacements of the W array are as long as the original, so offsets and stream
        // length stay valid and only the widths are wrong.
        if (!c.from.empty()) f.Data().replace(f.Data().rfind(c.from), c.from.size(), c.to);
        PdfTestOwner owner(f, TempPdf("hostile.pdf"));
        CTPdfParser parser(&owner);
        EXPECT_FALSE(parser.HasPages());
        EXPECT_TRUE(parser.GetPageList().empty());
    }
}

TEST(PdfParserHostile, InflateStopsAtTheCap) {
    // Length 0 and a stream inflating past 64 MiB contribute no entries; the
    // older section still gives them.
    const std::string bomb = PdfTestFile::Deflate(std::string(CTPdfParser::MAX_INFLATE + 4096, '\0'));
    // Shows that a small input is enough to pass the cap, so the size of the compressed data
    // cannot serve as the limit.
    ASSERT_LT(bomb.size(), 100000u);
    std::vector<BYTE> out;
    EXPECT_FALSE(PdfInflate(reinterpret_cast<const BYTE*>(bomb.data()), bomb.size(), out));
    // A refused stream leaves nothing in the output, not the part inflated up to the cap.
    EXPECT_TRUE(out.empty());
    const std::string small = PdfTestFile::Deflate("abc");
    EXPECT_TRUE(PdfInflate(reinterpret_cast<const BYTE*>(small.data()), small.size(), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abc");

    for (const std::string& data : {std::string(), bomb}) {
        PdfTestFile f;
        PageTree(f, 1);
        f.ClassicSection("/Root 1 0 R");
        const size_t at = f.Size();
        // Written by hand because StreamSection compresses whatever it is given and could store
        // neither an empty stream nor the ready-made data. Prev leads to the classic table, the
        // only place with a Root.
        f.Data() += "30 0 obj\n<</Type /XRef /W [1 4 2] /Filter /FlateDecode /Prev " +
                    std::to_string(f.Data().rfind("\nxref\n") + 1) + " /Length " + std::to_string(data.size()) +
                    ">>\nstream\r\n" + data + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        PdfTestOwner owner(f, TempPdf("inflate.pdf"));
        CTPdfParser parser(&owner);
        // Page 3 can only be found through the older section, so the bad stream must be passed
        // over without giving up the chain.
        EXPECT_EQ(parser.GetPageList(), std::vector<int>{3});
    }
}
