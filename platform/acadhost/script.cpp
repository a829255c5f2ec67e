// Scripts of the host: typed lines and display directives.
#include "platform/acadhost/acscript.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/mfc/win/wndstate.h"
#include "platform/mfc/win/winhooks.h"

namespace {

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The whole text must be one finite number: "12x" leaves an unread x and "1e999" overflows to
// infinity, so both are refused. v is written even when the result is false, so callers must test
// the result first.
bool number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end && !*end && std::isfinite(v);
}

}  // namespace

// Splits at \n and drops one \r before it, so "a\r\n\r\nb\n" gives "a", "" and "b". A blank line
// in the middle counts, since it is typed as Enter; the newline at the very end adds no line.
CAcadScript::CAcadScript(CAcadSession& session, const std::string& text) : m_session(session) {
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// The first error is kept. m_next has already moved past the line being read, so it is that line's
// number counted from 1; callers must advance it before they call this. Setting it to the end then
// stops Take, DialogStep and Next alike.
bool CAcadScript::Bad(const std::string& why) {
    if (m_error.empty()) m_error = "line " + std::to_string(m_next) + ": " + why;
    m_next = m_lines.size();
    return false;
}

// Uses up one line and sorts it: plain text comes back in typed, a directive is carried out here
// or turned into a step. Run, Next and DialogStep all read through the same m_next, so a line
// taken by one is gone for the others.
CAcadScript::Step CAcadScript::Take(std::string& typed) {
    if (!m_error.empty() || m_next >= m_lines.size()) return Step::End;
    const std::string& line = m_lines[m_next++];
    if (line.size() > kMaxLine) return Bad("longer than 4 KiB"), Step::Bad;
    if (line.empty() || line[0] != '!') {
        AcGePoint3d p;
        if (line.find(',') != std::string::npos && !CAcadSession::ParsePoint(line, p)) {
            // A point beyond the limits is a bad line; any other text is typed as it is.
            double a = 0, b = 0;
            size_t comma = line.find(',');
            // "2e9,5" fails ParsePoint, yet both parts are numbers and the first is too large, so
            // the script stops. "a,b" has no numbers and is typed on. With no second comma the
            // length computed for substr wraps to a huge count, which substr cuts to the end of
            // the line.
            if (number(line.substr(0, comma), a) && number(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1), b) &&
                (std::fabs(a) > kMaxCoordinate || std::fabs(b) > kMaxCoordinate))
                return Bad("coordinates beyond 1e9"), Step::Bad;
        }
        typed = line;
        return Step::Typed;
    }
    std::vector<std::string> w = words(line.substr(1));
    if (w.empty()) return Bad("an empty directive"), Step::Bad;
    const std::string name = w[0];
    std::vector<std::string> args(w.begin() + 1, w.end());
    // The first need words must be numbers within the limit; up to optional more may follow, each
    // "shift" or "ctrl". With need 2 and optional 2, "10 20 shift" passes and "10 shift" does not.
    auto coords = [&](size_t need, size_t optional) {
        if (args.size() < need || args.size() > need + optional) return false;
        for (size_t i = 0; i < need; ++i) {
            double v;
            if (!number(args[i], v) || std::fabs(v) > kMaxCoordinate) return false;
        }
        for (size_t i = need; i < args.size(); ++i)
            if (args[i] != "shift" && args[i] != "ctrl") return false;
        return true;
    };
    // Without host windows the interface's own default methods answer, so the directives below
    // need no null test.
    IAcadHostWindows fallback;
    IAcadHostWindows& win = m_session.Windows() ? *m_session.Windows() : fallback;
    std::string why;
    if (name == "click" || name == "rclick" || name == "move" || name == "drag") {
        bool ok = name == "drag" ? coords(4, 0) : name == "click" ? coords(2, 2) : coords(2, 0);
        if (!ok) return Bad("!" + name + ": bad coordinates"), Step::Bad;
        if (!win.ScriptDirective(name, args, why)) return Bad(why), Step::Bad;
        return Step::Other;
    }
    if (name == "key") {
        if (args.size() != 1) return Bad("!key takes one key name"), Step::Bad;
        // Escape and Enter are not sent to the windows but handed back as steps, because their
        // meaning depends on the reader: Next makes them prompt input, DialogStep closes the
        // dialog, and Run types an empty line for Enter.
        if (args[0] == "Escape") return Step::Cancel;
        if (args[0] == "Return" || args[0] == "Enter") return Step::Enter;
        if (!win.ScriptDirective(name, args, why)) return Bad(why), Step::Bad;
        return Step::Other;
    }
    if (name == "wait") {
        double ms;
        // The range is tested on the double, before the cast to int below, so a huge number cannot
        // overflow it.
        if (args.size() != 1 || !number(args[0], ms) || ms < 0 || ms > kMaxWaitMs)
            return Bad("!wait takes 0 to 600000 milliseconds"), Step::Bad;
        win.Wait(int(ms));
        return Step::Other;
    }
    if (name == "answer") {
        // The answer is the raw rest of the line after one separator, so blanks inside a path
        // survive: "!answer my file.dwg" queues "my file.dwg". A bare "!answer" queues an empty
        // text, which still counts as an answer given.
        size_t at = line.find("answer") + 6;
        m_answers.push_back(at < line.size() ? line.substr(at + 1) : std::string());
        return Step::Other;
    }
    if (name == "set" || name == "press" || name == "shot") {
        // "set" needs an id and a value, and the value may run over several words; the other two
        // take exactly one word.
        size_t need = name == "set" ? 2 : 1;
        if (args.size() < need || (name != "set" && args.size() != need))
            return Bad("!" + name + ": wrong number of words"), Step::Bad;
        // Headless, the view is shot off screen at the screen size.
        if (name == "shot" && !m_session.Windows()) {
            if (!m_session.SaveViewPng(args[0], why)) return Bad("!shot: " + why), Step::Bad;
            return Step::Other;
        }
        if (!win.ScriptDirective(name, args, why)) return Bad(why), Step::Bad;
        return Step::Other;
    }
    return Bad("unknown directive !" + name), Step::Bad;
}

// Answers are used up in the order they were queued. given tells an empty answer from none at all,
// which the returned text alone could not.
std::string CAcadScript::TakeAnswer(bool& given) {
    given = !m_answers.empty();
    if (!given) return {};
    std::string a = m_answers.front();
    m_answers.pop_front();
    return a;
}

namespace {

// Takes a button name, spelled exactly, or a number from 1 to 65535. Base 0 lets strtol read
// "0x10" as 16 and "010" as 8. The result 0 means no id.
int controlId(const std::string& word) {
    static const std::pair<const char*, int> named[] = {{"OK", IDOK}, {"IDOK", IDOK}, {"Cancel", IDCANCEL},
                                                        {"IDCANCEL", IDCANCEL}, {"Yes", IDYES}, {"No", IDNO}};
    for (const auto& [n, id] : named)
        if (word == n) return id;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 0);
    return !word.empty() && end && !*end && v > 0 && v < 0x10000 ? int(v) : 0;
}

// Makes a menu text comparable with a script's answer: "&Open\tCtrl+O" becomes "Open", as the
// shortcut after the tab is cut off.
std::string withoutAmpersands(const CString& text) {
    std::string out;
    for (char c : std::string(text.GetString()))
        if (c != '&') out += c;
    size_t tab = out.find('\t');
    return tab == std::string::npos ? out : out.substr(0, tab);
}

// Searches depth first, so the first match in menu order wins, submenus included. Entries with id
// 0 are passed over, since 0 is the result for no match.
UINT menuCommand(const CMenu& menu, const std::string& text) {
    for (const CMenu::Item& it : menu.Items()) {
        if (it.popup) {
            if (UINT id = menuCommand(*it.popup, text)) return id;
        } else if (it.id && withoutAmpersands(it.text) == text) {
            return it.id;
        }
    }
    return 0;
}

// A CDialog ends through EndDialog; any other window run modally has just its modal loop to end.
void endDialog(CWnd* dialog, int result) {
    if (auto* d = dynamic_cast<CDialog*>(dialog)) d->EndDialog(result);
    else dialog->EndModalLoop(result);
}

}  // namespace

// Works "!set" and "!press" on the open dialog. The line must start with '!', which DialogStep has
// checked. A false result always comes from Bad, so the script has stopped by then.
bool CAcadScript::DialogDirective(CWnd* dialog, const std::string& name, const std::string& line) {
    std::vector<std::string> w = words(line.substr(1));
    const int id = w.size() >= 2 ? controlId(w[1]) : 0;
    CWnd* ctl = id ? dialog->GetDlgItem(id) : nullptr;
    if (name == "press") {
        if (w.size() != 2) return Bad("!press: wrong number of words");
        if (!ctl && (id == IDOK || id == IDCANCEL)) {
            endDialog(dialog, id);  // a dialog without the button
            return true;
        }
        if (!ctl) return Bad("!press: the dialog has no control " + w[1]);
        AfxUserClick(ctl);
        return true;
    }
    if (w.size() < 3) return Bad("!set: wrong number of words");
    if (!ctl) return Bad("!set: the dialog has no control " + w[1]);
    // The value: the rest of the line after the id.
    size_t at = line.find(w[1]) + w[1].size();
    // For "!set 1001 two words" the value is "two words". At least three words were found above,
    // so a character other than a blank does follow the id. Blanks at the end stay, which makes "5
    // " a text and not a number.
    std::string value = line.substr(line.find_first_not_of(' ', at));
    AFX_WNDSTATE* st = ctl->State();
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    const bool isNumber = end && !*end;
    // A control without state falls to the default branch and gets the value as text.
    switch (st ? st->kind : AfxCtl::Static) {
    case AfxCtl::CheckBox:
    case AfxCtl::RadioButton:
        // "0" means off and any other value on. The click is made just when the present state
        // differs, since a needless click on a check box would flip it the wrong way.
        if (bool(dialog->IsDlgButtonChecked(id)) != (value != "0")) AfxUserClick(ctl);
        return true;
    case AfxCtl::ListBox:
    case AfxCtl::TabCtrl:
    case AfxCtl::ListCtrl:
        if (!isNumber) return Bad("!set: " + w[1] + " takes a row number");
        AfxUserSelect(ctl, int(n));
        return true;
    case AfxCtl::ComboBox:
        // The low two bits of the style hold the kind of combo box. A pure drop-down list has no
        // edit field, so it takes a row number; the other kinds take text.
        if ((st->style & 3) == CBS_DROPDOWNLIST) {
            if (!isNumber) return Bad("!set: " + w[1] + " takes a row number");
            AfxUserSelect(ctl, int(n));
        } else {
            AfxUserSetText(ctl, value.c_str());
        }
        return true;
    case AfxCtl::Slider:
    case AfxCtl::ScrollBar:
    case AfxCtl::Spin:
        if (!isNumber) return Bad("!set: " + w[1] + " takes a number");
        AfxUserScroll(ctl, int(n));
        return true;
    default: break;
    }
    AfxUserSetText(ctl, value.c_str());
    return true;
}

// Works one script line on the open dialog. True means the line was carried out; false means that
// no line is left, the window is gone, or the script failed, in which case the dialog has been
// cancelled.
bool CAcadScript::DialogStep(CWnd* dialog) {
    if (!m_error.empty() || m_next >= m_lines.size() || !dialog || !::IsWindow(dialog->m_hWnd)) return false;
    // The line is looked at before it is used up, because "set" and "press" must go to this
    // dialog; Take would send them to the host windows instead.
    const std::string& line = m_lines[m_next];
    std::vector<std::string> w = line.size() > 1 && line[0] == '!' ? words(line.substr(1)) : std::vector<std::string>{};
    if (w.empty() || line.size() > kMaxLine) {
        // Typed text has no prompt while the dialog waits: the script stops there.
        ++m_next;
        Bad(line.size() > kMaxLine ? "longer than 4 KiB" : "a dialog is open; the line cannot be typed");
        endDialog(dialog, IDCANCEL);
        return false;
    }
    if (w[0] == "set" || w[0] == "press") {
        // Advances first so that an error raised in DialogDirective names this line.
        ++m_next;
        if (!DialogDirective(dialog, w[0], line)) {
            endDialog(dialog, IDCANCEL);
            return false;
        }
        return true;
    }
    std::string typed;
    switch (Take(typed)) {
    case Step::Cancel: endDialog(dialog, IDCANCEL); return true;
    case Step::Enter: endDialog(dialog, IDOK); return true;
    case Step::Other: return true;
    default: break;
    }
    // Reached when Take refused the line. The dialog is cancelled so that its modal loop does not
    // wait for a script that has stopped.
    endDialog(dialog, IDCANCEL);
    return false;
}

// Answers the session's prompts while a command runs, which is how the lines after a command line
// become its input. A directive gives Idle, so the prompt asks again and gets the following line;
// a failed or finished script gives End.
AcadInput CAcadScript::Next(const std::string&) {
    std::string typed;
    switch (Take(typed)) {
    case Step::Typed: return {AcadInput::Line, typed};
    case Step::Cancel: return {AcadInput::Cancel, {}};
    case Step::Enter: return {AcadInput::Line, {}};
    case Step::Other: return {AcadInput::Idle, {}};
    case Step::Bad:
    case Step::End: break;
    }
    return {AcadInput::End, {}};
}

bool CAcadScript::Run() {
    IAcadInputSource* before = nullptr;
    m_session.SetInput(this);
    // The user's side of boxes, file dialogs and menus: the answers given.
    AFX_MSGBOX_HOOK boxes = AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT type) {
        // The text goes to the history because no box is shown to read it from.
        m_session.AddHistory(text.GetString());
        bool given = false;
        const std::string a = TakeAnswer(given);
        // The low four bits of the type hold the set of buttons; the icon and default button lie
        // above them.
        const UINT buttons = type & 0xF;
        if (given) {
            // The names must match exactly, "Yes" and not "yes". An answer that matches none is
            // used up all the same, and the box is then closed as if none was given.
            for (const auto& [name, id] : {std::pair<const char*, int>{"Yes", IDYES}, {"No", IDNO}, {"OK", IDOK},
                                           {"Cancel", IDCANCEL}, {"Retry", IDRETRY}, {"Abort", IDABORT}, {"Ignore", IDIGNORE}})
                if (a == name) return id;
        }
        // A question is answered No; a box without one closed as it offers.
        if (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) return IDNO;
        if (buttons == MB_OKCANCEL || buttons == MB_RETRYCANCEL) return IDCANCEL;
        return IDOK;
    });
    AFX_COMMONDLG_HOOK files = AfxSetCommonDialogHook([this](CCommonDialog* d) -> INT_PTR {
        bool given = false;
        const std::string a = TakeAnswer(given);
        auto* f = dynamic_cast<CFileDialog*>(d);
        // One answer is used up by each common dialog, whatever its kind. An empty answer cancels,
        // as does having none.
        if (!given || !f || a.empty()) return IDCANCEL;
        f->m_strFileName = a.c_str();
        f->m_selected = {CString(a.c_str())};
        return IDOK;
    });
    AFX_POPUP_HOOK menus = AfxSetPopupMenuHook([this](const CMenu& menu, CPoint, CWnd*) -> UINT {
        bool given = false;
        const std::string a = TakeAnswer(given);
        // 0 tells the menu's caller that nothing was picked, both without an answer and when no
        // entry has that text.
        return given ? menuCommand(menu, a) : 0;
    });
    // With the lines "ZOOM" and "E", the first pass types ZOOM, its prompt fetches "E" through
    // Next, and the second pass finds the end. The loop therefore sees just the lines that no
    // prompt or dialog has taken.
    while (true) {
        std::string typed;
        Step step = Take(typed);
        if (step == Step::End || step == Step::Bad) break;
        // A modal dialog the line opens is worked by the lines after it.
        AfxPushModalDriver([this](CWnd* dialog) { return DialogStep(dialog); });
        if (step == Step::Typed) m_session.TypeLine(typed);
        else if (step == Step::Enter) m_session.TypeLine("");
        // A click or key may have posted a command without typing anything, so it is run here,
        // while the modal driver is still in place for dialogs it opens.
        m_session.RunPosted();
        AfxClearModalDrivers();
    }
    // The hooks capture this, so the former ones must be back before the script object can go
    // away.
    AfxSetPopupMenuHook(menus);
    AfxSetCommonDialogHook(files);
    AfxSetMessageBoxHook(boxes);
    m_session.SetInput(before);
    return m_error.empty();
}
