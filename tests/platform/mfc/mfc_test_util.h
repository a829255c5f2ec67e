// Helpers for tests of code that throws framework exceptions by pointer.
#pragma once

#include <gtest/gtest.h>

#include "afx.h"

// Runs f and returns the cause-free class of what it threw (null when nothing
// was thrown); the exception is released.
template <class F>
const CRuntimeClass* ThrownClass(F&& f) {
    try {
        f();
    } catch (CException* e) {
        const CRuntimeClass* c = e->GetRuntimeClass();
        e->Delete();
        return c;
    }
    return nullptr;
}

// The cause of a thrown CArchiveException / CFileException; -1 when something
// else (or nothing) was thrown.
template <class E, class F>
int ThrownCause(F&& f) {
    try {
        f();
    } catch (E* e) {
        int cause = e->m_cause;
        e->Delete();
        return cause;
    } catch (CException* e) {
        e->Delete();
        return -2;
    }
    return -1;
}

#define EXPECT_THROWS_MFC(expr, cls) EXPECT_EQ(ThrownClass([&] { (void)(expr); }), RUNTIME_CLASS(cls))
