// The pages of the backstage view: PDF output, printing, recent documents
// and scanning. Each is a dialog created by run-time class inside the
// backstage view; a button closes the backstage view and sends its command
// to the main window, where the ribbon command of the same id runs.
#pragma once

#include <map>
#include <vector>

#include "platform/uikit/uikit.h"

// One command button of a page: its id, text, ribbon image, title and
// description.
struct CBackStageCommand {
    UINT id;
    const char* text;
    UINT image;
    const char* title;
    const char* description;
};

// The base of the button pages: the template of the page's commands, their
// icons from the main ribbon and the one thing a button does.
class CBackStagePage : public CBCGPDialog {
    DECLARE_DYNAMIC(CBackStagePage)
public:
    CBackStagePage(UINT nIDTemplate, std::vector<CBackStageCommand> commands);
    ~CBackStagePage() override;
    BOOL OnInitDialog() override;
    // The icon a command button shows (from the ribbon's images); null when
    // there is none.
    HICON GetButtonIcon(UINT nID) const;
    const std::vector<CBackStageCommand>& GetCommands() const { return m_commands; }

protected:
    // Closes the backstage view (the page's parent) and then sends the
    // command to the main window.
    void RunCommand(UINT nID);

private:
    std::vector<CBackStageCommand> m_commands;
    std::map<UINT, HICON> m_icons;
    std::vector<HBITMAP> m_bitmaps;
};

class CBackStagePagePdf : public CBackStagePage {
    DECLARE_DYNCREATE(CBackStagePagePdf)
public:
    static constexpr UINT IDD = 1556;
    CBackStagePagePdf();

protected:
    afx_msg void OnSaveAsFile() { RunCommand(33079); }
    afx_msg void OnSendAsMail() { RunCommand(33081); }
    afx_msg void OnPdfSettings() { RunCommand(33103); }
    DECLARE_MESSAGE_MAP()
};

class CBackStagePagePrint : public CBackStagePage {
    DECLARE_DYNCREATE(CBackStagePagePrint)
public:
    static constexpr UINT IDD = 160;
    CBackStagePagePrint();

protected:
    afx_msg void OnPrint() { RunCommand(57607); }
    afx_msg void OnPrintAll() { RunCommand(311); }
    afx_msg void OnPreview() { RunCommand(57609); }
    afx_msg void OnPrinterSettings() { RunCommand(57606); }
    DECLARE_MESSAGE_MAP()
};

class CBackStagePageScanner : public CBackStagePage {
    DECLARE_DYNCREATE(CBackStagePageScanner)
public:
    static constexpr UINT IDD = 1557;
    CBackStagePageScanner();

protected:
    afx_msg void OnBuiltIn() { RunCommand(33018); }
    afx_msg void OnManufacturer() { RunCommand(32792); }
    afx_msg void OnSelectSource() { RunCommand(32790); }
    DECLARE_MESSAGE_MAP()
};

// The recent documents: a heading and the kit's list of recent files (list
// 238), whose double-click opens the file.
class CBackStagePageRecentFiles : public CBCGPDialog {
    DECLARE_DYNCREATE(CBackStagePageRecentFiles)
public:
    static constexpr UINT IDD = 161;
    CBackStagePageRecentFiles();
    BOOL OnInitDialog() override;
    CBCGPRecentFilesListBox m_wndRecentFiles;

protected:
    afx_msg void OnOpenRecent() { m_wndRecentFiles.OpenSelected(); }
    DECLARE_MESSAGE_MAP()
};

// Adds the four page templates to the resource table (kept when present).
void AddBackstageTemplates();
