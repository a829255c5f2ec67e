// A private settings folder for a test: for the life of the object
// XDG_CONFIG_HOME names a new temporary folder (so the per-user settings file
// is a file of the test's own); afterwards the folder is removed and the
// variable restored.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class ScopedConfigHome {
public:
    ScopedConfigHome() {
        char tmpl[] = "/tmp/mv-config-home-XXXXXX";
        if (mkdtemp(tmpl)) m_folder = tmpl;
        const char* old = getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        if (!m_folder.empty()) setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    ~ScopedConfigHome() {
        if (m_hadOld) setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder);
    }
    ScopedConfigHome(const ScopedConfigHome&) = delete;
    ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

    // Empty when no folder could be made (the variable is then left alone).
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder, m_old;
    bool m_hadOld = false;
};
