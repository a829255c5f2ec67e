// The document view that prints the watermark: when the print settings ask
// for it ("PrintWaterMark"), every printed page gets the first watermark of
// the program's "WaterMarks" list (the default list when the settings hold
// none), laid over the printed area.
#pragma once

#include "view/qentxpview.h"

class CWaterMarkView : public CQentXPView {
    DECLARE_DYNCREATE(CWaterMarkView)
protected:
    void OnDrawWatermark(CDC* dc, const CRect& world) override;
};
