// The plug-in's pen table: no owner, no plot style tables, ".pen" files only
// in the open dialog, and the shared dialogs kept until FreeDialogs.
#include "cadexchange/pentable.h"

#include <gtest/gtest.h>

#include "afxdlgs.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/cadexchange/exporttest.h"

namespace {

TEST(PluginPenTable, ReadsACtbAsTextAndOffersOnlyPenFiles) {
    exporttest::ScratchFolder f;
    const std::string path = f.Path("styles.ctb");
    exporttest::WriteBytes(path, "31\n32\n");
    std::vector<size_t> filters;
    AfxSetCommonDialogHook([&](CCommonDialog* d) -> INT_PTR {
        auto* fd = dynamic_cast<CFileDialog*>(d);
        if (!fd) return IDCANCEL;
        filters.push_back(fd->m_filters.size());
        fd->m_strFileName = path.c_str();
        return IDOK;
    });
    {
        CPenTable t("", 1.0);
        ASSERT_TRUE(t.LoadFile(""));
        EXPECT_EQ(t.m_nWidth[0], 31);
        EXPECT_EQ(t.m_nWidth[253], 32);
        EXPECT_EQ(t.GetWidth(1), 32);
    }
    // The dialog outlives the table; FreeDialogs deletes it, and the next
    // question makes it again.
    CPenTable u("", 1.0);
    ASSERT_TRUE(u.LoadFile(""));
    CPenTable::FreeDialogs();
    ASSERT_TRUE(u.LoadFile(""));
    EXPECT_EQ(filters, (std::vector<size_t>{1, 1, 1}));
    AfxSetCommonDialogHook(nullptr);
    CPenTable::FreeDialogs();
}

TEST(PluginPenTable, ProfileFormIsTheSame) {
    exporttest::ProfileScope profile;
    CPenTable t("", 1.0);
    t.m_nWidth[0] = 255;
    t.SaveToProfile("ProgramDefault");
    EXPECT_EQ(profile.app.GetProfileString("ProgramDefault", "Penlist11").Left(3), "0ff");
    CPenTable back("ProgramDefault", 1.0);
    EXPECT_EQ(back.m_nWidth[0], 255);
    EXPECT_EQ(back.m_nWidth[1], 18);
}

} // namespace
