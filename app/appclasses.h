// The serialisable classes of the program: the one list of the class names
// that archives store and that the framework creates objects from
// (CRuntimeClass::FromName). An entry without a class names one that the
// program does not hold yet; the entry gets its class when the class comes.
#pragma once

#include <vector>

#include "afx.h"

struct CAppSerialClass {
    const char* name;
    CRuntimeClass* pClass;   // null: not in the program yet
};

// The 46 classes in the program's order.
const std::vector<CAppSerialClass>& AppSerialClasses();

// Links every class of the list into the program, so that each is registered
// by name; returns how many are.
int RegisterAppSerialClasses();
