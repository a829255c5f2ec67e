// Reads arbitrary bytes as a drawing-manager container record and imports
// what reads into a vector database. A record either reads whole or leaves
// nothing behind; the container version is back at rest afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "afx.h"
#include "document/lvq.h"
#include "vector/markup.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BYTE empty = 0;
    CMemFile file(size ? const_cast<BYTE*>(data) : &empty, static_cast<UINT>(size), 0);
    CLvq lvq;
    bool failed = false;
    try {
        CArchive ar(&file, CArchive::load);
        lvq.Serialize(ar);
    } catch (CException* e) {
        e->Delete();
        failed = true;
    }
    if (failed && (!lvq.m_objects.IsEmpty() || !lvq.m_layers.IsEmpty() || lvq.m_bLoaded)) std::abort();
    g_nContainerVersion = 9;
    if (lvq.m_bLoaded) {
        CQZVdb vdb;
        ImportLvq(vdb, &lvq);
        if (g_nUndoSuspend != 0) std::abort();
    }
    return 0;
}
