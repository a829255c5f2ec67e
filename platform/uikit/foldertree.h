// The folder tree of the file browser: a tree control over the file system.
// The folder levels are read apart from the control (ReadFolderLevels takes
// and gives values only, so a worker thread can read them), and the control
// is filled from them on the UI thread (SelectPath).
#pragma once

#include <string>
#include <vector>

#include "afxcmn.h"

// One level on the way from the root to a folder: the level's folder (ending
// in '/') and the names of its subfolders, sorted, hidden ones left out.
struct CFolderLevel {
    std::string path;
    std::vector<std::string> subfolders;
};

// The levels from "/" down to the folder (which ends in '/'), the folder
// itself last; empty when the folder is not an existing directory.
std::vector<CFolderLevel> ReadFolderLevels(const std::string& folder);
// The sorted names of the folder's subfolders, hidden ones left out.
std::vector<std::string> ReadSubfolders(const std::string& folder);

class CFolderTree : public CTreeCtrl {
    DECLARE_DYNAMIC(CFolderTree)
public:
    // Shows the levels: every level's subfolders below its item (an item
    // filled before is filled again), and selects the last level's item,
    // which sends TVN_SELCHANGED to the parent. FALSE without levels.
    BOOL SelectPath(const std::vector<CFolderLevel>& levels);
    // The folder of an item, ending in '/'; empty for none.
    std::string GetItemPath(HTREEITEM hItem) const;
    // The item of a folder shown in the tree, or null.
    HTREEITEM FindPath(const std::string& folder) const;
    // Fills an item with its subfolders once (when it is selected or opened).
    void FillItem(HTREEITEM hItem);

private:
    HTREEITEM EnsureRoot();
    HTREEITEM ChildNamed(HTREEITEM hParent, const std::string& name) const;
    void SetChildren(HTREEITEM hItem, const std::vector<std::string>& names);
};
