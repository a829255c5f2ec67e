// The program's user tools: a labelled command started with its argument
// vector (never through a shell). The argument "$(DocumentFolder)" stands for
// the folder of the active document, or the home folder without one.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/uikit.h"

class CLaunchedUserTool : public CBCGPUserTool {
    DECLARE_SERIAL(CLaunchedUserTool)
public:
    static constexpr const char* kDocumentFolder = "$(DocumentFolder)";
    // Starts m_strCommand (looked up on PATH) with the expanded argument;
    // FALSE when it cannot be started.
    BOOL Invoke() override;
    // The argument vector of the command: the command, then the argument with
    // "$(DocumentFolder)" replaced (an empty argument is left out).
    std::vector<std::string> Arguments(const CString& documentPath) const;
};

// The folder of the document path (ends without '/'), or the home folder when
// the path is empty or has no folder.
CString DocumentFolderOrHome(const CString& documentPath);

// The two tools a fresh installation gets when the kit holds none: a file
// manager on the document's folder and the program's on-line page, both
// opened by xdg-open. Nothing when user tools are off or tools exist.
void CreateDefaultUserTools();
