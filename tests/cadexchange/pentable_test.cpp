// Pen tables: widths and scale, the ".pen" text, the profile values, the plot
// style table of an owner, and the shared file dialogs.
#include "cadexchange/pentable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "afxdlgs.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/cadexchange/exporttest.h"

namespace {

using exporttest::ProfileScope;
using exporttest::ReadBytes;
using exporttest::ScratchFolder;
using exporttest::WriteBytes;

// Stands in for the CAD host: a plot style table of line weights by pen.
class FakeOwner : public IPenTableOwner {
public:
    // The path is logged before the outcome is known, so a refused load still shows up in loads.
    // The table counts as loaded just when readable is set.
    BOOL LoadPlotStyleTable(const CString& path) override {
        loads.push_back(path.GetString());
        loaded = readable;
        return readable;
    }
    // Calls are counted even when no table is loaded, so a test can tell which host a table
    // released and how often.
    void ReleasePlotStyleTable() override {
        ++releases;
        loaded = FALSE;
    }
    BOOL HasPlotStyleTable() const override { return loaded; }
    // A pen without an entry weighs 0.35 mm, which a table stores as 35. Values are handed over
    // unchecked, so a test can supply -1. The pen number is logged as received, after any clamping
    // by the caller.
    double GetPenLineWeight(int pen) const override {
        asked.push_back(pen);
        const auto it = weights.find(pen);
        return it == weights.end() ? 0.35 : it->second;
    }
    std::map<int, double> weights;
    std::vector<std::string> loads;
    mutable std::vector<int> asked;
    BOOL readable = TRUE, loaded = FALSE;
    int releases = 0;
};

// Each pair fills from its start index to the last pen, so starts must rise: {0, 10}, {1, 20}, {2,
// 30} leaves 10, 20 and then 30 in all the rest. A later pair with a lower start would wipe out
// the earlier ones.
void Fill(CPenTable& t, std::initializer_list<std::pair<int, int>> from) {
    for (const auto& [start, w] : from) std::fill(t.m_nWidth + start, t.m_nWidth + CPenTable::kPens, w);
}

TEST(PenTable, ReadsWidthsScaledAndRoundedWithPenNumbersClamped) {
    CPenTable t(nullptr, "", 1.0);
    EXPECT_EQ(t.GetWidth(0), 18);
    EXPECT_EQ(t.GetMaxWidth(), 18);
    // Index 253 is the last of the 254 widths. Giving both ends their own value shows which entry
    // a clamped pen number lands on.
    t.m_nWidth[253] = 77;
    t.m_nWidth[0] = 5;
    EXPECT_EQ(t.GetWidth(300), 77); // above 253 reads width[253]
    EXPECT_EQ(t.GetWidth(-4), 5);
    // GetWidth counts pens from 0 but GetWidthMM from 1, so pen 254 is m_nWidth[253], and 77
    // hundredths become 0.77.
    EXPECT_DOUBLE_EQ(t.GetWidthMM(254), 0.77);
    EXPECT_DOUBLE_EQ(t.GetWidthMM(0), 0.05); // below pen 1 reads pen 1
    EXPECT_DOUBLE_EQ(t.GetWidthMM(-3), 0.05);

    // The scale is applied on reading: the default 18 reads as 18 * 2 = 36, or 0.36 mm.
    CPenTable doubled(nullptr, "", 2.0);
    EXPECT_EQ(doubled.GetWidth(0), 36);
    EXPECT_DOUBLE_EQ(doubled.GetWidthMM(1), 0.36);
    EXPECT_EQ(doubled.GetMaxWidth(), 36);
    CPenTable half(nullptr, "", 0.25);
    EXPECT_EQ(half.GetWidth(7), 5); // 4.5 rounds up

    // Copy takes the other's widths as read (scaled), then its scale.
    CPenTable copy(nullptr, "", 1.0);
    copy.Copy(doubled);
    // The raw array is checked here, because GetWidth would apply the scale on top.
    EXPECT_EQ(copy.m_nWidth[10], 36);
    EXPECT_DOUBLE_EQ(copy.GetScale(), 2.0);

    // A copy keeps its own host: going, it releases that host's plot-style
    // table, not the source's (a host that may be gone by then).
    FakeOwner sourceHost, copyHost;
    {
        // Both tables end with this block, so each host must count exactly one release. A Copy
        // that took over the source's host would give 2 and 0.
        CPenTable source(&sourceHost, "", 1.0);
        CPenTable copied(&copyHost, "", 1.0);
        copied.Copy(source);
    }
    EXPECT_EQ(sourceHost.releases, 1);
    EXPECT_EQ(copyHost.releases, 1);
}

TEST(PenTable, SavesOnlyUpToTheLastChangeAndLoadsItBack) {
    ScratchFolder f;
    struct Case {
        std::initializer_list<std::pair<int, int>> widths;
        // Null means that just the number of lines is checked.
        const char* text;
    } cases[] = {
            {{}, "18\n"}, {{{0, 10}, {1, 20}, {2, 30}}, "10\n20\n30\n"}, {{{0, 7}, {253, 9}}, nullptr}, // all 254 lines
    };
    for (const Case& c : cases) {
        CPenTable t(nullptr, "", 1.0);
        Fill(t, c.widths);
        const std::string path = f.Path("t.pen");
        ASSERT_TRUE(t.SaveFile(path.c_str()));
        // A run of equal widths at the end is written once, since loading repeats the last line
        // for the remaining pens. An untouched table is therefore the single line "18".
        const std::string text = ReadBytes(path);
        if (c.text)
            EXPECT_EQ(text, c.text);
        else
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 254);
        CPenTable back(nullptr, "", 1.0);
        // Filling with 99 first makes sure that the widths compared below come from the file and
        // not from equal defaults.
        Fill(back, {{0, 99}});
        ASSERT_TRUE(back.LoadFile(path.c_str()));
        EXPECT_TRUE(std::equal(t.m_nWidth, t.m_nWidth + 254, back.m_nWidth)) << text;
    }
}

TEST(PenTable, PenTextClampsWidthsAndRefusesFilesWithoutANumberLine) {
    ScratchFolder f;
    struct Case {
        const char* text;
        BOOL ok;
        int first, second, last;
    } cases[] = {
            {"5000\r\n-3\r\n", TRUE, 4095, 0, 0}, // clamped; the rest takes the last line
            {" 12 pt\nabc\n40", TRUE, 12, 0, 40}, // a line without a number reads 0
            {"", FALSE, 1, 1, 1},                 // no line: unchanged
            {"\n\nwidth\n", FALSE, 1, 1, 1},      // no number line: unchanged
            {"99999999999999999999\n", TRUE, 4095, 4095, 4095},
    };
    for (const Case& c : cases) {
        const std::string path = f.Path("c.pen");
        WriteBytes(path, c.text);
        CPenTable t(nullptr, "", 1.0);
        // The value 1 differs from the default 18 and marks an untouched table, so a refused file
        // must still show 1 in all three places.
        Fill(t, {{0, 1}});
        EXPECT_EQ(t.LoadFile(path.c_str()), c.ok) << c.text;
        EXPECT_EQ(t.m_nWidth[0], c.first) << c.text;
        EXPECT_EQ(t.m_nWidth[1], c.second) << c.text;
        EXPECT_EQ(t.m_nWidth[253], c.last) << c.text;
    }
    CPenTable t(nullptr, "", 1.0);
    EXPECT_FALSE(t.LoadFile(f.Path("missing.pen").c_str())); // no exception
    EXPECT_FALSE(t.LoadFile(f.dir.c_str()));                 // a folder
    EXPECT_EQ(t.m_nWidth[0], 18);
}

TEST(PenTable, ProfileValuesHoldThreeHexDigitsAWidth) {
    ProfileScope profile;
    CPenTable t(nullptr, "", 1.0);
    // 5000 and -3 lie outside what three hex digits can hold (0 to 4095) and have to be clamped on
    // saving.
    Fill(t, {{0, 10}, {100, 5000}, {200, -3}});
    t.SaveToProfile("Pens");
    const CString v11 = profile.app.GetProfileString("Pens", "Penlist11");
    const CString v12 = profile.app.GetProfileString("Pens", "Penlist12");
    const CString v13 = profile.app.GetProfileString("Pens", "Penlist13");
    // 254 widths of three digits are split over three values: 85 * 3 = 255 characters, again 255,
    // and the remaining 84 * 3 = 252.
    EXPECT_EQ(v11.GetLength(), 255);
    EXPECT_EQ(v12.GetLength(), 255);
    EXPECT_EQ(v13.GetLength(), 252);
    // Pens 0 and 1 are both 10, which is "00a" each.
    EXPECT_EQ(v11.Left(6), "00a00a");
    // Naming a section in the constructor loads the widths from it at once.
    CPenTable back(nullptr, "Pens", 1.0);
    EXPECT_EQ(back.m_nWidth[0], 10);
    EXPECT_EQ(back.m_nWidth[100], 4095);
    EXPECT_EQ(back.m_nWidth[200], 0);
}

TEST(PenTable, MissingLaterProfileValuesGiveTwentyAndBadOnesAreRefused) {
    ProfileScope profile;
    // The first field is "001" and the other 84 are "000", so this value covers pens 0 to 84.
    const CString ones(std::string(255, '0').replace(0, 3, "001").c_str());
    profile.app.WriteProfileString("P", "Penlist11", ones);
    CPenTable t(nullptr, "P", 1.0);
    EXPECT_EQ(t.m_nWidth[0], 1);
    EXPECT_EQ(t.m_nWidth[84], 0);
    EXPECT_EQ(t.m_nWidth[85], 20); // from 85 on
    EXPECT_EQ(t.m_nWidth[253], 20);

    // Upper-case digits are accepted as well. This second value sets pens 85 to 169 to 0xFFF =
    // 4095, and pen 170 falls in the third value, which is still absent.
    profile.app.WriteProfileString("P", "Penlist12", CString(std::string(255, 'F').c_str()));
    ASSERT_TRUE(t.LoadFromProfile("P"));
    EXPECT_EQ(t.m_nWidth[169], 4095);
    EXPECT_EQ(t.m_nWidth[170], 20);

    // Not exactly its hex fields: refused, the table unchanged.
    const std::string zeros(252, '0');
    // The first two are 254 and 256 characters long instead of 255. The others have the right
    // length but a first field that is not three hex digits; " 0a" and "0x1" would pass a lenient
    // parser such as strtol.
    for (const std::string& bad : {zeros + "00", zeros + "0000", "xyz" + zeros, " 0a" + zeros, "0x1" + zeros}) {
        profile.app.WriteProfileString("Q", "Penlist11", bad.c_str());
        CPenTable q(nullptr, "", 1.0);
        EXPECT_FALSE(q.LoadFromProfile("Q")) << bad;
        EXPECT_EQ(q.m_nWidth[0], 18) << bad;
    }
    // With no values stored, the constructor keeps the defaults, while an explicit load reports
    // FALSE.
    CPenTable none(nullptr, "Empty", 1.0);
    EXPECT_EQ(none.m_nWidth[0], 18);
    EXPECT_FALSE(none.LoadFromProfile("Empty"));
}

TEST(PenTable, PlotStyleTablesComeFromTheOwnerOnlyForALowerCaseCtb) {
    ScratchFolder f;
    FakeOwner owner;
    // The keys are pen numbers counted from 1, so pen 5 ends up in m_nWidth[4].
    owner.weights = {{5, 0.5}, {6, -1}};
    CPenTable t(&owner, "", 1.0);
    // No such file is written to the scratch folder: the path goes to the owner, which alone
    // decides whether the load succeeds.
    ASSERT_TRUE(t.LoadFile(f.Path("styles.ctb").c_str()));
    ASSERT_EQ(owner.loads.size(), 1u);
    EXPECT_EQ(t.m_nWidth[4], 50);
    EXPECT_EQ(t.m_nWidth[5], 25); // left to the object
    EXPECT_EQ(t.m_nWidth[0], 35);
    t.m_nWidth[4] = 1; // edited afterwards: pen 5 still follows the owner
    EXPECT_DOUBLE_EQ(t.GetWidthMM(5), 0.5);
    EXPECT_EQ(owner.asked.back(), 5);
    // The pen number is clamped before the owner is asked, so 300 arrives as 253.
    t.GetWidthMM(300);
    EXPECT_EQ(owner.asked.back(), 253);

    // ".CTB" is a text file; loading it releases the owner's table first.
    const std::string upper = f.Path("STYLES.CTB");
    WriteBytes(upper, "44\n");
    // Taken just before the load, so the difference counts only the releases of that call.
    const int releases = owner.releases;
    ASSERT_TRUE(t.LoadFile(upper.c_str()));
    EXPECT_EQ(owner.releases, releases + 1);
    EXPECT_EQ(owner.loads.size(), 1u);
    EXPECT_EQ(t.m_nWidth[4], 44);
    // With the owner's table released, the width comes from the table's own 44 again and no longer
    // from the owner's 0.5.
    EXPECT_DOUBLE_EQ(t.GetWidthMM(5), 0.44);

    // A table the owner cannot read: FALSE, the widths as they were.
    owner.readable = FALSE;
    EXPECT_FALSE(t.LoadFile(f.Path("broken.ctb").c_str()));
    EXPECT_EQ(t.m_nWidth[4], 44);

    // Without an owner ".ctb" is read as text.
    const std::string lone = f.Path("lone.ctb");
    WriteBytes(lone, "12\n");
    CPenTable free(nullptr, "", 1.0);
    ASSERT_TRUE(free.LoadFile(lone.c_str()));
    EXPECT_EQ(free.m_nWidth[100], 12);
}

TEST(PenTable, DestroyingATableReleasesTheOwnersPlotStyleTable) {
    FakeOwner owner;
    {
        CPenTable t(&owner, "", 1.0);
        // Set directly instead of through a load, so only the destructor's release can clear it.
        owner.loaded = TRUE;
    }
    EXPECT_FALSE(owner.loaded);
}

TEST(PenTable, SharedDialogsAskForThePathWithTheirFiltersAndFlags) {
    ScratchFolder f;
    const std::string path = f.Path("asked.pen");
    std::vector<std::pair<DWORD, size_t>> seen;
    // The hook answers in place of a visible dialog, and anything but a file dialog is cancelled.
    // It refers to the local variables seen and path, so it must be replaced before the test
    // returns.
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* fd = dynamic_cast<CFileDialog*>(d);
        if (!fd) return IDCANCEL;
        seen.push_back({fd->m_ofn.Flags, fd->m_filters.size()});
        fd->m_strFileName = path.c_str();
        return IDOK;
    });
    CPenTable t(nullptr, "", 1.0);
    t.m_nWidth[0] = 3;
    // The save runs first because the load then reads the file it has written. The entries of seen
    // follow the same order.
    EXPECT_TRUE(t.SaveFile(""));
    EXPECT_TRUE(t.LoadFile(""));
    EXPECT_EQ(ReadBytes(path).substr(0, 2), "3\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first & 0xFFFF, 2054u);
    EXPECT_EQ(seen[0].second, 1u);
    EXPECT_EQ(seen[1].first & 0xFFFF, 6148u);
    EXPECT_EQ(seen[1].second, 2u); // ".pen" and ".ctb"
    // From here on every dialog is cancelled: both calls must fail and the width of 8 must
    // survive.
    AfxSetCommonDialogHook([](CCommonDialog*) -> INT_PTR { return IDCANCEL; });
    t.m_nWidth[0] = 8;
    EXPECT_FALSE(t.LoadFile(""));
    EXPECT_FALSE(t.SaveFile(""));
    EXPECT_EQ(t.m_nWidth[0], 8);
    // The hook outlives the test unless it is removed, and would answer the dialogs of later
    // tests.
    AfxSetCommonDialogHook(nullptr);
}

TEST(PenTable, SavingOverAnUnwritableTargetLeavesItWhole) {
    ScratchFolder f;
    const std::string dir = f.Path("sub");
    // A folder at the target path cannot be opened for writing as a file, which forces the save to
    // fail.
    std::filesystem::create_directory(dir);
    CPenTable t(nullptr, "", 1.0);
    EXPECT_FALSE(t.SaveFile(dir.c_str())); // a folder
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

} // namespace
