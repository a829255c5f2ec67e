// What the OCR pages use of the main window: the progress bar of the status
// services and the Escape poll.
#pragma once

// The main frame's progress bar (nothing without registered services); 0
// removes it.
void OcrSetProgress(int percent);
// True when Escape is down or was pressed since the previous poll.
bool OcrEscapePressed();
