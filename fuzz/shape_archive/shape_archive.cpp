// Reads rectangles, circles, ellipses, angle dimensions and building-height
// annotations from arbitrary bytes, then measures, hits, drags, draws,
// exports and transforms what was read.
//
// Byte 0 chooses the form. Even: an archive object record as documents and
// the clipboard hold entities, read at schema 39, 40 or 65 ((byte 0 / 2) % 3).
// Odd: a JSON value tree built from the remaining bytes (member name index,
// value kind, payload), read by a rectangle, circle or ellipse
// ((byte 0 / 2) % 3); the program never parses JSON text, so readers get trees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "afx.h"
#include "vector/entangle.h"
#include "vector/entbheight.h"
#include "vector/entcircle.h"
#include "vector/entellipse.h"
#include "vector/entity.h"
#include "vector/entline.h"
#include "vector/entrect.h"
#include "common/jvalue.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"
#include "vector/vecexport.h"
#include "vector/vglobals.h"

namespace {

// Takes the drawing calls without a device.
class NullGraph : public CTGraph {
public:
    // The integer and floating scales hold the same 1000, which is also the units per pixel the
    // entry point gives the database.
    NullGraph() {
        m_nScaleX = m_nScaleY = 1000;
        m_dScaleX = m_dScaleY = 1000;
    }
    void MoveTo(int, int) override {}
    void LineTo(int, int) override {}
    void WArc(int, int, int, int, int, int, int, int, int) override {}
};

// A key byte picks a name modulo the length of this list, so 15 gives 15 % 14 = 1, "radius".
// Adding or reordering names changes the tree that an existing input builds.
const char* const kKeys[] = {"points", "radius", "angle", "type", "color", "fillcolor", "filled",
                             "layer",  "lwidth", "frame", "trans", "attributes", "text", "size"};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// A cursor over bytes it does not own. Each read moves p and lowers n by the same amount, so p
// never passes the end.
struct Reader {
    const uint8_t* p;
    size_t n;
    // Gives 0 to 255, or -1 once the input is used up; callers test for the negative value.
    int Byte() {
        if (!n) return -1;
        --n;
        return *p++;
    }
    // Eight raw bytes can form any double, including NaN and infinities. With fewer left, one byte
    // becomes a small whole number, or -1 at the end.
    double Number() {
        double d = 0;
        if (n >= sizeof d) {
            std::memcpy(&d, p, sizeof d);
            p += sizeof d;
            n -= sizeof d;
        } else {
            d = Byte();
        }
        return d;
    }
    // The length is taken modulo 24 and capped by what is left: a length byte of 30 asks for 6
    // characters.
    CString Text() {
        const int len = Byte();
        if (len < 0) return CString();
        const size_t k = std::min<size_t>(static_cast<size_t>(len) % 24, n);
        CString s(reinterpret_cast<const char*>(p), static_cast<int>(k));
        p += k;
        n -= k;
        return s;
    }
};

CJValue* Value(Reader& r, int depth);

// Holds at most nine members and stops early when no key byte is left. The key is read in its own
// statement so that it is consumed before its value. The caller owns the result.
CJObject* Object(Reader& r, int depth) {
    auto* o = new CJObject();
    const int count = r.Byte();
    for (int i = 0; i < (count < 0 ? 0 : count % 10); ++i) {
        const int k = r.Byte();
        if (k < 0) break;
        o->Set(CString(kKeys[k % kKeyCount]), Value(r, depth + 1));
    }
    return o;
}

// Kind 1 is a false boolean and kind 13 a true one: both leave 1 modulo 6, but only 13 has bit 8
// set.
CJValue* Value(Reader& r, int depth) {
    const int kind = r.Byte();
    if (kind < 0) return new CJValue();
    switch (kind % 6) {
        case 0: return new CJValue();
        case 1: return new CJBool((kind & 8) != 0);
        case 2: return new CJNumber(r.Number());
        case 3: return new CJString(r.Text());
        case 4: {
            auto* a = new CJArray();
            const int count = r.Byte();
            // The depth test bounds the recursion: from depth 6 on, an array stays empty and an
            // object becomes a null value.
            for (int i = 0; depth < 6 && i < (count < 0 ? 0 : count % 6); ++i) a->Add(Value(r, depth + 1));
            return a;
        }
        default: return depth < 6 ? static_cast<CJValue*>(Object(r, depth)) : new CJValue();
    }
}

bool IsShape(CEntity* e) {
    return dynamic_cast<CEntityRect*>(e) || dynamic_cast<CEntityCircle*>(e) || dynamic_cast<CEntityEllipse*>(e) ||
           dynamic_cast<CEntityAngle*>(e) || dynamic_cast<CEntityBuildHeight*>(e);
}

void Exercise(CEntity* e, CQZVdb* vdb) {
    e->SetVdb(vdb);
    NullGraph g;
    RECT r;
    e->GetBoundRect(&r, 2);
    CArray<CPoint, CPoint> pts;
    e->GetPoints(pts);
    CString text;
    e->GetDescription(text, 1.0);
    e->Draw(&g);
    e->HitTest(0, 0, 5, nullptr);
    // The bounds were taken before any transformation, so the tests that use them come before
    // MoveBy.
    e->HitTest(r.left, r.top, 5, &g);
    e->HitTest(0, 0, 3, &g);
    e->HitGrip(r.right, r.bottom, 5);
    RECT drag{0, 0, 7000, -3000};
    e->ConstrainOrtho(drag);
    e->DrawMoveFeedback(&g, 7000, -3000);
    e->MoveBy(7000, -3000);
    e->DrawRotateFeedback(&g, 0, 0, 0.5);
    e->Rotate(0, 0, 0.5);
    e->Scale(0, 0, 1.5, -0.5);
    CVecExport sink;
    e->ExportTo(&sink);
    std::unique_ptr<CEntity> copy(e->Clone());
    if (copy) copy->Draw(&g);
    std::unique_ptr<CEntity> split(e->SplitAtSnapPoint());
    CJObject out;
    e->WriteJson(&out, FALSE);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kSchemas[] = {39, 40, 65};
    if (size < 1) return 0;
    RegisterCurveKinds();
    // Declared ahead of the entities that point to it, so it is destroyed after them.
    CQZVdb vdb;
    vdb.m_nUnitsPerPixel = 1000;
    const int choice = data[0] >> 1;
    if (data[0] & 1) {
        Reader rd{data + 1, size - 1};
        std::unique_ptr<CJObject> o(Object(rd, 0));
        std::unique_ptr<CEntity> e;
        switch (choice % 3) {
            case 0: e = std::make_unique<CEntityRect>(); break;
            case 1: e = std::make_unique<CEntityCircle>(); break;
            default: e = std::make_unique<CEntityEllipse>(); break;
        }
        // Attached before reading, so ReadJson already runs with a database; Exercise sets it
        // again for the archive path.
        e->SetVdb(&vdb);
        e->ReadJson(o.get());
        Exercise(e.get(), &vdb);
        return 0;
    }
    g_nSchemaVersion = kSchemas[choice % 3];
    BYTE* body = const_cast<BYTE*>(data + 1);
    try {
        CEntityLoadScope scope;
        CMemFile file(body, static_cast<UINT>(size - 1), 0);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> o(ar.ReadObject(nullptr));
        if (o && !CEntityLoadScope::Adopt(o.get())) {
            o.release();  // named twice: owned elsewhere
        } else if (auto* e = dynamic_cast<CEntity*>(o.get()); e && IsShape(e)) {
            // The old schema applies to reading only; the shape is exercised under the current
            // one.
            g_nSchemaVersion = kCurrentSchemaVersion;
            Exercise(e, &vdb);
        }
    } catch (CException* e) {
        e->Delete();
    }
    // The schema is global and outlives this call, so it is also restored after an exception or a
    // rejected object.
    g_nSchemaVersion = kCurrentSchemaVersion;
    return 0;
}
