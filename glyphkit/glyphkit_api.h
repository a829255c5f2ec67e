// Export marker of the glyphkit shared library. The library is built with hidden
// visibility; only what carries GLYPHKIT_API is part of its interface.
#pragma once

#define GLYPHKIT_API __attribute__((visibility("default")))
