/*
 * Exercises the framework's exceptions and the file classes CFile, CStdioFile and CMemFile, which
 * report failures through them. Disk tests work in a temporary directory of their own and check
 * results either through the file object or by reading the raw bytes back. Expected failures run
 * inside lambdas given to ThrownCause or ThrownClass, which release the exception and return its
 * cause or class. Most steps within a test build on the position, length and contents left by the
 * step before.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "afx.h"
#include "tests/platform/mfc/mfc_test_util.h"

namespace {
// Owns a fresh directory and removes it with its contents at the end of the scope. Declare it
// before the file objects that use it: locals are destroyed in reverse order, so the files are
// closed before the directory goes.
class TempDir {
public:
    TempDir() {
        // A writable array is needed, since mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/mfc_test_XXXXXX";
        path_ = mkdtemp(templ);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads the bytes with the standard library rather than the classes under test, so line ends show
// up exactly as stored. A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(Exceptions, ThrownByPointerAndCaughtByBaseOrOwnClass) {
    try {
        AfxThrowArchiveException(CArchiveException::badSchema, "doc.qzj");
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::badSchema);
        EXPECT_EQ(e->m_strFileName, "doc.qzj");
        EXPECT_NE(e->GetErrorMessage().Find("doc.qzj"), -1);
        char small[8];
        // The message is cut to fit: eight bytes hold seven characters and the terminator.
        EXPECT_TRUE(e->GetErrorMessage(small, sizeof small));
        EXPECT_EQ(std::string(small).size(), 7u);
        // The exception arrives as a pointer, so the handler that ends its journey has to release
        // it with Delete.
        e->Delete();
    }
    try {
        AfxThrowFileException(CFileException::diskFull, 28, "x");
    } catch (CException* e) {
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
        EXPECT_FALSE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
        e->Delete();
    }
    // The memory exception is one static object; Delete leaves it alone.
    for (int i = 0; i < 2; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CMemoryException* e) {
            EXPECT_FALSE(e->m_bAutoDelete);
            e->Delete();
        }
    }
    // Static because the handler is a plain function pointer: its lambda may not capture, yet it
    // can still name a static local.
    static CString reported;
    AFX_REPORT_ERROR_HANDLER old = AfxSetReportErrorHandler([](LPCTSTR msg, UINT) { reported = msg; return 2; });
    CInvalidArgException ia;
    // ReportError hands back whatever the handler returns, here 2.
    EXPECT_EQ(ia.ReportError(), 2);
    EXPECT_EQ(reported, "Invalid argument.");
    // The handler is shared by the process, so the old one goes back in before other tests run.
    AfxSetReportErrorHandler(old);
    EXPECT_EQ(CFileException::ErrnoToException(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::ErrnoToException(EACCES), CFileException::accessDenied);
}

TEST(CFile, OpenModesReadWriteSeekAndLength) {
    TempDir dir;
    std::string p = dir / "a.bin";
    CFileException err;
    CFile f;
    // Open reports failure by returning false and filling err, while the constructor below throws
    // for the same missing file.
    EXPECT_FALSE(f.Open(p.c_str(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(err.m_lOsError, ENOENT);
    EXPECT_EQ(ThrownCause<CFileException>([&] { CFile g(p.c_str(), CFile::modeRead); }), CFileException::fileNotFound);

    ASSERT_TRUE(f.Open(p.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    // Seek returns the new absolute position: length 11 minus 5 is 6, which leaves the five bytes
    // of "world" to read.
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 16), 5u);  // short read at the end
    EXPECT_EQ(std::string(buf), "world");
    f.SeekToBegin();
    EXPECT_EQ(f.Read(buf, 5), 5u);
    f.SetLength(3);
    EXPECT_EQ(f.SeekToEnd(), 3u);
    // The position is 3 after SeekToEnd, so moving back 10 would land at -7, before the start of
    // the file.
    EXPECT_EQ(ThrownCause<CFileException>([&] { f.Seek(-10, CFile::current); }), CFileException::badSeek);
    EXPECT_EQ(f.GetFileName(), "a.bin");
    EXPECT_EQ(f.GetFileTitle(), "a");
    EXPECT_EQ(f.GetFilePath(), CString(p));
    f.Close();
    EXPECT_FALSE(f.IsOpen());

    // modeNoTruncate keeps the contents; modeCreate alone empties the file.
    CFile keep(p.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
    EXPECT_EQ(keep.GetLength(), 3u);
    keep.Close();
    CFile trunc(p.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(trunc.GetLength(), 0u);
    // Writing to a read-only file fails with a file exception.
    trunc.Close();
    CFile ro(p.c_str(), CFile::modeRead);
    EXPECT_NE(ThrownCause<CFileException>([&] { ro.Write("x", 1); }), -1);
    CFile d;
    // An empty name leaves the path ending in a slash, so this tries to open the directory itself.
    EXPECT_FALSE(d.Open((dir / "").c_str(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::accessDenied);
}

TEST(CFile, StaticRemoveRenameAndStatus) {
    TempDir dir;
    std::string a = dir / "a.txt", b = dir / "b.txt";
    { CFile f(a.c_str(), CFile::modeCreate | CFile::modeWrite); f.Write("12345", 5); }
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(a.c_str(), st));
    EXPECT_EQ(st.m_size, 5u);
    EXPECT_EQ(std::string(st.m_szFullName), a);
    EXPECT_FALSE(st.m_attribute & CFile::directory);
    // A missing file makes GetStatus return false; it does not throw, unlike Remove further down.
    EXPECT_FALSE(CFile::GetStatus(b.c_str(), st));
    CFile::Rename(a.c_str(), b.c_str());
    EXPECT_FALSE(std::filesystem::exists(a));
    { CFile f(a.c_str(), CFile::modeCreate | CFile::modeWrite); }
    // An existing target is not replaced.
    EXPECT_EQ(ThrownCause<CFileException>([&] { CFile::Rename(a.c_str(), b.c_str()); }), CFileException::accessDenied);
    // The refused rename must leave the target's contents alone; the new a.txt is empty, so a
    // replacement would show here.
    EXPECT_EQ(Slurp(b), "12345");
    CFile::Remove(a.c_str());
    EXPECT_EQ(ThrownCause<CFileException>([&] { CFile::Remove(a.c_str()); }), CFileException::fileNotFound);
}

TEST(CStdioFile, TextModeLineEnds) {
    TempDir dir;
    std::string p = dir / "t.txt";
    {
        CStdioFile f(p.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        f.WriteString("one\ntwo\n");
        f.WriteString("three");
    }
    EXPECT_EQ(Slurp(p), "one\r\ntwo\r\nthree");
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before CStdioFile opens it.
        std::ofstream(p, std::ios::binary) << "a\r\nb\nc\rd\n\n\xE4\xF6\nlast";
        CStdioFile f(p.c_str(), CFile::modeRead);
        CString line;
        std::vector<CString> lines;
        while (f.ReadString(line)) lines.push_back(line);
        // LF and CR LF end lines; a lone CR stays; a line that is not UTF-8 is windows-1252.
        EXPECT_EQ(lines, (std::vector<CString>{"a", "b", "c\rd", "", "\xC3\xA4\xC3\xB6", "last"}));
        // The failed read at the end of the file leaves the line empty rather than holding "last".
        EXPECT_EQ(line, "");
        f.SeekToBegin();
        char buf[8];
        ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
        // The buffer form keeps the line end, as a single LF, whereas the CString form drops it.
        // The position still counts stored bytes: a, CR and LF make 3.
        EXPECT_EQ(std::string(buf), "a\n");
        EXPECT_EQ(f.GetPosition(), 3u);
        // A size of 2 leaves room for one character and the terminator, so only "b" is read from
        // the second line.
        ASSERT_NE(f.ReadString(buf, 2), nullptr);
        EXPECT_EQ(std::string(buf), "b");
    }
    {
        CStdioFile f(p.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        f.WriteString("x\ny");
    }
    EXPECT_EQ(Slurp(p), "x\ny");
}

TEST(CMemFile, GrowsAttachesAndDetaches) {
    CMemFile m(16);
    m.Write("abc", 3);
    m.Seek(10, CFile::begin);
    m.Write("z", 1);  // the gap reads as zero
    EXPECT_EQ(m.GetLength(), 11u);
    m.SeekToBegin();
    char buf[11];
    EXPECT_EQ(m.Read(buf, sizeof buf), 11u);
    // The explicit length 11 is needed because the expected text contains zeros: three letters,
    // seven gap bytes at offsets 3 to 9, then z.
    EXPECT_EQ(std::string(buf, 11), std::string("abc\0\0\0\0\0\0\0z", 11));
    EXPECT_EQ(m.Read(buf, 1), 0u);
    EXPECT_EQ(ThrownCause<CFileException>([&] { m.Seek(-1, CFile::begin); }), CFileException::badSeek);
    std::string big(1000, 'q');
    // Writing starts at position 11, where the last read stopped, so the length becomes 11 + 1000
    // = 1011.
    m.Write(big.data(), UINT(big.size()));
    EXPECT_EQ(m.GetLength(), 1011u);
    m.SetLength(5);
    // Shortening the file pulls a position beyond the new end back to it, here from 1011 to 5.
    EXPECT_EQ(m.GetPosition(), 5u);
    // Detach passes the memory to the caller, who must release it with free, and leaves the file
    // empty.
    BYTE* p = m.Detach();
    EXPECT_EQ(p[1], 'b');
    std::free(p);
    EXPECT_EQ(m.GetLength(), 0u);

    // An attached buffer with grow size 0 is the file and cannot grow.
    BYTE fixed[4] = {1, 2, 3, 4};
    CMemFile a(fixed, 4);
    EXPECT_EQ(a.GetLength(), 4u);
    a.Seek(0, CFile::end);
    EXPECT_EQ(ThrownClass([&] { a.Write("x", 1); }), RUNTIME_CLASS(CMemoryException));
    // With a grow size the caller's buffer is left as it is and the file moves
    // to its own memory when it grows.
    CMemFile g(fixed, 4, 8);
    // With a grow size the buffer counts as spare room, not contents, so the length starts at 0
    // instead of 4.
    EXPECT_EQ(g.GetLength(), 0u);
    g.Write("WXYZ!", 5);
    EXPECT_EQ(fixed[0], 1);
    EXPECT_EQ(g.GetLength(), 5u);
    EXPECT_EQ(g.GetBuffer()[4], '!');
}
