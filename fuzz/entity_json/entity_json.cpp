// Builds a JSON value tree from arbitrary bytes (the program writes JSON and
// never parses it, so readers get trees) and lets a text entity and a plain
// entity read it. Bytes: member name index, value kind, payload; arrays and
// objects nest up to a small depth.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vector/entity.h"
#include "vector/enttext.h"
#include "common/jvalue.h"
#include "vector/vdb.h"

namespace {

const char* const kKeys[] = {"frame", "trans", "color", "fillcolor", "layer", "filled", "lwidth", "ltype",
                             "page", "attributes", "points", "text", "font", "size", "weight", "italic",
                             "angle", "locked", "visible", "type", "id"};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// Cursor over the input bytes, which it does not own; p and n must move together so that no read
// passes the end.
struct Reader {
    const uint8_t* p;
    size_t n;
    // Gives 0 to 255, or -1 once the input is used up, which callers must test before taking a
    // remainder.
    int Byte() {
        if (!n) return -1;
        --n;
        return *p++;
    }
    // The length byte is reduced modulo 40 and then cut to what is left: 45 asks for 5 characters,
    // but gets 3 if only 3 remain.
    CString Text() {
        int len = Byte();
        if (len < 0) return CString();
        size_t k = std::min<size_t>(static_cast<size_t>(len) % 40, n);
        CString s(reinterpret_cast<const char*>(p), static_cast<int>(k));
        p += k;
        n -= k;
        return s;
    }
    // Eight raw bytes can form any double, including NaN and infinities. With fewer left, a single
    // byte is the value, or -1 at the end.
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
};

CJValue* Value(Reader& r, int depth);

CJObject* Object(Reader& r, int depth) {
    auto* o = new CJObject();
    int count = r.Byte();
    for (int i = 0; i < (count < 0 ? 0 : count % 12); ++i) {
        int k = r.Byte();
        if (k < 0) break;
        // Key byte 25 picks index 4, "layer". The same name may come up twice in one object.
        o->Set(CString(kKeys[k % kKeyCount]), Value(r, depth + 1));
    }
    return o;
}

// The caller owns the result. The remainder picks the kind and bit 3 the truth value, so 7 is
// false and 13 is true.
CJValue* Value(Reader& r, int depth) {
    int kind = r.Byte();
    if (kind < 0) return new CJValue();
    switch (kind % 6) {
        case 0: return new CJValue();
        case 1: return new CJBool((kind & 8) != 0);
        case 2: return new CJNumber(r.Number());
        case 3: return new CJString(r.Text());
        case 4: {
            auto* a = new CJArray();
            int count = r.Byte();
            // From depth 6 on arrays stay empty and objects become plain values, which bounds the
            // recursion.
            for (int i = 0; depth < 6 && i < (count < 0 ? 0 : count % 8); ++i) a->Add(Value(r, depth + 1));
            return a;
        }
        default: return depth < 6 ? static_cast<CJValue*>(Object(r, depth)) : new CJValue();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    // Declared before the entities, so the tree outlives both of them.
    std::unique_ptr<CJObject> o(Object(r, 0));
    CQZVdb vdb;
    CEntityText t;
    t.ReadJson(o.get());
    CEntity e;
    e.ReadJson(o.get());
    CJObject out;
    t.WriteJson(&out, FALSE);
    return 0;
}
