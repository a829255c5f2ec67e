// The host without a display: its application object ("acadhost") and an MDI
// frame with dock bars as the framework's objects, never shown. Modules find
// the frame (their bars dock in it), keep their profile values in the host's
// settings store through the application object, and their thread timers run
// while a script waits (!wait pumps the thread's messages and timers, then
// runs the text they posted). A script's !shot paints the view off screen;
// the other display directives need the display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/acadhost/acadhost.h"

class CWinApp;

class CAcadHeadless : public IAcadHostWindows {
public:
    explicit CAcadHeadless(CAcadSession& session);
    ~CAcadHeadless() override;  // Destroy()
    CAcadHeadless(const CAcadHeadless&) = delete;
    CAcadHeadless& operator=(const CAcadHeadless&) = delete;

    // Makes the application object and the frame and joins the session as
    // its windows; false when the frame cannot be made.
    bool Create();
    // Leaves the session, destroys the frame and the application object.
    void Destroy();

    CMDIFrameWnd* Frame() override { return m_frame; }
    bool ScriptDirective(const std::string& name, const std::vector<std::string>& args, std::string& error) override;
    void Wait(int milliseconds) override;

private:
    CAcadSession& m_session;
    std::unique_ptr<CWinApp> m_app;
    CMDIFrameWnd* m_frame = nullptr;  // deletes itself when destroyed
};
