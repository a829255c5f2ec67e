// The start-up registrations of the dialog toolkit: the dialog background
// scheme 0 (before any dialog opens) and the program's length unit, read from
// the program settings whenever a dialog asks. The application calls
// RegisterDialogToolkit once its settings exist and UnregisterDialogToolkit
// before it deletes them.
#pragma once

class CDefault;

void RegisterDialogToolkit(CDefault* pSettings);
void UnregisterDialogToolkit();
