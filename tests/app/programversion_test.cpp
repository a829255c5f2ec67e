// The program's version block as the version reader sees it.
#include "app/programversion.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramVersion, TheProgramsBlockGivesItsProductVersionUnderKey040904B0) {
    RegisterProgramVersionBlock();
    CVersionInfo info;
    EXPECT_EQ(info.GetKey(), "040904B0");
    EXPECT_EQ(info.GetValue("ProductVersion"), "7.0.17317.1");
    EXPECT_EQ(info.GetValue("FileVersion"), "7.0.17317.1");
    EXPECT_EQ(info.GetValue("ProductName"), "Morvalen");
    // Only its presence is checked, so the wording can change without touching this test.
    EXPECT_FALSE(info.GetValue("LegalCopyright").IsEmpty());
    EXPECT_EQ(info.GetValue("Comments"), "");
    // Clearing the block leaves none registered by this test, and a reader made afterwards answers
    // with an empty text.
    SetModuleVersionBlock(nullptr, nullptr);
    EXPECT_EQ(CVersionInfo().GetValue("ProductVersion"), "");
}

}  // namespace
