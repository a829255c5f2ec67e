// A CAD host (the DWG or the DGN host) rendering into a scratch image draws
// black on white with thin lines, whatever the view shows: for the life of
// the object black and white is switched on unless "BwDWG" has it on already,
// a white background when "DarkDWG" gave the drawing a dark one, and line
// weights off when "ThickLinesDWG" shows them. Each switch is put back when
// the object goes.
#pragma once

#include "view/viewhost.h"

template <class Host>
class CCadBlackOnWhite {
public:
    explicit CCadBlackOnWhite(Host& host)
        : m_host(host), m_bBw(SettingOn("BwDWG")), m_bDark(SettingOn("DarkDWG")), m_bThick(SettingOn("ThickLinesDWG")) {
        if (!m_bBw) m_host.SetBlackAndWhite(TRUE, FALSE);
        if (m_bDark) m_host.SetWhiteBackground(TRUE, FALSE);
        if (m_bThick) m_host.ShowLineWeights(FALSE, FALSE);
    }
    ~CCadBlackOnWhite() {
        if (!m_bBw) m_host.SetBlackAndWhite(FALSE, FALSE);
        if (m_bDark) m_host.SetWhiteBackground(FALSE, FALSE);
        if (m_bThick) m_host.ShowLineWeights(TRUE, FALSE);
    }
    CCadBlackOnWhite(const CCadBlackOnWhite&) = delete;
    CCadBlackOnWhite& operator=(const CCadBlackOnWhite&) = delete;

private:
    static BOOL SettingOn(LPCTSTR key) {
        int value = 0;
        GetViewHost().GetSetting(key, value);
        return value != 0;
    }

    Host& m_host;
    const BOOL m_bBw, m_bDark, m_bThick;
};
