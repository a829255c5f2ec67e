// The preview pane of a file dialog in the native chooser: the chooser's
// preview widget shows the area the dialog paints (CFileDialog::m_sizePane)
// and follows the file under the cursor.
#pragma once

typedef struct _GtkFileChooser GtkFileChooser;
class CFileDialog;

class CFilePreviewPane {
public:
    // Nothing happens for a dialog without a pane.
    CFilePreviewPane(CFileDialog* dialog, GtkFileChooser* chooser);
    // Ends the dialog's repaint requests.
    ~CFilePreviewPane();
    CFilePreviewPane(const CFilePreviewPane&) = delete;
    CFilePreviewPane& operator=(const CFilePreviewPane&) = delete;

private:
    CFileDialog* m_dialog;
    GtkFileChooser* m_chooser = nullptr;
    unsigned long m_updateId = 0;
};
