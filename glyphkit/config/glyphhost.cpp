/*
 * Profile calls and messages go through one replaceable host slot, and the base class methods
 * serve as its fallback on the per-user settings store.
 */
#include "glyphkit/config/glyphhost.h"

#include <string>

#include "platform/winapi/settingsstore.h"

namespace {

CHostSlot<IGlyphkitHost> g_host;
std::string g_lastMessage;

// The built-in profile: the current user's settings under the program's key.
std::string Key(LPCTSTR section) { return std::string("Software\\Qentara\\Morvalen 7\\") + section; }

}  // namespace

int IGlyphkitHost::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
    DWORD value = 0;
    if (CSettingsStore::ForCurrentUser()->GetInt(Key(section), entry, &value)) return static_cast<int>(value);
    return defaultValue;
}

BOOL IGlyphkitHost::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    // Negative values survive the trip through DWORD: -1 is stored as 4294967295, and
    // GetProfileInt casts it back to -1.
    return CSettingsStore::ForCurrentUser()->SetInt(Key(section), entry, static_cast<DWORD>(value)) == ERROR_SUCCESS
               ? TRUE
               : FALSE;
}

IGlyphkitHost& GetGlyphkitHost() { return g_host.Get(); }
IGlyphkitHost* SetGlyphkitHost(IGlyphkitHost* host) { return g_host.Set(host); }

void GlyphShowMessage(LPCTSTR text) {
    // Null becomes an empty text, so the host gets a valid pointer; it points into g_lastMessage
    // and holds only until the next message or clear.
    g_lastMessage = text ? text : "";
    GetGlyphkitHost().ShowMessage(g_lastMessage.c_str());
}

LPCTSTR GlyphLastMessage() { return g_lastMessage.c_str(); }

void GlyphClearLastMessage() { g_lastMessage.clear(); }
