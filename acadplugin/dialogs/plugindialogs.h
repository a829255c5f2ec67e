// What the plug-in's module sets up for its dialogs: its resources (the about
// box's dialog 100, the product picture 102 and the icon 128) in its own
// resource table, the dialog toolkit's host that shows lengths in the host's
// units, and the dialog background of the toolkit's file dialog.
#pragma once

#include "afxext.h"
#include "common/dialogs/dialogshost.h"

// Puts the dialogs' templates and pictures into a module's table (as a rule
// AfxGetModuleResources(the module's handle)): the pictures are the PNG files
// "<id>.png" of the folder. Entries the table has already are replaced.
void RegisterPluginDialogResources(CResourceTable& table, const CString& pictureFolder);

// Lengths of the dialog toolkit (the value slider in length mode) through
// FormatAcadLength with the slider's decimals and the unit text.
class CAcadDialogsHost : public IDialogsHost {
public:
    CString FormatLength(double millimetres, int decimals) override;
};

// Held from the module's load to its unload: the plug-in's dialogs host is
// the toolkit's meanwhile (the previous one back afterwards), and the dialog
// background, of which the file dialog makes its brush, is the system's
// button face, read once here.
// At the end the pen tables' shared file dialogs go.
class CPluginDialogs {
public:
    CPluginDialogs();
    ~CPluginDialogs();
    CPluginDialogs(const CPluginDialogs&) = delete;
    CPluginDialogs& operator=(const CPluginDialogs&) = delete;

private:
    CAcadDialogsHost m_host;
    IDialogsHost* m_pPrevious = nullptr;
};
