// Vizorb: tells the program whether OpenGL works on this machine. It is
// started with one argument, the GUID text g of the prober, and signals the
// prober's semaphore g + "1" as soon as it runs and g + "2" once an OpenGL
// context is current. Then it waits to be ended; it ends by itself after
// ten seconds should the prober be gone.
#include <GL/gl.h>

#include <cstring>
#include <string>

#include "platform/cadkit/glcontext.h"
#include "winapi.h"

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and nothing else.
bool IsGuidText(const char* text) {
    static const char kForm[] = "{........-....-....-....-............}";
    if (std::strlen(text) != sizeof(kForm) - 1) return false;
    for (size_t i = 0; kForm[i]; ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (kForm[i] == '.' ? !hex : c != kForm[i]) return false;
    }
    return true;
}

bool Signal(const std::string& name) {
    HANDLE s = OpenSemaphore(SEMAPHORE_MODIFY_STATE, FALSE, name.c_str());
    if (!s) return false;
    const BOOL ok = ReleaseSemaphore(s, 1, nullptr);
    CloseHandle(s);
    return ok != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !IsGuidText(argv[1])) return 2;
    const std::string g = argv[1];
    if (!Signal(g + "1")) return 3;
    OdGlContext gl;
    std::string error;
    if (!odGlCreateContext(gl, error) || !odGlMakeCurrent(gl) || !glGetString(GL_VERSION)) return 1;
    if (!Signal(g + "2")) return 3;
    Sleep(10000);
    return 0;
}
