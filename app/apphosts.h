// The program's side of the services that the lower libraries call through
// their hosts: message boxes and the string table of the program for common/,
// raster/ and vector/. Registered for the life of the object (the editor's
// start-up makes it; the request server runs without it, so that it never
// shows a message).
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
