// The font combo box: the installed faces, sorted and each once.
#include "platform/uikit/fontcombo.h"

#include <gtest/gtest.h>

#include <strings.h>

// Compares the list of installed faces with what a set-up combo box holds, then selects by name;
// the box needs a parent window first.
TEST(FontComboBox, ListsInstalledFacesSortedOnceAndSelectsByName) {
    const std::vector<CString> faces = CBCGPFontComboBox::InstalledFaces();
    ASSERT_FALSE(faces.empty()) << "fontconfig lists no font";
    // Strictly less, ignoring case, so equal neighbours fail as well as wrong order.
    for (size_t i = 1; i < faces.size(); ++i) EXPECT_LT(strcasecmp(faces[i - 1], faces[i]), 0) << faces[i].GetString();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "fonts", WS_OVERLAPPED, CRect(0, 0, 300, 200), nullptr, 0));
    CBCGPFontComboBox box;
    ASSERT_TRUE(box.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 100), &parent, 5));
    ASSERT_TRUE(box.Setup());
    EXPECT_EQ(box.GetCount(), static_cast<int>(faces.size()));
    // The lookup ignores case, yet GetSelFont returns the listed spelling.
    CString lower = faces.back();
    lower.MakeLower();
    EXPECT_TRUE(box.SelectFont(lower));
    EXPECT_EQ(box.GetSelFont(), faces.back());
    EXPECT_FALSE(box.SelectFont("No Such Face 4711"));
    // A failed lookup clears the previous selection.
    EXPECT_EQ(box.GetSelFont(), "");
    parent.DestroyWindow();
}
