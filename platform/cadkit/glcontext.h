// The OpenGL context of a process without a window: EGL on Mesa's
// surfaceless platform (llvmpipe when there is no GPU), with a compatibility
// profile of desktop OpenGL.
#pragma once

#include <string>

struct OdGlContext {
    void* display = nullptr;   // EGLDisplay; null when none could be made
    void* context = nullptr;   // EGLContext
};

// Makes a new context; false with the reason in error when EGL, its
// surfaceless platform or a desktop OpenGL context is not available.
bool odGlCreateContext(OdGlContext& gl, std::string& error);
// Makes the context current on the calling thread (no surface; drawing goes
// into frame buffer objects) or, with release, current no more.
bool odGlMakeCurrent(const OdGlContext& gl, bool release = false);
