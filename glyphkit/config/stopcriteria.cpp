#include "stopcriteria.h"

CStopCriteria::CStopCriteria() = default;
CStopCriteria::~CStopCriteria() = default;
