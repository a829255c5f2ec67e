/*
 * Passes OCR progress to the registered status services and polls Escape through the key state.
 */
#include "app/ocr/ocrservices.h"

#include "app/statusservices.h"
#include "winapi.h"

void OcrSetProgress(int percent) {
    if (CStatusServices* s = GetStatusServices()) s->SetProgress(percent);
}

bool OcrEscapePressed() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0; }
