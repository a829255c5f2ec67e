/*
 * Makes an OpenGL context without a window or surface through EGL's surfaceless Mesa platform, and
 * makes it current on, or releases it from, the calling thread. The handles are stored only after
 * every step has worked, so a failed creation leaves both null and the later switch returns false.
 */
#include "platform/cadkit/glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

bool odGlCreateContext(OdGlContext& gl, std::string& error) {
    gl = {};
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d =
        getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
        error = "Can't create OpenGL device";
        return false;
    }
    EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    eglChooseConfig(d, attributes, &config, 1, &n);
    // With no matching configuration n stays 0, and the context is asked for with a null one.
    EGLContext ctx = eglCreateContext(d, n > 0 ? config : EGLConfig(nullptr), EGL_NO_CONTEXT, nullptr);
    if (ctx == EGL_NO_CONTEXT) {
        error = "Can't create OpenGL device";
        return false;
    }
    gl.display = d;
    gl.context = ctx;
    return true;
}

bool odGlMakeCurrent(const OdGlContext& gl, bool release) {
    if (!gl.display || !gl.context) return false;
    return eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, release ? EGL_NO_CONTEXT : gl.context) ==
           EGL_TRUE;
}
