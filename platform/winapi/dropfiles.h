// Files dropped onto a window from outside (the shell's drag and drop): the
// list that WM_DROPFILES carries in its wParam, read with DragQueryFile and
// freed by the receiver with DragFinish; and the text/uri-list other
// programs offer their files in.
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

// The local files of a text/uri-list: every line that is a file:// URI with
// an empty or "localhost" host, percent-decoded, naming an existing regular
// file. Comment lines ('#'), other schemes and hosts, bad escapes and
// decoded NULs are left out.
std::vector<std::string> ReadUriList(const std::string& text);
// The path part of one file:// URI, decoded; false when the line is no
// local file URI (the file is not looked at).
bool DecodeFileUri(const std::string& uri, std::string* path);
