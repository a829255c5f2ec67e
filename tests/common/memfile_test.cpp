#include "common/tmemfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "afx.h"

TEST(MemFile, NewFileReadsNothing) {
    CTMemFile f;
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.GetRecordSize(), 0);
}

TEST(MemFile, RecordsByNumber) {
    CTMemFile f;
    f.SetRecordSize(12);
    const char rec[12] = {'s', 'e', 'g', 'm', 'e', 'n', 't', '-', '0', '0', '3', '!'};
    EXPECT_TRUE(f.WriteRecord(rec, 3));
    EXPECT_EQ(f.GetLength(), 48u);
    char back[12] = {};
    EXPECT_TRUE(f.ReadRecord(back, 3));
    EXPECT_EQ(std::memcmp(back, rec, 12), 0);
    // The gap before it reads as zero; there is no whole record behind the end.
    EXPECT_TRUE(f.ReadRecord(back, 1));
    EXPECT_EQ(std::vector<char>(back, back + 12), std::vector<char>(12, 0));
    EXPECT_FALSE(f.ReadRecord(back, 4));
    EXPECT_FALSE(f.ReadRecord(back, -1));
    EXPECT_FALSE(f.WriteRecord(rec, -1));
    f.SetLength(40);  // the last record is cut short
    EXPECT_FALSE(f.ReadRecord(back, 3));
}

TEST(MemFile, GrowsInPlaceAndStopsAtItsReservedRange) {
    CTMemFile f;
    std::vector<BYTE> chunk(1 << 20);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<BYTE>(i * 7);
    f.Write(chunk.data(), 100);
    const BYTE* start = f.GetBuffer();
    ASSERT_NE(start, nullptr);
    // Fill up to exactly the reserved size, 1 MiB at a time: the buffer never moves.
    SIZE_T total = 100;
    while (total < CTMemFile::kReservedBytes) {
        UINT n = static_cast<UINT>(std::min<SIZE_T>(chunk.size(), CTMemFile::kReservedBytes - total));
        f.Write(chunk.data(), n);
        total += n;
        ASSERT_EQ(f.GetBuffer(), start);
    }
    EXPECT_EQ(f.GetLength(), CTMemFile::kReservedBytes);

    // One byte more does not fit.
    BYTE one = 0xAB;
    bool thrown = false;
    try {
        f.Write(&one, 1);
    } catch (CMemoryException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(f.GetLength(), CTMemFile::kReservedBytes);
    EXPECT_EQ(f.GetBuffer(), start);

    // What was written stays readable, at both ends.
    BYTE head[100], tail[16];
    f.SeekToBegin();
    ASSERT_EQ(f.Read(head, sizeof head), sizeof head);
    EXPECT_EQ(std::memcmp(head, chunk.data(), sizeof head), 0);
    f.Seek(-16, CFile::end);
    ASSERT_EQ(f.Read(tail, sizeof tail), sizeof tail);
    const SIZE_T lastChunkLen = (CTMemFile::kReservedBytes - 100) % chunk.size();
    EXPECT_EQ(std::memcmp(tail, chunk.data() + lastChunkLen - 16, sizeof tail), 0);

    // A record write past the range reports failure instead of throwing.
    f.SetRecordSize(12);
    EXPECT_FALSE(f.WriteRecord(head, static_cast<int>(CTMemFile::kReservedBytes / 12)));
    EXPECT_TRUE(f.WriteRecord(head, 0));

    // Closing releases the range; the file can be used again.
    f.Close();
    EXPECT_EQ(f.GetLength(), 0u);
    f.Write(chunk.data(), 10);
    EXPECT_EQ(f.GetLength(), 10u);
}

TEST(MemFile, FilePathIsOnlyANameAndNullIsRejected) {
    CTMemFile f;
    f.SetFilePath("trace.tmp");
    EXPECT_STREQ(f.GetFilePath(), "trace.tmp");
    bool thrown = false;
    try {
        f.SetFilePath(nullptr);
    } catch (CInvalidArgException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {
// Runs in a child process: with far less address space than the range, the first
// write throws the memory exception and leaves the file empty.
[[noreturn]] void WriteWithoutAddressSpace() {
    struct rlimit lim;
    getrlimit(RLIMIT_AS, &lim);
    struct rlimit low = {64u << 20, lim.rlim_max};
    setrlimit(RLIMIT_AS, &low);
    CTMemFile f;
    char c = 'x';
    try {
        f.Write(&c, 1);
    } catch (CMemoryException* e) {
        e->Delete();
        std::_Exit(f.GetLength() == 0 ? 3 : 4);
    }
    std::_Exit(5);
}
}  // namespace

TEST(MemFileDeathTest, NoAddressSpaceThrowsOnFirstWrite) {
    EXPECT_EXIT(WriteWithoutAddressSpace(), ::testing::ExitedWithCode(3), "");
}
#endif
