// Registration of the test-only line kind.
#include "tests/vector/vectortest.h"

IMPLEMENT_SERIAL(CTestLine, CObject, 1)
MORVALEN_ENTITY_KIND(CTestLine, CTestLine::kCode)
