/*
 * Defines the defaulted constructor and destructor of a class without data.
 */
#include "glyphkit/config/stopcriteria.h"

CStopCriteria::CStopCriteria() = default;
CStopCriteria::~CStopCriteria() = default;
