/*
 * Checks packing and unpacking of zip data, first in memory through CTMemZip and CTMemUnzip, then
 * on disk through CTZip. Most disk tests build an archive in a TempDir, either with CTZip itself
 * or with WriteRawZip where the entry names must stay uncleaned, and then compare the extracted
 * files with the source bytes. Damaged archives are made by changing single bytes at offsets
 * worked out from the zip headers. An archive written by CTZip appears under its name only once
 * the object is closed or destroyed, so the writers live in inner blocks that end before the
 * reading starts.
 */
#include "common/tzip.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "afx.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "mvzip_XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer.
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code does not report a failed removal by an exception, which
        // would end the program if it left a destructor.
        fs::remove_all(path, ec);
    }
};

// A file that cannot be opened reads as an empty string, just like an empty file; comparing with
// non-empty text fails for both.
std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary);
    out << s;
}

// Every file below `root`, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& root) {
    // Throws if the root does not exist. Folders are left out, so a test that expects an empty
    // folder has to look for it separately.
    std::vector<std::string> v;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) v.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order, so the names are sorted to compare with lists
    // written in sorted order.
    std::sort(v.begin(), v.end());
    return v;
}

// Writes a zip with the raw entry names given, exactly as stored (no cleaning),
// the way another program might have made it.
void WriteRawZip(const fs::path& zip, const std::vector<std::pair<std::string, std::string>>& entries,
                 int year = 2019) {
    zipFile zf = zipOpen64(zip.c_str(), APPEND_STATUS_CREATE);
    // ASSERT macros work only in functions returning void, and a failure leaves just this helper:
    // the calling test goes on.
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo zi{};
        zi.tmz_date.tm_year = static_cast<uInt>(year);
        // Months count from 0, so 4 is May, whereas the year is given in full. Minutes and seconds
        // stay 0 from the initialiser.
        zi.tmz_date.tm_mon = 4;
        zi.tmz_date.tm_mday = 17;
        zi.tmz_date.tm_hour = 12;
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // An entry without data is still opened and closed, which is how a folder entry such as
        // "folder/" gets in.
        if (!data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

// Uses EXPECT because a function with a return value cannot contain ASSERT. The order is that of
// the archive, not sorted.
std::vector<std::string> Entries(CTZip& zip) {
    CStringArray names;
    EXPECT_TRUE(zip.GetEntries(names));
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) v.push_back(names[i].str());
    return v;
}

// The seed fixes the bytes, since the standard defines the output of mt19937; a failure therefore
// repeats with the same data.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// CTMemZip / CTMemUnzip
// ---------------------------------------------------------------------------

TEST(MemZip, RandomMegabyteRoundTrips) {
    const std::string data = RandomBytes(1 << 20, 7);
    CTMemZip packed(data.data(), static_cast<int>(data.size()));
    ASSERT_NE(packed.GetData(), nullptr);
    ASSERT_GT(packed.GetLength(), static_cast<int>(data.size()));  // random data does not shrink
    // This signature marks the data as packed: as the tests below show, CTMemUnzip hands back data
    // without it unchanged.
    EXPECT_EQ(std::memcmp(packed.GetData(), "PK", 2), 0);
    CTMemUnzip unpacked(packed.GetData(), packed.GetLength());
    ASSERT_EQ(unpacked.GetLength(), static_cast<int>(data.size()));
    EXPECT_EQ(std::memcmp(unpacked.GetData(), data.data(), data.size()), 0);
}

TEST(MemZip, CompressibleAndTinyBuffersRoundTrip) {
    // The text "PK" looks like the start of a zip although it is plain data; it has to be wrapped
    // like the rest and unwrapped exactly once.
    for (const std::string& data : {std::string(300000, 'a'), std::string("x"), std::string("PK")}) {
        CTMemZip packed(data.data(), static_cast<int>(data.size()));
        ASSERT_NE(packed.GetData(), nullptr);
        CTMemUnzip unpacked(packed.GetData(), packed.GetLength());
        ASSERT_EQ(unpacked.GetLength(), static_cast<int>(data.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(unpacked.GetData()), data.size()), data);
    }
    // The temporary string is gone after this statement, so only the packed length is used from
    // here on.
    CTMemZip packed(std::string(300000, 'a').data(), 300000);
    // Deflate shrinks a run of one byte about a thousandfold, so some 300 bytes plus the zip
    // headers are expected; 2000 leaves room.
    EXPECT_LT(packed.GetLength(), 2000);
}

TEST(MemUnzip, DataWithoutPKPassesUnchanged) {
    // Near misses of the signature: too short, in lower case, swapped, and zero bytes. The random
    // block gets "Q" as its first byte so that it cannot begin with "PK" by chance.
    for (const std::string& data : {std::string("P"), std::string("pk\x03\x04"), std::string("KP..."),
                                    std::string("\0\0\0", 3), RandomBytes(5000, 3).replace(0, 1, "Q")}) {
        CTMemUnzip u(data.data(), static_cast<int>(data.size()));
        ASSERT_EQ(u.GetLength(), static_cast<int>(data.size()));
        // The unchanged data must still be a copy in the object's own buffer, not the caller's
        // pointer.
        EXPECT_NE(static_cast<const void*>(u.GetData()), static_cast<const void*>(data.data()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.GetData()), data.size()), data);
    }
    CTMemUnzip empty(nullptr, 0);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetLength(), 0);
}

TEST(MemUnzip, EntryCmpIsFoundInAnyCaseAndOnlyIt) {
    TempDir dir;
    // "cmp.txt" shows that the whole name has to match, not its beginning. The last case is an
    // archive with no entries, whose end record also starts with "PK", so it is read as a zip and
    // gives nothing rather than passing through.
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        const char* expected;  // nullptr: empty result
    } cases[] = {
        {{{"CMP", "upper"}}, "upper"},
        {{{"other", "x"}, {"Cmp", "mixed"}}, "mixed"},
        {{{"cmp.txt", "x"}, {"data", "y"}}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        const fs::path zip = dir.path / "m.zip";
        WriteRawZip(zip, c.entries);
        const std::string bytes = ReadBytes(zip);
        CTMemUnzip u(bytes.data(), static_cast<int>(bytes.size()));
        if (c.expected) {
            ASSERT_EQ(u.GetLength(), static_cast<int>(std::strlen(c.expected)));
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(u.GetData()), u.GetLength()), c.expected);
        } else {
            EXPECT_EQ(u.GetData(), nullptr);
            EXPECT_EQ(u.GetLength(), 0);
        }
    }
}

TEST(MemUnzip, DamagedOrOversizedDataGivesAnEmptyResult) {
    // The random half hardly compresses, so the packed data is surely longer than the 2000 bytes
    // at which one is flipped below.
    const std::string data = RandomBytes(4000, 11) + std::string(4000, 'z');
    CTMemZip packed(data.data(), static_cast<int>(data.size()));
    const std::string zip(reinterpret_cast<const char*>(packed.GetData()), packed.GetLength());

    // A flipped byte inside the deflated data: the CRC no longer matches.
    std::string damaged = zip;
    // 30 bytes of fixed local header, 3 of entry name, then 2000 into the data: offset 2033.
    damaged[30 + 3 + 2000] ^= 0x55;
    // Cut short: the central directory is gone.
    const std::string truncated = zip.substr(0, zip.size() / 2);
    // A declared size larger than what inflates (the central directory's copy).
    std::string lying = zip;
    // Searches from the end because the random data before the directory might contain the same
    // four bytes.
    size_t cd = lying.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(cd, std::string::npos);
    // Offset 24 holds the low byte of the uncompressed size. 8000 is 0x1F40, so 0x40 becomes 0x41
    // without a carry and the entry declares 8001 bytes.
    lying[cd + 24] = static_cast<char>(lying[cd + 24] + 1);

    for (const std::string* bad : std::vector<const std::string*>{&damaged, &truncated, &lying}) {
        CTMemUnzip u(bad->data(), static_cast<int>(bad->size()));
        EXPECT_EQ(u.GetData(), nullptr);
        EXPECT_EQ(u.GetLength(), 0);
    }

    const size_t oldLimit = CTMemUnzip::GetMaxUnpackedSize();
    EXPECT_EQ(oldLimit, 256u * 1024 * 1024);
    // Each object is judged by the limit in force when it is constructed: 7999 refuses the 8000
    // bytes, 8000 admits them.
    CTMemUnzip::SetMaxUnpackedSize(data.size() - 1);
    CTMemUnzip over(zip.data(), static_cast<int>(zip.size()));
    CTMemUnzip::SetMaxUnpackedSize(data.size());
    CTMemUnzip at(zip.data(), static_cast<int>(zip.size()));
    // The limit is static and shared by the whole program, so it is put back for the tests that
    // follow.
    CTMemUnzip::SetMaxUnpackedSize(oldLimit);
    EXPECT_EQ(over.GetLength(), 0);
    EXPECT_EQ(at.GetLength(), static_cast<int>(data.size()));
}

// ---------------------------------------------------------------------------
// CTZip
// ---------------------------------------------------------------------------

TEST(ZipNames, CleaningKeepsNamesInsideTheFolder) {
    // A ".." removes the part before it, or nothing at the top: "a/b/../../c/d" loses b, then a,
    // and leaves "c/d". Leading slashes and drive prefixes go too, even behind a "..", as in
    // "../C:/../x". Both kinds of slash separate parts and stay as written. Only a part that is
    // exactly ".." counts, so "..." and "a..b" survive, and a single "." is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"plain.txt", "plain.txt"},
        {"dir/sub/file.txt", "dir/sub/file.txt"},
        {"../../x", "x"},
        {"..\\..\\x", "x"},
        {"/abs/path", "abs/path"},
        {"//server\\share/f", "server\\share/f"},
        {"C:\\windows\\f.ini", "windows\\f.ini"},
        {"c:relative", "relative"},
        {"a/../b", "b"},
        {"a/b/../../c/d", "c/d"},
        {"a/..", ""},
        {"..", ""},
        {"../C:/../x", "x"},
        {"/../etc/passwd", "etc/passwd"},
        {"...", "..."},
        {"a..b/..c", "a..b/..c"},
        {"./x", "./x"},
    };
    for (const auto& [raw, clean] : cases) EXPECT_STREQ(CTZip::CleanEntryName(raw), clean) << raw;
}

TEST(Zip, CraftedEntriesExtractOnlyInsideTheTarget) {
    TempDir dir;
    const fs::path zip = dir.path / "evil.zip";
    WriteRawZip(zip, {{"../../x", "1"},
                      {"/abs", "2"},
                      {"C:\\win\\drive.txt", "3"},
                      {"ok/../../up.txt", "4"},
                      {"..\\back.txt", "5"},
                      {"a/..", "6"},
                      {"sub/deep/fine.txt", "7"}});
    // Two levels deep on purpose: "../../x" taken literally from here would land in the temporary
    // folder itself, where a check below looks for it.
    const fs::path target = dir.path / "out" / "target";

    CTZip z(zip.c_str(), FALSE);
    ASSERT_TRUE(z.IsOpen());
    EXPECT_EQ(Entries(z), (std::vector<std::string>{"x", "abs", "win\\drive.txt", "up.txt", "back.txt", "",
                                                    "sub/deep/fine.txt"}));
    // An empty name selects all entries. "a/.." cleans to an empty name, and it is passed over
    // without making the call fail.
    EXPECT_TRUE(z.Extract(target.c_str(), "", TRUE));
    // Lists from the parent of the target, so a file that climbed one level would show up. Seven
    // entries give six files, and the backslash in "win\drive.txt" has become a folder.
    EXPECT_EQ(FilesBelow(dir.path / "out"),
              (std::vector<std::string>{"target/abs", "target/back.txt", "target/sub/deep/fine.txt",
                                        "target/up.txt", "target/win/drive.txt", "target/x"}));
    EXPECT_EQ(ReadBytes(target / "x"), "1");
    EXPECT_EQ(ReadBytes(target / "win" / "drive.txt"), "3");
    EXPECT_FALSE(fs::exists(dir.path / "x"));
    EXPECT_FALSE(fs::exists("/abs"));

    // A folder inside the target that links elsewhere is not followed.
    const fs::path linked = dir.path / "linked";
    const fs::path elsewhere = dir.path / "elsewhere";
    fs::create_directories(linked);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, linked / "sub");
    EXPECT_FALSE(z.Extract(linked.c_str(), "sub/deep/fine.txt", TRUE));
    EXPECT_NE(z.GetLastError(), 0);
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A link where an entry goes is replaced by the entry, not written through.
    const fs::path outside = dir.path / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, linked / "abs");
    EXPECT_TRUE(z.Extract(linked.c_str(), "abs", TRUE));
    EXPECT_FALSE(fs::is_symlink(linked / "abs"));
    EXPECT_EQ(ReadBytes(linked / "abs"), "2");
    EXPECT_EQ(ReadBytes(outside), "keep");
}

TEST(Zip, ExtractWithoutPathsAndByName) {
    TempDir dir;
    const fs::path zip = dir.path / "t.zip";
    WriteRawZip(zip, {{"level1/level2/Deep.TXT", "deep"}, {"folder/", ""}, {"top.txt", "top"}}, 2021);
    CTZip z(zip.c_str(), FALSE);
    ASSERT_TRUE(z.IsOpen());

    const fs::path flat = dir.path / "flat";
    // FALSE drops the folders from the names, so "level1/level2/Deep.TXT" lands directly in the
    // target and "folder/" yields no file.
    EXPECT_TRUE(z.Extract(flat.c_str(), "", FALSE));
    EXPECT_EQ(FilesBelow(flat), (std::vector<std::string>{"Deep.TXT", "top.txt"}));
    EXPECT_EQ(ReadBytes(flat / "Deep.TXT"), "deep");
    // File times come from the entry (local time 2021-05-17 12:00).
    struct tm t {};
    // tm_year counts from 1900, so 121 is 2021. The -1 lets mktime find out whether summer time
    // applies, as the entry's time carries no zone.
    t.tm_year = 121, t.tm_mon = 4, t.tm_mday = 17, t.tm_hour = 12, t.tm_isdst = -1;
    struct stat st;
    ASSERT_EQ(stat((flat / "Deep.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, mktime(&t));

    const fs::path one = dir.path / "one";
    // The name is matched in any case, but the file is created with the spelling stored in the
    // archive.
    EXPECT_TRUE(z.Extract(one.c_str(), "LEVEL1/level2/deep.txt", TRUE));
    EXPECT_EQ(FilesBelow(one), (std::vector<std::string>{"level1/level2/Deep.TXT"}));
    EXPECT_TRUE(z.Extract(one.c_str(), "folder/", TRUE));
    EXPECT_TRUE(fs::is_directory(one / "folder"));

    EXPECT_FALSE(z.Extract(one.c_str(), "missing.txt", TRUE));
    // The search ran through the whole list without a match, and minizip's code for that is passed
    // on. The next successful call sets the error back to 0.
    EXPECT_EQ(z.GetLastError(), UNZ_END_OF_LIST_OF_FILE);
    EXPECT_TRUE(z.Extract(one.c_str(), "top.txt", TRUE));
    EXPECT_EQ(z.GetLastError(), 0);
}

TEST(Zip, CreateAddListExtract) {
    TempDir dir;
    const fs::path src = dir.path / "src";
    fs::create_directories(src / "sub");
    WriteBytes(src / "a.txt", "alpha");
    WriteBytes(src / "sub" / "b.bin", RandomBytes(100000, 5));
    const fs::path zip = dir.path / "new.qzj";
    {
        CTZip z(zip.c_str(), TRUE);
        ASSERT_TRUE(z.IsOpen());
        EXPECT_TRUE(z.Add((src / "a.txt").c_str(), FALSE, ""));
        EXPECT_TRUE(z.Add((src / "sub" / "b.bin").c_str(), TRUE, src.c_str()));
        // Adding a folder stores only an entry for itself, "sub/"; the listing below shows that
        // b.bin is not added a second time.
        EXPECT_TRUE(z.Add((src / "sub").c_str(), TRUE, src.c_str()));
        // Base folder sharing only part of the path: cut after the common part plus one character.
        EXPECT_TRUE(z.Add((src / "a.txt").c_str(), TRUE, (dir.path / "sXc").c_str()));
        // A failed Add does not spoil the archive: the four entries added before it are all listed
        // later.
        EXPECT_FALSE(z.Add((src / "missing").c_str(), FALSE, ""));
        EXPECT_NE(z.GetLastError(), 0);
        CStringArray names;
        EXPECT_FALSE(z.GetEntries(names));  // a written archive cannot be listed
        EXPECT_FALSE(fs::exists(zip));      // nothing in place until the archive is complete
        // Closed by hand here, so the destructor at the end of the block meets an archive that is
        // already finished.
        z.Close();

    }
    ASSERT_TRUE(fs::exists(zip));
    EXPECT_EQ(FilesBelow(dir.path).size(), 3u);  // a.txt, sub/b.bin, new.qzj: no temporary file

    CTZip z(zip.c_str(), FALSE);
    ASSERT_TRUE(z.IsOpen());
    EXPECT_EQ(Entries(z), (std::vector<std::string>{"a.txt", "sub/b.bin", "sub/", "c/a.txt"}));
    const fs::path out = dir.path / "out";
    EXPECT_TRUE(z.Extract(out.c_str(), "", TRUE));
    EXPECT_EQ(ReadBytes(out / "sub" / "b.bin"), ReadBytes(src / "sub" / "b.bin"));
    EXPECT_EQ(ReadBytes(out / "c" / "a.txt"), "alpha");
}

TEST(Zip, PasswordProtectsEveryEntry) {
    TempDir dir;
    WriteBytes(dir.path / "secret.txt", "the secret text, long enough to be deflated deflated deflated");
    const fs::path zip = dir.path / "p.zip";
    {
        CTZip z(zip.c_str(), TRUE, "pw");
        ASSERT_TRUE(z.Add((dir.path / "secret.txt").c_str(), FALSE, ""));
    }
    EXPECT_EQ(ReadBytes(zip).find("the secret"), std::string::npos);
    {
        CTZip right(zip.c_str(), FALSE, "pw");
        EXPECT_TRUE(right.Extract((dir.path / "right").c_str(), "", TRUE));
        EXPECT_EQ(ReadBytes(dir.path / "right" / "secret.txt"), ReadBytes(dir.path / "secret.txt"));
    }
    CTZip wrong(zip.c_str(), FALSE, "wrong");
    EXPECT_FALSE(wrong.Extract((dir.path / "wrong").c_str(), "", TRUE));
    // is_empty throws for a missing folder, so existence is tested first; both outcomes mean that
    // no output was left.
    EXPECT_TRUE(!fs::exists(dir.path / "wrong") || fs::is_empty(dir.path / "wrong"));
}

TEST(Zip, FailuresAreReportedAndChangeNothing) {
    TempDir dir;
    CStringArray names;
    // One name already in the array: the count stays 1 only if a failing GetEntries neither clears
    // nor adds. The empty archive further down shows that a successful one does not clear either.
    names.Add("kept");

    CTZip missing((dir.path / "none.zip").c_str(), FALSE);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_NE(missing.GetLastError(), 0);
    EXPECT_FALSE(missing.GetEntries(names));
    EXPECT_FALSE(missing.Extract(dir.path.c_str(), "", TRUE));
    EXPECT_FALSE(missing.Add((dir.path).c_str(), FALSE, ""));
    EXPECT_EQ(names.GetSize(), 1);

    WriteBytes(dir.path / "plain.txt", "not a zip at all");
    CTZip notZip((dir.path / "plain.txt").c_str(), FALSE);
    EXPECT_FALSE(notZip.IsOpen());
    EXPECT_FALSE(notZip.GetEntries(names));
    EXPECT_EQ(names.GetSize(), 1);

    CTZip noFolder((dir.path / "no" / "such" / "dir.zip").c_str(), TRUE);
    EXPECT_FALSE(noFolder.IsOpen());

    // An empty archive lists nothing, successfully.
    { CTZip empty((dir.path / "empty.zip").c_str(), TRUE); }
    CTZip empty((dir.path / "empty.zip").c_str(), FALSE);
    ASSERT_TRUE(empty.IsOpen());
    EXPECT_TRUE(empty.GetEntries(names));
    EXPECT_EQ(names.GetSize(), 1);

    // A truncated entry is not put in place; the other entries still are.
    const fs::path zip = dir.path / "cut.zip";
    WriteRawZip(zip, {{"good.txt", "fine"}, {"big.bin", RandomBytes(50000, 9)}});
    std::string bytes = ReadBytes(zip);
    // The first match is the name in the local header, because the central directory with its copy
    // comes after all the data.
    size_t local = bytes.find("big.bin");
    bytes[local + 7 + 1000] ^= 0x5A;  // inside big.bin's data
    WriteBytes(zip, bytes);
    CTZip cut(zip.c_str(), FALSE);
    const fs::path out = dir.path / "cutout";
    EXPECT_FALSE(cut.Extract(out.c_str(), "", TRUE));
    EXPECT_NE(cut.GetLastError(), 0);
    // Also shows that no partial or temporary file of the failed entry remains in the folder.
    EXPECT_EQ(FilesBelow(out), std::vector<std::string>{"good.txt"});
}

TEST(Zip, EntriesAreCappedAtTheLimitAndAtTheSizeTheyDeclare) {
    TempDir dir;
    const std::string data(200000, 'q');
    const fs::path zip = dir.path / "cap.zip";
    {
        CTZip w(zip.c_str(), TRUE);
        WriteBytes(dir.path / "big.txt", data);
        ASSERT_TRUE(w.Add((dir.path / "big.txt").c_str(), FALSE, ""));
    }
    const std::string good = ReadBytes(zip);
    // The uncompressed size in the local header and in the central directory.
    std::string lying = good;
    const size_t cd = lying.rfind(std::string("PK\x01\x02", 4));
    ASSERT_NE(cd, std::string::npos);
    // The only entry starts the file, so its local header is at 0 and the size field at 22; in the
    // central header the same field is at 24. Both are changed so that the two copies agree on
    // 1000.
    for (size_t at : {size_t{22}, cd + 24}) {
        uint32_t size = 1000;
        std::memcpy(&lying[at], &size, 4);
    }
    WriteBytes(dir.path / "lying.zip", lying);

    // A limit of 0 means none. The last case has no limit either, so only the declared 1000 bytes
    // can stop the 200000 that inflate.
    struct Case {
        const char* what;
        fs::path zip;
        size_t limit;
        bool extracted;
    } cases[] = {
        {"no limit", zip, 0, true},
        {"at the limit", zip, data.size(), true},
        {"a byte over the limit", zip, data.size() - 1, false},
        {"inflating past its declared size", dir.path / "lying.zip", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir.path / "out";
        // Starts without the folder, so that files from the case before cannot pass for this one's
        // result.
        fs::remove_all(out);
        CTZip r(c.zip.c_str(), FALSE);
        ASSERT_TRUE(r.IsOpen());
        r.SetMaxEntrySize(c.limit);
        EXPECT_EQ(r.Extract(out.c_str(), "", TRUE), c.extracted ? TRUE : FALSE);
        if (c.extracted) {
            EXPECT_EQ(ReadBytes(out / "big.txt"), data);
        } else {
            EXPECT_NE(r.GetLastError(), 0);
            // FilesBelow throws for a missing folder, so this expects the target to exist even
            // though its entry was refused.
            EXPECT_TRUE(FilesBelow(out).empty());
        }
    }
}
