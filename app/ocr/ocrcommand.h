// The views' OCR command opens the text recognition sheet through the view's
// dialogs: RegisterOcrSheet puts the sheet in front of the dialogs registered
// before it, which go on answering every other dialog.
#pragma once

class CDefault;

// Registers the sheet with the program settings it works with (kept, not
// owned); null puts the earlier registration back.
void RegisterOcrSheet(CDefault* settings);
