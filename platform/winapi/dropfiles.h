// Files dropped onto a window from outside (the shell's drag and drop): the
// list that WM_DROPFILES carries in its wParam, read with DragQueryFile and
// freed by the receiver with DragFinish.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// A new list of the paths, dropped at the client point; the receiver of
// the message frees it.
HANDLE AfxMakeDropFiles(const std::vector<std::string>& paths, POINT pt);
// With iFile 0xFFFFFFFF the number of files; otherwise the length of file
// iFile without its NUL, copied (cut to cch - 1 and terminated) when a buffer
// is given. 0 for a handle that is no live list or a file past the end.
UINT DragQueryFile(HANDLE hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
BOOL DragQueryPoint(HANDLE hDrop, POINT* ppt);
void DragFinish(HANDLE hDrop);
