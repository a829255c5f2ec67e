// Status text, progress and the Escape poll of the vectoriser's stages, all
// through the vectorize host and only while it has a main frame.
#pragma once

#include "vectorize/vectorizehost.h"
#include "winapi.h"

// Escape is down, or was pressed since the last poll.
inline bool EscapePolled() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0; }

struct StatusScope {
    IVectorizeHost& host;
    bool active;
    explicit StatusScope(UINT id) : host(GetVectorizeHost()), active(host.HasMainFrame()) {
        if (active) host.SetStatusTextId(id);
    }
    void Progress(int pct) {
        if (active) host.SetProgress(pct);
    }
    bool Escape() { return active && EscapePolled(); }
    void Clear() {
        if (active) {
            host.SetProgress(0);
            host.SetStatusText(CString());
        }
    }
};

// Progress in 1 % steps of a position that moves forward by any amount: Due
// tells when the position has passed the next step (then the stage shows
// progress and polls Escape).
class ProgressSteps {
public:
    explicit ProgressSteps(ULONGLONG size) : m_size(size), m_step(size / 100 + 1), m_next(0) {}
    bool Due(ULONGLONG position) {
        if (position < m_next) return false;
        m_next = (position / m_step + 1) * m_step;
        return true;
    }
    int Percent(ULONGLONG position) const { return m_size ? int(position * 100 / m_size) : 0; }

private:
    ULONGLONG m_size, m_step, m_next;
};
