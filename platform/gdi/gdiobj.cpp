#include "platform/gdi/gdiobj.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace morvalen::gdi {
namespace {

// The live objects, in an open-addressed table with linear probing. Every GDI
// call looks its handles up here, from any thread, so lookups take no lock:
// they probe the current slots, and only when the object is not found do they
// look again under the writers' lock, which makes a miss certain. Creating and
// deleting objects take the lock. A deletion moves the entries after it back
// (no tombstones, so the table stays as full as the live objects make it); a
// lookup racing with such a move may miss an entry, and then finds it under
// the lock. Outgrown slot arrays are kept, never freed, so that a lookup still
// probing one reads valid memory; together they stay smaller than the current.
class LiveTable {
public:
    LiveTable() { Grow(1024); }

    void Insert(const GdiObject* o) {
        std::lock_guard<std::mutex> lock(write_);
        if ((live_ + 1) * 2 > cur_->size) Grow(cur_->size * 2);
        Slots& t = *cur_;
        size_t i = Home(o, t);
        while (t.at[i].load(std::memory_order_relaxed) != 0) i = (i + 1) & t.mask;
        t.at[i].store(reinterpret_cast<uintptr_t>(o), std::memory_order_release);
        ++live_;
    }

    void Erase(const GdiObject* o) {
        std::lock_guard<std::mutex> lock(write_);
        Slots& t = *cur_;
        const uintptr_t key = reinterpret_cast<uintptr_t>(o);
        size_t i = Home(o, t);
        for (;;) {
            uintptr_t v = t.at[i].load(std::memory_order_relaxed);
            if (v == 0) return;
            if (v == key) break;
            i = (i + 1) & t.mask;
        }
        // Entries after the hole whose home lies at or before it move into it.
        for (size_t j = (i + 1) & t.mask;; j = (j + 1) & t.mask) {
            uintptr_t v = t.at[j].load(std::memory_order_relaxed);
            if (v == 0) break;
            size_t home = Home(reinterpret_cast<const GdiObject*>(v), t);
            bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (stays) continue;
            t.at[i].store(v, std::memory_order_release);
            i = j;
        }
        t.at[i].store(0, std::memory_order_release);
        --live_;
    }

    bool Contains(const GdiObject* o) {
        if (Probe(*current_.load(std::memory_order_acquire), o)) return true;
        std::lock_guard<std::mutex> lock(write_);
        return Probe(*cur_, o);
    }

private:
    struct Slots {
        size_t size, mask;
        std::unique_ptr<std::atomic<uintptr_t>[]> at;
        explicit Slots(size_t n) : size(n), mask(n - 1), at(new std::atomic<uintptr_t>[n]) {
            for (size_t i = 0; i < n; ++i) at[i].store(0, std::memory_order_relaxed);
        }
    };

    static size_t Home(const GdiObject* o, const Slots& t) {
        uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & t.mask;
    }

    static bool Probe(const Slots& t, const GdiObject* o) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(o);
        for (size_t i = Home(o, t), n = 0; n < t.size; i = (i + 1) & t.mask, ++n) {
            uintptr_t v = t.at[i].load(std::memory_order_acquire);
            if (v == key) return true;
            if (v == 0) return false;
        }
        return false;
    }

    // Under the lock: a larger slot array with every live entry, then published.
    void Grow(size_t n) {
        auto next = std::make_unique<Slots>(n);
        if (cur_) {
            for (size_t i = 0; i < cur_->size; ++i) {
                uintptr_t v = cur_->at[i].load(std::memory_order_relaxed);
                if (!v) continue;
                size_t j = Home(reinterpret_cast<const GdiObject*>(v), *next);
                while (next->at[j].load(std::memory_order_relaxed) != 0) j = (j + 1) & next->mask;
                next->at[j].store(v, std::memory_order_relaxed);
            }
        }
        cur_ = next.get();
        kept_.push_back(std::move(next));
        current_.store(cur_, std::memory_order_release);
    }

    std::mutex write_;
    Slots* cur_ = nullptr;                 // under the lock
    std::atomic<Slots*> current_{nullptr};  // for the lookups
    std::vector<std::unique_ptr<Slots>> kept_;
    size_t live_ = 0;
};

LiveTable& Table() {
    static auto* t = new LiveTable();
    return *t;
}
}  // namespace

GdiObject::GdiObject(DWORD type) : type_(type) { Table().Insert(this); }

GdiObject::~GdiObject() { Table().Erase(this); }

GdiObject* GdiObject::FromHandle(const void* handle, DWORD type) {
    if (!handle) return nullptr;
    auto* obj = static_cast<const GdiObject*>(handle);
    if (!Table().Contains(obj)) return nullptr;
    if (type != 0 && obj->type_ != type) return nullptr;
    return const_cast<GdiObject*>(obj);
}

}  // namespace morvalen::gdi

BOOL DeleteObject(const void* hObject) {
    morvalen::gdi::GdiObject* obj = morvalen::gdi::GdiObject::FromHandle(hObject);
    if (!obj) return FALSE;
    delete obj;
    return TRUE;
}

DWORD GetObjectType(const void* hObject) {
    morvalen::gdi::GdiObject* obj = morvalen::gdi::GdiObject::FromHandle(hObject);
    return obj ? obj->Type() : 0;
}

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ hObject) {
    if (!hObject) return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = nullptr;
    return ok;
}
