// The deferred rename of a saved raster file.
#include "acadplugin/pendingrename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "acadplugin/arxapp.h"
#include "platform/acadhost/aced.h"

namespace {
bool g_applying = false;
}  // namespace

namespace {
// Whether anyone holds a lock on the file (a loaded definition keeps its
// file under a read lock until it is unloaded).
bool Held(const CString& path) {
    int fd = ::open(path.GetString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}
}  // namespace

BOOL CPendingRename::Apply() {
    if (Held(m_strTarget)) return FALSE;
    return std::rename(m_strNew.GetString(), m_strTarget.GetString()) == 0 ? TRUE : FALSE;
}

void ApplyPendingRename() {
    if (!g_pArxApp || !g_pArxApp->m_pPendingRename || g_applying) return;
    g_applying = true;
    CPendingRename* pending = g_pArxApp->m_pPendingRename;
    if (pending->Apply()) {
        g_pArxApp->m_pPendingRename = nullptr;
        delete pending;
    }
    g_applying = false;
}

void ApplyPendingRenameAtUnload() {
    if (!g_pArxApp || !g_pArxApp->m_pPendingRename) return;
    CPendingRename* pending = g_pArxApp->m_pPendingRename;
    g_pArxApp->m_pPendingRename = nullptr;
    if (!pending->Apply())
        acutPrintf("\nThe saved raster %s could not replace %s.\n", pending->NewFile().GetString(),
                   pending->Target().GetString());
    delete pending;
}
