// CStopCriteria: the (empty) stop criteria of a training run.
#pragma once

#include "afx.h"
#include "glyphkit/glyphkit_api.h"

class GLYPHKIT_API CStopCriteria : public CObject {
public:
    CStopCriteria();
    ~CStopCriteria() override;
};
