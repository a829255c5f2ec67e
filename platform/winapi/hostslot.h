// The one shape of a service that a higher layer registers with a lower one
// (a library's host, the key-state source): a slot holding what is registered,
// and a scoped setter for tests.
#pragma once

// The registered host of interface Host, or the built-in default (a plain
// Host) while none is registered; Get never gives null. Set registers a host,
// null restores the default, and returns the previous one (null when that was
// the default). The slot never owns what is registered.
template <class Host>
class CHostSlot {
public:
    Host& Get() { return m_pHost ? *m_pHost : m_default; }
    Host* Set(Host* pHost) {
        Host* pOld = m_pHost;
        m_pHost = pHost;
        return pOld;
    }

private:
    Host m_default;
    Host* m_pHost = nullptr;
};

// Registers value through Set (which returns what it replaced) for the
// lifetime of the object and puts the previous registration back when it
// ends. Each library names its own, e.g. ScopedRasterHost:
//     ScopedRasterHost scope(&double);
template <class T, T (*Set)(T)>
class CScopedSetter {
public:
    explicit CScopedSetter(T value) : m_previous(Set(value)) {}
    ~CScopedSetter() { Set(m_previous); }
    CScopedSetter(const CScopedSetter&) = delete;
    CScopedSetter& operator=(const CScopedSetter&) = delete;

private:
    T m_previous;
};
