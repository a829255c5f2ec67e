// The deferred rename of a saved raster file.
#include "acadplugin/pendingrename.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <sys/stat.h>

#include "acadplugin/arxapp.h"
#include "platform/acadhost/aced.h"
#include "platform/acadhost/acraster.h"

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
    struct stat st{};
    if (::stat(m_strNew.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return FALSE;
    // The drawing's own definition lets go of the target while it is renamed
    // and shows the new file afterwards.
    AcDbDatabase* db = m_defId.isNull() || !m_defId.isValid() ? nullptr : m_defId.database();
    AcApDocument* doc = db ? db->document() : nullptr;
    if (doc && acDocManager && acDocManager->lockDocument(doc, AcAp::kWrite, nullptr, nullptr, false) != Acad::eOk)
        doc = nullptr;
    AcDbRasterImageDef* def = nullptr;
    if (db && acdbOpenObject(def, m_defId, AcDb::kForWrite) != Acad::eOk) def = nullptr;
    const bool wasLoaded = def && def->isLoaded();
    if (wasLoaded) def->unload(false);
    const bool renamed = !Held(m_strTarget) && std::rename(m_strNew.GetString(), m_strTarget.GetString()) == 0;
    if (def) {
        if (wasLoaded) def->load();
        def->close();
    }
    if (doc) acDocManager->unlockDocument(doc);
    return renamed ? TRUE : FALSE;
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
