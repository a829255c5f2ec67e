// The program's side of the services that the lower libraries call through
// their hosts: message boxes, the string table and the program settings (line
// width, line types, units) for common/, raster/, raster/dialogs, vector/, document/ (the initial
// tool, the vectorisation set and the scanned raster for File New) and glyphkit (its profile
// section under the application's key).
// Registered for the life of the object (the editor's start-up makes it; the
// request server runs without it, so that it never shows a message).
#pragma once

#include <memory>

class CAppHosts {
public:
    CAppHosts();
    ~CAppHosts();
    CAppHosts(const CAppHosts&) = delete;
    CAppHosts& operator=(const CAppHosts&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
