// The resources of the main frame that are not code: its images (PNG files
// named after their ids in the ribbon image folder), the view's context menu
// 142, the drop-down menus 607 (Help) and 612 (fill patterns) and the toolbar 359 whose images menus show.
#pragma once

#include "afxwin.h"

// The folder of the program file, ending with '/'.
CString ProgramFolder();
// The folder of the program's pictures: "ribbon/" beside the program (the
// build renders the picture table res/pictures.txt there).
CString RibbonImageFolder();
// Adds the images, menus and toolbar once; resources already in the table
// (a test's own) are kept. Returns the number of images added.
int AddMainFrameResources();
// Adds the frame's accelerator table as resource nID unless the table has one
// (a test's own is kept): Ctrl+N, O, S, P, Z, X, C, V for the file and edit
// commands, Del and Esc.
void AddMainFrameAccelerators(UINT nID);
// The program's name in the main window's caption (the application's name).
constexpr const char* kProgramTitle = "Morvalen 7";
// Adds the frame's title string as resource nID unless the table has one:
// the program's name, which follows the active document's in the caption.
void AddMainFrameTitle(UINT nID);
// Adds every "<id>.png" of the folder as image id; the count added.
int AddImagesFromFolder(const CString& strFolder);
// The command's string "description\ntooltip", added when the table has
// none for the id.
void AddCommandString(UINT nID, LPCTSTR lpszTooltip, LPCTSTR lpszDescription = "");
