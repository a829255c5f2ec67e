// The host's scripts: one line each, typed into the command line (then
// Enter), or a "!" directive:
//   !click X Y [shift] [ctrl]   !rclick X Y   !move X Y   !drag X0 Y0 X1 Y1
//                               (view pixels, queued as real input)
//   !key NAME                   (Escape cancels, Enter answers; others go to the view)
//   !wait MS                    (the display's timers and input run meanwhile)
//   !answer TEXT                (the next box, file dialog or menu)
//   !set ID VALUE   !press ID   (the open dialog: lines while a modal
//                               dialog is open work it; a typed line then is a
//                               bad line and the dialog is cancelled)
//                               !shot FILE.png
//                               (headless: the view painted off screen)
// While the script runs, message boxes, file dialogs and popup menus take
// the texts !answer gave, oldest first ("Yes", "No", "OK", "Cancel"; a
// path; an item's text); without one a question is answered No, a file
// dialog and a menu are cancelled. Box texts go to the history.
// Each line runs until the host is idle. A prompt of a running command takes
// the next lines. Limits: lines up to 4 KiB, coordinates within +-1e9, waits
// up to 600 s; a line past them, an unknown directive or one the host cannot
// do is a bad line: the script stops there.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/acadhost/acadhost.h"

class CWnd;

class CAcadScript : public IAcadInputSource {
public:
    CAcadScript(CAcadSession& session, const std::string& text);
    // Runs every line; false at a bad line (Error() names it).
    bool Run();
    const std::string& Error() const { return m_error; }
    AcadInput Next(const std::string& prompt) override;
    // The texts !answer gave, for the boxes that take them.
    std::deque<std::string>& Answers() { return m_answers; }
    // Works the modal dialog open now with the next lines (the driver of its
    // loop); false once the lines have nothing more for it.
    bool DialogStep(CWnd* dialog);

    static constexpr size_t kMaxLine = 4096;
    static constexpr double kMaxCoordinate = 1e9;
    static constexpr int kMaxWaitMs = 600000;

private:
    enum class Step { Typed, Cancel, Enter, Other, Bad, End };
    Step Take(std::string& typed);
    bool Bad(const std::string& why);
    bool DialogDirective(CWnd* dialog, const std::string& name, const std::string& line);
    std::string TakeAnswer(bool& given);

    CAcadSession& m_session;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_error;
    std::deque<std::string> m_answers;
};
