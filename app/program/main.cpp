// Morvalen: the application object runs the program (app/morvalenapp.h) on
// the display. Its template 129 makes the program's document
// (document/qentxpdoc.h) in a child frame of the main window.
#include <cstdio>

#include "afx.h"
#include "afxwin.h"
#include "app/morvalenapp.h"
#include "app/ocr/ocrcommand.h"
#include "platform/display/display.h"
#include "platform/display/screenpick.h"

namespace {

class CProgramApp : public CMorvalenApp {
public:
    CProgramApp(int argc, char** argv) : m_argc(argc), m_argv(argv) {}
    ~CProgramApp() override {
        if (m_bDisplay) MorvalenDisplayStop();
    }
    BOOL ReadScreenPixel(const POINT& screen, COLORREF& colour) override { return MorvalenScreenPixel(screen, &colour); }
    void HoldPointerFor(CWnd* window, BOOL hold) override {
        if (hold && window && window->m_hWnd) MorvalenHoldPointer(window->m_hWnd);
        else MorvalenReleasePointer();
    }

protected:
    // The text-recognition sheet of the view's OCR command.
    void RegisterProgramDialogs() override { RegisterOcrSheet(m_pDefault); }
    BOOL StartDisplay() override {
        m_bDisplay = MorvalenDisplayStart(m_argc, m_argv);
        if (!m_bDisplay)
            std::fputs("morvalen: no display: set DISPLAY (or WAYLAND_DISPLAY) to a running display, or start it under "
                       "xvfb-run\n",
                       stderr);
        return m_bDisplay;
    }

private:
    int m_argc;
    char** m_argv;
    bool m_bDisplay = false;
};

}  // namespace

int main(int argc, char** argv) {
    CProgramApp app(argc, argv);
    app.SetCommandLine(argc, argv);
    return AfxWinMain(&app);
}
