// What glyphkit needs of the application that hosts it: the profile (section
// "Glyph kit") and a place to show its messages. The host registers its own
// implementation once at start-up (SetGlyphkitHost, or OCRAcadVark). Until
// then, and in tests, the built-in defaults stand in: the profile is the
// current user's settings under "Software\Qentara\Morvalen 7", and messages
// are only kept as the last message text.
#pragma once

#include "glyphkit/glyphkit_api.h"
#include "platform/winapi/hostslot.h"
#include "wintypes.h"

class GLYPHKIT_API IGlyphkitHost {
public:
    virtual ~IGlyphkitHost() = default;
    virtual int GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
    virtual BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
    // A message box with an OK button; the default shows nothing.
    virtual void ShowMessage(LPCTSTR text) {}
};

// The registered host; never null (the built-in default when none is set).
GLYPHKIT_API IGlyphkitHost& GetGlyphkitHost();
// Registers a host (null restores the default); returns the previous one (null
// for the default). The caller keeps ownership.
GLYPHKIT_API IGlyphkitHost* SetGlyphkitHost(IGlyphkitHost* host);
// Registers a host for the lifetime of the object (tests).
using ScopedGlyphkitHost = CScopedSetter<IGlyphkitHost*, &SetGlyphkitHost>;

// Shows a message through the host and remembers it as the last message.
GLYPHKIT_API void GlyphShowMessage(LPCTSTR text);
GLYPHKIT_API LPCTSTR GlyphLastMessage();
GLYPHKIT_API void GlyphClearLastMessage();

// Profile section and values of glyphkit.
#define GLYPH_PROFILE_SECTION "Glyph kit"
#define GLYPH_PROFILE_NET_ALGORITHM "Net algorithm"
#define GLYPH_PROFILE_SCAN_ALGORITHM "Scanner algorithm"
