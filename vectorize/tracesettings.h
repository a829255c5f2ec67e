// The vectorisation parameter set as far as the tracers read it. The full set
// (profile, document and XML forms, layer rules) extends this class; the
// sixteen parameters keep their order.
#pragma once

#include "afxstr.h"

class CVSettings {
public:
    CString name;
    int details = 0;
    int nois = 0;
    int lines = 0;
    int lwidth = 0;  // 0 or less: outline tracing; above 0: centre-line tracing
    int dpi = 0;     // resolution of the raster being traced, set by the trace call
    int segs = 0;
    int polarcbez = 0;
    int laysep = 0;
    int penass = 0;
    int minpath = 0;
    int minlink = 0;
    int compdist = 0;
    int angdiff = 0;
    int widthadapt = 0;
    int maxradie = 0;
    int minradie = 0;
};
