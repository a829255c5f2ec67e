#include "glyphkit/config/glyphhost.h"

#include <string>

#include "platform/winapi/settingsstore.h"

namespace {

// The profile of the application glyphkit ships with, read from the current
// user's settings under its registry key.
class CDefaultGlyphHost final : public CGlyphHost {
public:
    int GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) override {
        DWORD value = 0;
        if (CSettingsStore::ForCurrentUser()->GetInt(Key(section), entry, &value)) return static_cast<int>(value);
        return defaultValue;
    }
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) override {
        return CSettingsStore::ForCurrentUser()->SetInt(Key(section), entry, static_cast<DWORD>(value)) ==
                       ERROR_SUCCESS
                   ? TRUE
                   : FALSE;
    }
    void ShowMessage(LPCTSTR) override {}

private:
    static std::string Key(LPCTSTR section) { return std::string("Software\\Qentara\\Morvalen 7\\") + section; }
};

CDefaultGlyphHost g_defaultHost;
CGlyphHost* g_host = nullptr;
std::string g_lastMessage;

}  // namespace

CGlyphHost* GlyphSetHost(CGlyphHost* host) {
    CGlyphHost* old = g_host;
    g_host = host;
    return old;
}

CGlyphHost* GlyphGetHost() { return g_host ? g_host : &g_defaultHost; }

void GlyphShowMessage(LPCTSTR text) {
    g_lastMessage = text ? text : "";
    GlyphGetHost()->ShowMessage(g_lastMessage.c_str());
}

LPCTSTR GlyphLastMessage() { return g_lastMessage.c_str(); }

void GlyphClearLastMessage() { g_lastMessage.clear(); }
