// The raw sample database: its file, its counting of changes, merging,
// the duplicate pass and the net it trains; its editor.
#include "app/ocr/rawocrdata.h"
#include "app/ocr/showrbase.h"
#include "tests/app/ocr/ocrtest.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

#include "common/ttimer.h"
#include "glyphkit/net/net.h"
#include "winapi.h"

namespace {

// A sample image: every byte v (1 = paper).
std::vector<unsigned char> Image(unsigned char v) { return std::vector<unsigned char>(400, v); }

// A sample image with a filled block of ink, distinct for each k.
std::vector<unsigned char> Block(int k) {
    // The image is 50 rows of 8 bytes, one bit a pixel with the leftmost pixel in the top bit, so
    // a cleared bit is ink. Of the 64 bits in a row the last 14 are padding.
    std::vector<unsigned char> img(400, 0xFF);
    // The four edges depend on k modulo 7, 11, 5 and 13, so small k give different blocks inside
    // the 50 x 50 field. For k = 1 the ink covers rows 6 to 30 and columns 4 to 20; pixel 4 of a
    // row is mask 0x08 in the row's first byte.
    for (int y = 5 + k % 7; y < 30 + k % 11; ++y)
        for (int x = 3 + k % 5; x < 20 + k % 13; ++x) img[y * 8 + x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
    return img;
}

// The bytes of a database file: counts per code, then the records.
std::string FileOf(const std::vector<std::pair<int, std::pair<double, unsigned char>>>& samples) {
    std::string out;
    // Codes run from 0 to 254, and a code without samples still writes its two-byte count. An
    // empty database is therefore 510 bytes, and a sample adds 408: 8 for the shape and 400 for
    // the image.
    for (int c = 0; c < 255; ++c) {
        std::string records;
        uint16_t n = 0;
        for (const auto& s : samples) {
            if (s.first != c) continue;
            ++n;
            records.append(reinterpret_cast<const char*>(&s.second.first), 8);
            records.append(400, static_cast<char>(s.second.second));
        }
        // The count stands before its records, which is why they are gathered in a string of their
        // own first.
        out.append(reinterpret_cast<const char*>(&n), 2);
        out += records;
    }
    return out;
}

using RawOcrData = OcrTest;

TEST_F(RawOcrData, SamplesOfOneCodeSaveAndLoadIdenticalAndInOrder) {
    CRawOCRData db;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(db.AddSample(65, 1.0 + i * 0.25, Block(i).data()));
    const std::string path = File("a.rdb");
    ASSERT_TRUE(db.Save(path.c_str()));
    // Save clears the count of changes and takes the path as the database's name; later saves rely
    // on both.
    EXPECT_EQ(db.GetChanges(), 0);
    EXPECT_EQ(db.GetName(), CString(path.c_str()));
    // For five samples this is 510 + 2040 = 2550 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 510u + 408u * 5);
    CRawOCRData back(path.c_str());
    ASSERT_EQ(back.GetSampleCount(65), 5);
    EXPECT_EQ(back.GetTotalCount(), 5);
    EXPECT_EQ(back.GetCodeCount(), 1);
    for (int i = 0; i < 5; ++i) {
        double shape = 0;
        unsigned char img[400];
        ASSERT_TRUE(back.GetSample(65, i, &shape, img));
        EXPECT_EQ(shape, 1.0 + i * 0.25);
        EXPECT_EQ(std::memcmp(img, Block(i).data(), 400), 0) << "sample " << i;
    }
    // Index 5 is one past the last sample, and code 66 has none. Both calls must fail, so no
    // buffers are handed over.
    EXPECT_FALSE(back.GetSample(65, 5, nullptr, nullptr));
    EXPECT_FALSE(back.GetSample(66, 0, nullptr, nullptr));
    EXPECT_EQ(fileDialogs, 0);
}

TEST_F(RawOcrData, FilesThatDoNotReadRaiseTheArchiveErrorAndLeaveTheDatabaseAsItWas) {
    const std::string good = FileOf({{65, {1.5, 0xF0}}});
    std::string nanShape = FileOf({{7, {std::numeric_limits<double>::quiet_NaN(), 0xFF}}});
    std::string infShape = FileOf({{7, {-std::numeric_limits<double>::infinity(), 0xFF}}});
    // Code 0's count becomes 0xFFFF with FF FF FF 7F behind it. Taken as a plain count that is
    // 65535 records; taken in CArchive's long form it is 2147483647. Either way it asks for far
    // more than the 922 bytes present.
    std::string hugeCount = good;
    hugeCount[0] = '\xFF';
    hugeCount[1] = '\xFF';
    hugeCount.insert(2, std::string("\xFF\xFF\xFF\x7F", 4));
    const struct {
        const char* name;
        std::string bytes;
        int cause;
    } cases[] = {
        {"empty file", "", CArchiveException::endOfFile},
        {"cut inside a record", good.substr(0, good.size() - 20), CArchiveException::endOfFile},
        {"cut inside the counts", good.substr(0, 301), CArchiveException::endOfFile},
        {"count beyond the bytes left", hugeCount, CArchiveException::endOfFile},
        {"shape not a number", nanShape, CArchiveException::genericException},
        {"infinite shape", infShape, CArchiveException::genericException},
        {"a byte after code 254", good + std::string(1, '\0'), CArchiveException::genericException},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The memory file works on the case's own bytes without copying them, so the string has to
        // outlive the archive. The cast does no harm because the archive only loads.
        CMemFile mem(reinterpret_cast<BYTE*>(const_cast<char*>(c.bytes.data())), static_cast<UINT>(c.bytes.size()));
        CArchive ar(&mem, CArchive::load);
        CRawOCRData db;
        // The sample put in beforehand shows that a failed load neither empties the database nor
        // leaves half of the file in it.
        db.AddSample(3, 2.0, Image(0x0F).data());
        // No archive cause has the value -1, so a load that raises nothing fails the comparison
        // below.
        int cause = -1;
        try {
            db.Serialize(ar);
        } catch (CArchiveException* e) {
            cause = e->m_cause;
            // MFC throws its exceptions by pointer, and whoever catches one has to free it with
            // Delete.
            e->Delete();
        }
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(db.GetTotalCount(), 1);
        EXPECT_EQ(db.GetSampleCount(3), 1);
        // Bringing the count of changes back to zero keeps the destructor from asking whether to
        // save. Other tests here end the same way.
        db.AddChanges(-db.GetChanges());
    }
    // A missing file, a folder and a FIFO (which would wait for a writer)
    // raise the file error.
    const std::string fifo = File("pipe.rdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {File("none.rdb"), env.Files().string(), fifo}) {
        SCOPED_TRACE(path);
        bool fileError = false;
        try {
            // The constructor itself throws, so no object comes into being and no destructor asks
            // anything.
            CRawOCRData missing(path.c_str());
        } catch (CFileException* e) {
            fileError = true;
            e->Delete();
        }
        EXPECT_TRUE(fileError);
    }
}

TEST_F(RawOcrData, ElevenAdditionsToAnUnnamedDatabaseAskForAFileOnceAtTheEleventh) {
    CRawOCRData db;
    // The save dialog takes its path from this list; with the list empty it counts as cancelled.
    fileAnswers = {File("auto.rdb")};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(db.AddSample(66, 1.0, Block(i).data()));
        EXPECT_EQ(fileDialogs, 0) << "after addition " << i + 1;
    }
    // Ten changes are still tolerated; the save comes when an addition takes the count above ten.
    EXPECT_EQ(db.GetChanges(), 10);
    ASSERT_TRUE(db.AddSample(66, 1.0, Block(10).data()));
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(lastFilter, "*.rdb");
    EXPECT_EQ(db.GetChanges(), 0);
    EXPECT_EQ(db.GetName(), CString(File("auto.rdb").c_str()));
    // The eleventh sample is in the file too, so the save runs after the sample has been stored:
    // 510 + 4488 = 4998 bytes.
    EXPECT_EQ(std::filesystem::file_size(File("auto.rdb")), 510u + 408u * 11);
    // An equal sample is refused and counts nothing.
    EXPECT_FALSE(db.AddSample(66, 1.0, Block(3).data()));
    EXPECT_EQ(db.GetChanges(), 0);
    // A sample differing only in its shape is another sample.
    EXPECT_TRUE(db.AddSample(66, 1.01, Block(3).data()));
    // So does one differing only in the padding of its last row.
    std::vector<unsigned char> padded = Block(3);
    // Byte 399 holds columns 56 to 63 of the last row, outside the 50 visible ones. Equality is
    // thus decided on all 400 bytes, not on the visible pixels.
    padded[399] ^= 0x01;
    EXPECT_TRUE(db.AddSample(66, 1.0, padded.data()));
    EXPECT_EQ(db.GetChanges(), 2);
}

TEST_F(RawOcrData, CancelInTheSaveDialogKeepsTheChangesToAskAgain) {
    CRawOCRData db;
    for (int i = 0; i < 11; ++i) db.AddSample(66, 1.0, Block(i).data());
    EXPECT_EQ(fileDialogs, 1);  // cancelled
    EXPECT_EQ(db.GetChanges(), 11);
    EXPECT_TRUE(db.GetName().IsEmpty());
    // The count stayed at 11, so the twelfth addition is above the limit at once and asks again,
    // without waiting for another ten.
    db.AddSample(66, 1.0, Block(11).data());
    EXPECT_EQ(fileDialogs, 2);
    // The destructor asks "Save the database"; Cancel saves nothing.
    answers = {IDCANCEL};
    boxes.clear();
}

TEST_F(RawOcrData, DestroyingWithChangesOffersToSave) {
    const std::string path = File("offer.rdb");
    {
        // The inner scope makes the destructor run before the checks, and the answer has to be in
        // place before the scope ends.
        CRawOCRData db;
        db.SetName(path.c_str());
        db.AddSample(1, 1.0, Block(1).data());
        answers = {IDOK};
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Save the database");
    EXPECT_EQ(std::filesystem::file_size(path), 510u + 408u);
    boxes.clear();
    {
        // Loading a file counts as no change, so this destructor has nothing to ask.
        CRawOCRData unchanged(path.c_str());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RawOcrData, AfterAMergeTheNextAdditionSaves) {
    CRawOCRData a, b;
    a.SetName(File("merged.rdb").c_str());
    a.AddSample(65, 1.0, Block(1).data());
    b.AddSample(65, 1.0, Block(1).data());  // already in a: not taken twice
    b.AddSample(65, 1.0, Block(2).data());
    b.AddSample(66, 1.0, Block(3).data());
    a.Merge(b);
    EXPECT_EQ(a.GetSampleCount(65), 2);
    EXPECT_EQ(a.GetSampleCount(66), 1);
    // One addition and two merged samples would make 3. The merge leaves the count at 10 instead,
    // so that the next addition is the one that goes above the limit and saves.
    EXPECT_EQ(a.GetChanges(), 10);
    // The merge itself writes nothing.
    EXPECT_FALSE(Exists(File("merged.rdb")));
    ASSERT_TRUE(a.AddSample(67, 1.0, Block(4).data()));
    EXPECT_TRUE(Exists(File("merged.rdb")));
    EXPECT_EQ(a.GetChanges(), 0);
    b.AddChanges(-b.GetChanges());
}

TEST_F(RawOcrData, ChangingTheCodeOntoAnEqualSampleDropsIt) {
    CRawOCRData db;
    db.AddSample(65, 1.0, Block(1).data());
    db.AddSample(65, 1.0, Block(2).data());
    db.AddSample(66, 1.0, Block(2).data());
    // Sample 1 of code 65 is Block(2), which code 66 already holds. The sample leaves 65 and is
    // not stored twice, so 65 drops from 2 to 1 and 66 stays at 1.
    db.ChangeSampleCode(65, 1, 66);
    EXPECT_EQ(db.GetSampleCount(65), 1);
    EXPECT_EQ(db.GetSampleCount(66), 1);
    db.ChangeSampleCode(65, 0, 67);
    EXPECT_EQ(db.GetSampleCount(65), 0);
    EXPECT_EQ(db.GetSampleCount(67), 1);
    db.ChangeSampleCode(65, 0, 68);  // no such sample: nothing happens
    db.RemoveSample(67, 3);
    EXPECT_EQ(db.GetTotalCount(), 2);
    db.AddChanges(-db.GetChanges());
}

// A clock that the test moves on: every reading after the first gives the
// time of the duplicate pass.
class StepClock : public ITimerClock {
public:
    explicit StepClock(LONGLONG step) : m_step(step) {}
    // The pass is timed as the difference of two readings, so it lasts exactly m_step however fast
    // the machine is. The read counter is not reset, so each CreateNet needs a fresh clock.
    LONGLONG NowMilliseconds() override { return m_reads++ == 0 ? 1000 : 1000 + m_step; }
    LONGLONG m_step;
    int m_reads = 0;
};

// A database that trains: two codes with three different samples each.
void Fill(CRawOCRData& db) {
    // Six samples keep the count of changes below the automatic save, so a file appears only when
    // CreateNet writes it.
    for (int k = 0; k < 3; ++k) {
        db.AddSample('A', 1.4, Block(k).data());
        db.AddSample('B', 1.2, Block(20 + k).data());
    }
}

TEST_F(RawOcrData, TheDuplicatePassLeavesOneOfThreeEqualSamplesAndTheNetReadsItsSamples) {
    CRawOCRData db;
    db.SetName(File("dups.rdb").c_str());
    Fill(db);
    // Three equal samples in a row, in two codes: only one is left.
    db.AddSample('C', 1.0, Block(40).data());
    // AddSample compares within one code only, so the same image is accepted under a second code.
    // Finding such pairs is left to the duplicate pass.
    db.AddSample('D', 1.0, Block(40).data());
    db.AddSample('D', 1.0, Block(40).data());  // refused: the code holds it
    db.AddSample('D', 1.1, Block(41).data());
    // Six from Fill, one under C and two under D.
    ASSERT_EQ(db.GetTotalCount(), 9);
    StepClock clock(100);
    // Declared after the clock, so it is destroyed first and the timer does not keep a pointer to
    // a dead clock.
    ScopedTimerClock use(&clock);
    std::unique_ptr<CNet> net(db.CreateNet(5));
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(db.GetTotalCount(), 8);
    // Which of the two codes keeps the shared image is left open; together they hold it once, plus
    // Block(41).
    EXPECT_EQ(db.GetSampleCount('C') + db.GetSampleCount('D'), 2);
    EXPECT_TRUE(boxes.empty());
    // It was saved before training.
    EXPECT_EQ(std::filesystem::file_size(File("dups.rdb")), 510u + 408u * 8);
    CGlyphBitmap bitmap;
    bitmap.width = bitmap.height = 50;
    bitmap.stride = 8;
    for (int k = 0; k < 3; ++k) {
        std::vector<unsigned char> img = Block(k);
        // The bitmap only points at the image, so img has to live until Classify has returned.
        bitmap.bits = img.data();
        EXPECT_EQ(net->Classify(bitmap, 1.4), 'A');
    }
}

TEST_F(RawOcrData, TheTimeEstimateAsksOnlyAboveTwoMinutes) {
    const struct {
        LONGLONG passMs;
        bool asks;
        const char* text;
    } cases[] = {
        {2000, false, ""},  // 26^1.35 s, about 81 s
        {4000, true, "This will take app. 3 minutes\nshould we continue ?"},  // 52^1.35 s, about 207 s
    };
    // The two cases lie on either side of the limit of 120 seconds. 207 seconds are 3.45 minutes,
    // shown as 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passMs);
        CRawOCRData db;
        db.SetName(File("estimate.rdb").c_str());
        Fill(db);
        StepClock clock(c.passMs);
        ScopedTimerClock use(&clock);
        boxes.clear();
        answers = {IDNO};
        std::unique_ptr<CNet> net(db.CreateNet(5));
        if (c.asks) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.text);
            EXPECT_EQ(net, nullptr);  // No: no net
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_NE(net, nullptr);
        }
        // In the first case no box takes the queued No; left in place, it would answer a later
        // question.
        answers.clear();
    }
}

int g_escapeFrom = 0;
int g_polls = 0;
SHORT EscapeAfter(int vk) {
    if (vk != VK_ESCAPE) return 0;
    // The top bit means that the key is down. Polls for other keys return before the counter, so
    // g_polls counts Escape alone.
    return ++g_polls >= g_escapeFrom ? static_cast<SHORT>(0x8000) : 0;
}

TEST_F(RawOcrData, EscapeStopsTheDuplicatePassOrTheTrainingWithoutANet) {
    // The first poll only clears the key; one poll per code in the pass;
    // then the training's callback.
    for (int from : {2, 255 + 2}) {
        SCOPED_TRACE(from);
        CRawOCRData db;
        db.SetName(File("escape.rdb").c_str());
        Fill(db);
        // With 2 the key is down at the poll for code 0. Polls 2 to 256 belong to the 255 codes,
        // so with 257 the pass runs to its end and the first poll in training sees the key.
        g_escapeFrom = from;
        g_polls = 0;
        ScopedKeyStateSource keys(&EscapeAfter);
        std::unique_ptr<CNet> net(db.CreateNet(5));
        EXPECT_EQ(net, nullptr);
        EXPECT_GE(g_polls, from);
        // A stop by the user is silent, unlike a training that fails, which shows a box.
        EXPECT_TRUE(boxes.empty());
        db.AddChanges(-db.GetChanges());
    }
}

TEST_F(RawOcrData, ANetThatCannotBeTrainedIsNoNetAndSaysSo) {
    CRawOCRData db;
    db.SetName(File("fail.rdb").c_str());
    Fill(db);
    std::unique_ptr<CNet> net(db.CreateNet(99));  // no such net type: training fails
    EXPECT_EQ(net, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("could not be trained"), std::string::npos);
    CRawOCRData empty;
    EXPECT_EQ(empty.CreateNet(5), nullptr);
}

TEST_F(RawOcrData, ASaveCutShortByTheFileSizeLimitKeepsTheOldFile) {
    const std::string path = File("limit.rdb");
    CRawOCRData db;
    db.AddSample(65, 1.0, Block(1).data());
    ASSERT_TRUE(db.Save(path.c_str()));
    const std::string before = ReadAll(path);
    // Nine more (no automatic save yet): 510 + 10 x 408 bytes, beyond 4 KiB.
    for (int i = 2; i < 11; ++i) db.AddSample(65, 1.0, Block(i).data());
    // The first save set the count to zero, so nine additions stay below the automatic save
    // although the database holds ten samples.
    ASSERT_EQ(db.GetChanges(), 9);
    // The limit is set in a child process because it applies to the whole process, and a lowered
    // hard limit cannot normally be raised again.
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write beyond 4096 bytes returns an error instead of killing the
        // process, so Save gets to handle it. The new file would need 4590 bytes.
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);
        boxes.clear();
        // The child reports through its exit status: 0 means that Save failed, showed one box and
        // kept the changes counted. Leaving with _exit skips the destructors and the test
        // framework's own ending, which belong to the parent.
        const BOOL ok = db.Save(path.c_str());
        ::_exit(!ok && boxes.size() == 1 && db.GetChanges() != 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ReadAll(path) == before);
    // Exactly one regular file means that the failed save left no partial file beside the old one.
    int files = 0;
    for (const auto& it : std::filesystem::directory_iterator(env.Files())) files += it.is_regular_file();
    EXPECT_EQ(files, 1);
    db.AddChanges(-db.GetChanges());
}

using ShowRawDatabase = OcrTest;

TEST_F(ShowRawDatabase, ADatabaseOfCodeZeroOnlyShowsOneOfOne) {
    CRawOCRData db;
    db.AddSample(0, 1.0, Block(1).data());
    CDShowrbase dlg(&db);
    CString codes, examples, code;
    // The steps are queued before DoModal and run while the dialog is open. The texts are copied
    // out there, since the controls are gone once it returns.
    DriveModal({[&](CWnd* d) {
        codes = TextOf(d, CDShowrbase::IDC_CODE_COUNTER);
        examples = TextOf(d, CDShowrbase::IDC_EXAMPLE_COUNTER);
        code = TextOf(d, CDShowrbase::IDC_CODE);
        Click(d, IDOK);
    }});
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(codes, "1 of 1");
    EXPECT_EQ(examples, "1 of 1");
    EXPECT_EQ(code, "0");
    db.AddChanges(-db.GetChanges());
}

TEST_F(ShowRawDatabase, StepsThroughCodesAndExamplesAndEditsThem) {
    CRawOCRData db;
    db.AddSample(65, 1.0, Block(1).data());
    db.AddSample(65, 1.0, Block(2).data());
    db.AddSample(200, 1.0, Block(3).data());
    db.AddSample(0, 1.0, Block(4).data());
    CDShowrbase dlg(&db);
    std::vector<std::string> seen;
    // Each note gives the code, its place among the codes in use and the example's place within
    // the code.
    auto note = [&](CWnd* d) {
        seen.push_back(std::string(TextOf(d, CDShowrbase::IDC_CODE).GetString()) + " " +
                       TextOf(d, CDShowrbase::IDC_CODE_COUNTER).GetString() + " / " +
                       TextOf(d, CDShowrbase::IDC_EXAMPLE_COUNTER).GetString());
    };
    DriveModal({
        [&](CWnd* d) { note(d); },                                       // first from 1 upwards: 65
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_NEXT_EXAMPLE); note(d); },
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_NEXT_EXAMPLE); note(d); },  // stays on the last
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_NEXT); note(d); },
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_NEXT); note(d); },          // 0 after 254
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_LAST); note(d); },
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_FIRST); note(d); },
        [&](CWnd* d) {
            // Example 2 of 'A' becomes a 'B' (typed).
            Click(d, CDShowrbase::IDC_NEXT_EXAMPLE);
            // Only the first character counts, so the sample goes to code 66.
            d->SetDlgItemText(CDShowrbase::IDC_CHARACTER, "Bx");
            Click(d, CDShowrbase::IDC_SAVE_AS);
            note(d);
        },
        [&](CWnd* d) {
            Click(d, CDShowrbase::IDC_DELETE);  // 'A' loses its last sample: the previous code
            note(d);
        },
        [&](CWnd* d) {
            Click(d, CDShowrbase::IDC_DELETE);
            note(d);
        },
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_DELETE); note(d); },
        [&](CWnd* d) { Click(d, CDShowrbase::IDC_DELETE); },  // the last sample: closes with OK
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    // The counters depend on the road taken as well as on the code: 200 is 2 of 3 when reached by
    // Next but 3 of 3 by Last, and 0 is 3 of 3 by Next but 1 of 3 after 65 has gone. There are
    // eleven entries for twelve steps, because the last deletion closes the dialog before anything
    // can be noted.
    const std::vector<std::string> expected = {
        "65 1 of 3 / 1 of 2", "65 1 of 3 / 2 of 2", "65 1 of 3 / 2 of 2", "200 2 of 3 / 1 of 1", "0 3 of 3 / 1 of 1",
        "200 3 of 3 / 1 of 1", "65 1 of 3 / 1 of 2", "65 1 of 4 / 1 of 1", "0 1 of 3 / 1 of 1",
        "66 1 of 2 / 1 of 1", "200 1 of 1 / 1 of 1",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(db.GetTotalCount(), 0);
    db.AddChanges(-db.GetChanges());
}

}  // namespace
