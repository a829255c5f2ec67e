// Version blocks of modules and the reader of their strings.
#include "common/versioninfo.h"

#include "winapi.h"

#include <gtest/gtest.h>

namespace {

// Loads nothing: the number merely serves as a handle that differs from the program's own module,
// and blocks are registered and looked up under it.
HMODULE OtherModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7a0000)); }

// The key is passed apart from the translation so that a test can make the two disagree. A
// matching key is the language and code page as eight hex digits: 0x0409 and 0x04B0 give
// "040904B0".
VersionBlock Block(WORD language, WORD codePage, const char* key) {
    VersionBlock b;
    b.translations.push_back({language, codePage});
    b.tables.push_back({key, {{"ProductVersion", "1.2.3.4"}, {"ProductName", "Test"}}});
    return b;
}

// Registers a block for a module for the length of a test.
struct ScopedBlock {
    // The block has to be declared before its scope, so that it is destroyed only after the
    // destructor has unregistered it.
    ScopedBlock(HMODULE h, const VersionBlock* b) : h(h) { SetModuleVersionBlock(h, b); }
    ~ScopedBlock() { SetModuleVersionBlock(h, nullptr); }
    HMODULE h;
};

TEST(CVersionInfo, AModuleWithoutABlockGivesEmptyTexts) {
    CVersionInfo info(OtherModule());
    EXPECT_EQ(info.GetValue("ProductVersion"), "");
    EXPECT_EQ(info.GetKey(), "");
    // This test program has no block of its own either.
    CVersionInfo own;
    EXPECT_EQ(own.GetValue("ProductVersion"), "");
}

TEST(CVersionInfo, TheKeyComesFromTheFirstTranslation) {
    VersionBlock b = Block(0x0409, 0x04B0, "040904B0");
    // A second, complete translation with its own table: a reader that took the last one would
    // answer "other".
    b.translations.push_back({0x0407, 0x04E4});
    b.tables.push_back({"040704E4", {{"ProductVersion", "other"}}});
    ScopedBlock scope(OtherModule(), &b);
    CVersionInfo info(OtherModule());
    EXPECT_EQ(info.GetKey(), "040904B0");
    EXPECT_EQ(info.GetValue("ProductVersion"), "1.2.3.4");
    EXPECT_EQ(info.GetValue("ProductName"), "Test");
    EXPECT_EQ(info.GetValue("LegalCopyright"), "");
    EXPECT_EQ(info.GetValue(nullptr), "");
}

TEST(CVersionInfo, ABlockWithoutTranslationOrTableOfItsKeyGivesEmptyTexts) {
    VersionBlock noTranslation = Block(0x0409, 0x04B0, "040904B0");
    noTranslation.translations.clear();
    // The translation asks for "040704E4" while the sole table is filed under "040904B0", so the
    // lookup finds no table.
    VersionBlock otherKey = Block(0x0407, 0x04E4, "040904B0");
    for (const VersionBlock* b : {&noTranslation, &otherKey}) {
        ScopedBlock scope(OtherModule(), b);
        CVersionInfo info(OtherModule());
        EXPECT_EQ(info.GetValue("ProductVersion"), "");
    }
}

TEST(CVersionInfo, TheObjectKeepsItsCopyWhenTheBlockChanges) {
    VersionBlock b = Block(0x0409, 0x04B0, "040904B0");
    ScopedBlock scope(nullptr, &b);   // null: the program's own module
    CVersionInfo info;
    CVersionInfo same(GetModuleHandle(nullptr));
    // Unregisters the block while both objects live. The fresh object in the last check reads
    // empty, which proves that the block is really gone.
    SetModuleVersionBlock(nullptr, nullptr);
    EXPECT_EQ(info.GetValue("ProductVersion"), "1.2.3.4");
    EXPECT_EQ(same.GetValue("ProductVersion"), "1.2.3.4");
    EXPECT_EQ(CVersionInfo().GetValue("ProductVersion"), "");
}

}  // namespace
