// Scripts of the host: typed lines and display directives.
#include "platform/acadhost/acscript.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

bool number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end && !*end && std::isfinite(v);
}

}  // namespace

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

bool CAcadScript::Bad(const std::string& why) {
    if (m_error.empty()) m_error = "line " + std::to_string(m_next) + ": " + why;
    m_next = m_lines.size();
    return false;
}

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
        if (args[0] == "Escape") return Step::Cancel;
        if (args[0] == "Return" || args[0] == "Enter") return Step::Enter;
        if (!win.ScriptDirective(name, args, why)) return Bad(why), Step::Bad;
        return Step::Other;
    }
    if (name == "wait") {
        double ms;
        if (args.size() != 1 || !number(args[0], ms) || ms < 0 || ms > kMaxWaitMs)
            return Bad("!wait takes 0 to 600000 milliseconds"), Step::Bad;
        win.Wait(int(ms));
        return Step::Other;
    }
    if (name == "answer") {
        size_t at = line.find("answer") + 6;
        m_answers.push_back(at < line.size() ? line.substr(at + 1) : std::string());
        return Step::Other;
    }
    if (name == "set" || name == "press" || name == "shot") {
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
    while (true) {
        std::string typed;
        Step step = Take(typed);
        if (step == Step::End || step == Step::Bad) break;
        if (step == Step::Typed) m_session.TypeLine(typed);
        else if (step == Step::Enter) m_session.TypeLine("");
        m_session.RunPosted();
    }
    m_session.SetInput(before);
    return m_error.empty();
}
