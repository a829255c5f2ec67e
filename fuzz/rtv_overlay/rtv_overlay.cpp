// Reads arbitrary bytes as an "RTV1" markup overlay, without a document and
// with a drawing frame. A refused file adds nothing; whatever reads is a
// markup object with the overlay's colour and width.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "afxfile.h"
#include "document/lvq.h"
#include "document/rtvreader.h"
#include "vector/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static BYTE empty = 0;
    CRtvFrame frames[2];
    frames[1].kind = CRtvFrame::Drawing;
    frames[1].minX = -5, frames[1].minY = 7, frames[1].extentHeight = 100, frames[1].factor = 1e5;
    for (const CRtvFrame& frame : frames) {
        CMemFile file(size ? const_cast<BYTE*>(data) : &empty, static_cast<UINT>(size), 0);
        CLvq lvq;
        const BOOL ok = ReadRtvFile(lvq, file, frame);
        if (!ok && !lvq.m_objects.IsEmpty()) std::abort();
        for (POSITION p = lvq.m_objects.GetHeadPosition(); p;) {
            auto* o = dynamic_cast<CAnnObj*>(lvq.m_objects.GetNext(p));
            if (!o || o->m_crColor != 255 || o->m_nLineWidth != 3) std::abort();
        }
    }
    return 0;
}
