// Clipboard formats by name.
#include <gtest/gtest.h>

#include <set>

#include "winapi.h"

namespace {

// A name keeps its number on repeated calls and in another letter case, while a different name
// gets another number.
TEST(ClipboardFormat, OneNumberPerNameWhateverItsCase) {
    const UINT raster = RegisterClipboardFormat("Morvalen Raster Pakage");
    const UINT vector = RegisterClipboardFormat("Morvalen Vector Pakage V51");
    // 0xC000 is the bottom of the range Windows keeps for registered formats, so neither number
    // can collide with a predefined one such as CF_DIB.
    EXPECT_GE(raster, 0xC000u);
    EXPECT_GE(vector, 0xC000u);
    EXPECT_NE(raster, vector);
    EXPECT_EQ(RegisterClipboardFormat("Morvalen Raster Pakage"), raster);
    EXPECT_EQ(RegisterClipboardFormat("MORVALEN RASTER PAKAGE"), raster);
    // Zero is the failure value and no valid format, so an empty name and a null one are both
    // refused.
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}

}  // namespace

// The clipboard store.
#include <cstring>
#include <vector>

#include "platform/winapi/clipboard.h"
#include "platform/winapi/globalmem.h"

namespace {

// The block belongs to the caller until SetClipboardData accepts it; after that the store frees
// it. It is unlocked before it is returned, so the store gets a handle with no lock held.
HGLOBAL Block(const std::vector<BYTE>& bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

std::vector<BYTE> Read(UINT format) {
    HGLOBAL h = reinterpret_cast<HGLOBAL>(GetClipboardData(format));
    if (!h) return {};
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
    // The bytes are copied out while the lock is held, and the handle is not freed because it
    // stays the clipboard's. The tests compare whole vectors, so GlobalSize must give the exact
    // size that was asked for.
    std::vector<BYTE> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

struct RecordingBridge : IClipboardBridge {
    int changes = 0;
    std::vector<UINT> fetched;
    void OnStoreChanged() override { ++changes; }
    // Fetching succeeds even for the metafile, so its refusal has to come from the code that
    // receives the bytes. The list of fetches shows when and how often foreign data was asked for.
    BOOL FetchForeign(UINT format, std::vector<BYTE>& bytes) override {
        fetched.push_back(format);
        if (format == CF_ENHMETAFILE) bytes = {1, 2, 3};   // no metafile reader here: refused
        else bytes = {BYTE(format)};
        return TRUE;
    }
};

TEST(Clipboard, FormatsOfOneCopyLieSideBySideUntilEmptied) {
    RecordingBridge bridge;
    ScopedClipboardBridge scope(&bridge);
    const UINT package = RegisterClipboardFormat("Morvalen Vector Pakage V51");
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(package, Block({7, 7})));
    ASSERT_TRUE(SetClipboardData(CF_DIB, Block({8})));
    ASSERT_TRUE(SetClipboardData(CF_DIB, Block({9, 9, 9})));   // replaces its own format only
    EXPECT_EQ(Read(package), (std::vector<BYTE>{7, 7}));
    EXPECT_EQ(Read(CF_DIB), (std::vector<BYTE>{9, 9, 9}));
    // Enumeration starts from 0, takes the previous answer each time and ends with 0. The package
    // stays first and CF_DIB appears once, although it was set twice.
    EXPECT_EQ(EnumClipboardFormats(0), package);
    EXPECT_EQ(EnumClipboardFormats(package), UINT(CF_DIB));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
    ASSERT_TRUE(CloseClipboard());
    // One emptying and three settings count as a single change, seen after the close.
    EXPECT_EQ(bridge.changes, 1);
    EXPECT_EQ(MorvalenClipboardFormats(), (std::vector<UINT>{package, UINT(CF_DIB)}));
    std::vector<BYTE> bytes;
    EXPECT_TRUE(MorvalenClipboardBytes(package, bytes));
    EXPECT_EQ(bytes, (std::vector<BYTE>{7, 7}));

    // Reading changes nothing the bridge must offer again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(Read(CF_DIB).size(), 3u);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(bridge.changes, 1);

    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(package));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
}

TEST(Clipboard, RefusesWhatIsNotOpenOrNotABlock) {
    HWND one = reinterpret_cast<HWND>(0x10), two = reinterpret_cast<HWND>(0x20);
    HGLOBAL h = Block({1});
    EXPECT_EQ(SetClipboardData(CF_DIB, h), nullptr);   // not open: still the caller's
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(one));
    EXPECT_FALSE(OpenClipboard(two));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The window that holds the clipboard may open it again, and the single close further down
    // still releases it for the second window.
    EXPECT_TRUE(OpenClipboard(one));
    EXPECT_EQ(SetClipboardData(0, h), nullptr);
    EXPECT_EQ(SetClipboardData(CF_DIB, reinterpret_cast<HANDLE>(0x1234)), nullptr);
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), one);
    ASSERT_TRUE(SetClipboardData(CF_DIB, h));
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(two));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GlobalSize(h), 0u);   // the store freed the block it took
    ASSERT_TRUE(CloseClipboard());
}

TEST(Clipboard, ForeignFormatsAnswerFromTheListAndFetchOnceWhenRead) {
    RecordingBridge bridge;
    ScopedClipboardBridge scope(&bridge);
    MorvalenClipboardTakeForeign({CF_DIB, CF_ENHMETAFILE});
    EXPECT_TRUE(MorvalenClipboardIsForeign());
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_TRUE(bridge.fetched.empty());
    EXPECT_TRUE(MorvalenClipboardFormats().empty());   // nothing of ours to offer
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The bridge answers with one byte holding the format number, so CF_DIB, which is 8, reads as
    // {8}. The second read gets the same byte without another fetch.
    EXPECT_EQ(Read(CF_DIB), (std::vector<BYTE>{CF_DIB}));
    EXPECT_EQ(Read(CF_DIB), (std::vector<BYTE>{CF_DIB}));
    // A metafile the reader refuses is not on the clipboard.
    EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), nullptr);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    EXPECT_EQ(bridge.fetched, (std::vector<UINT>{CF_DIB, CF_ENHMETAFILE}));
    // Our own copy replaces the foreign list.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_TEXT, Block({'a'})));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(MorvalenClipboardIsForeign());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    // Only the copy made here counts; taking the foreign list did not call the bridge.
    EXPECT_EQ(bridge.changes, 1);
    MorvalenClipboardTakeForeign({});
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

}  // namespace
