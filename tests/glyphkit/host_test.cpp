// The built-in host: glyphkit's profile is the current user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "glyphkit/config/glyphhost.h"
#include "glyphkit/net/net.h"
#include "platform/winapi/settingsstore.h"

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder, so that the checks read and write an empty
// settings store. With no host registered, a profile value written through the host interface must
// land in that store and be what a net of type -1 then takes as its type.
TEST(GlyphHost, WithoutAHostTheProfileIsTheUsersSettings) {
    std::string dir = ::testing::TempDir() + "glyphhostXXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied, because the pointer from getenv need not stay valid once setenv changes the
    // variable.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    ASSERT_EQ(SetGlyphkitHost(nullptr), nullptr);
    EXPECT_EQ(CNet(3, 3, -1).GetType(), 0);  // nothing stored yet
    EXPECT_TRUE(GetGlyphkitHost().WriteProfileInt("Glyph kit", "Net algorithm", 4));
    DWORD stored = 0;
    ASSERT_TRUE(CSettingsStore(CSettingsStore::DefaultPath())
                    .GetInt("Software\\Qentara\\Morvalen 7\\Glyph kit", "Net algorithm", &stored));
    EXPECT_EQ(stored, 4u);
    EXPECT_EQ(CNet(3, 3, -1).GetType(), 4);

    // Messages without a host are kept as the last message.
    CNet bad(3, 3, 8);
    EXPECT_STREQ(GlyphLastMessage(), "Error: Trying to use an algorithm that doesn't exist for neural net!");

    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace
