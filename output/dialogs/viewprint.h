// The print dialog and the raster preview for a document view: CDoPrint and
// CDPreviewToFile on the view's print settings and print loop.
#pragma once

class CQentXPView;
struct CPrintDialogValues;

// CDoPrint on the values (the all-documents mode without page count and
// preview); IDOK, IDCANCEL or CDoPrint::kPreview, the values edited.
int RunPrintDialogFor(CQentXPView* view, CPrintDialogValues& values);
// CDPreviewToFile on the view's raster target; IDOK or IDCANCEL.
int RunPreviewToFileFor(CQentXPView* view);
