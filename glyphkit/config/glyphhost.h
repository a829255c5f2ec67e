// What glyphkit needs of the application that hosts it: the profile (section
// "Glyph kit") and a place to show its messages. A host installs its own
// implementation once at start-up. Without one, the profile is the current
// user's settings under "Software\Qentara\Morvalen 7" and messages are only
// kept as the last message text.
#pragma once

#include "glyphkit/glyphkit_api.h"
#include "wintypes.h"

class GLYPHKIT_API CGlyphHost {
public:
    virtual ~CGlyphHost() = default;
    virtual int GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) = 0;
    virtual BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) = 0;
    // A message box with an OK button.
    virtual void ShowMessage(LPCTSTR text) = 0;
};

// Installs the host (not owned; null goes back to the built-in defaults) and
// returns the previous one.
GLYPHKIT_API CGlyphHost* GlyphSetHost(CGlyphHost* host);
GLYPHKIT_API CGlyphHost* GlyphGetHost();

// Shows a message through the host and remembers it as the last message.
GLYPHKIT_API void GlyphShowMessage(LPCTSTR text);
GLYPHKIT_API LPCTSTR GlyphLastMessage();
GLYPHKIT_API void GlyphClearLastMessage();

// Profile section and values of glyphkit.
#define GLYPH_PROFILE_SECTION "Glyph kit"
#define GLYPH_PROFILE_NET_ALGORITHM "Net algorithm"
#define GLYPH_PROFILE_SCAN_ALGORITHM "Scanner algorithm"
