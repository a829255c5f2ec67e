// The sample program: the sample frame under a display (DISPLAY set, or run
// through xvfb-run); with --dialog it opens the sample dialog first.
#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/display/sample.h"

int main(int argc, char** argv) {
    if (!MorvalenDisplayStart(argc, argv)) {
        fprintf(stderr, "morvalen_display_sample: no display (set DISPLAY or run under xvfb-run)\n");
        return 2;
    }
    int rc;
    {
        CSampleApp app;
        if (!app.InitInstance()) {
            rc = app.ExitInstance();
        } else {
            if (argc > 1 && strcmp(argv[1], "--dialog") == 0) app.m_pMainWnd->PostMessage(WM_COMMAND, ID_SAMPLE_OPTIONS);
            rc = app.Run();
        }
    }
    MorvalenDisplayStop();
    return rc;
}
