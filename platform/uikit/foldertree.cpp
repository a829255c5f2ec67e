/*
 * Reads folder levels from the file system and mirrors them as items of a tree control.
 * ReadFolderLevels gathers the path and subfolder names of each level without touching the
 * control; SelectPath then walks those levels from the root down and brings the items in line
 * through SetChildren. FillItem does the same for one item, reading its folder on the spot. The
 * item data set by SetChildren keeps FillItem from reading an item again.
 */
#include "platform/uikit/foldertree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

IMPLEMENT_DYNAMIC(CFolderTree, CTreeCtrl)

namespace {
// Item data: 1 once the item's subfolders were put below it.
constexpr DWORD_PTR kFilled = 1;

bool IsDirectory(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as one and a dangling link does
    // not.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

std::vector<std::string> ReadSubfolders(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as one without subfolders.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            // Only links and entries of unknown type cost a stat call. The name is appended
            // directly, so folder must end in '/'.
            const bool isDir = entry->d_type == DT_DIR ||
                               ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) && IsDirectory(folder + name));
            if (isDir) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<CFolderLevel> ReadFolderLevels(const std::string& folder) {
    std::vector<CFolderLevel> levels;
    if (folder.empty() || folder[0] != '/' || !IsDirectory(folder)) return levels;
    std::string path = "/";
    size_t pos = 1;
    for (;;) {
        levels.push_back({path, ReadSubfolders(path)});
        // For "/usr/lib/" pos goes 1, 5, 9 and the levels are "/", "/usr/" and "/usr/lib/"; 9 is
        // the length, which ends the loop.
        if (pos >= folder.size()) break;
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        const std::string name = folder.substr(pos, slash - pos);
        pos = slash + 1;
        if (name.empty()) continue;
        path += name + "/";
    }
    return levels;
}

HTREEITEM CFolderTree::EnsureRoot() {
    HTREEITEM root = GetRootItem();
    if (!root) root = InsertItem("/", TVI_ROOT, TVI_LAST);
    return root;
}

HTREEITEM CFolderTree::ChildNamed(HTREEITEM hParent, const std::string& name) const {
    for (HTREEITEM h = GetChildItem(hParent); h; h = GetNextSiblingItem(h))
        if (std::string(static_cast<LPCTSTR>(GetItemText(h))) == name) return h;
    return nullptr;
}

void CFolderTree::SetChildren(HTREEITEM hItem, const std::vector<std::string>& names) {
    // Keep the items still there (they may hold filled levels), drop the
    // ones gone, add the new ones in order. One walk over the children: the
    // control's sibling steps are not cheap on large folders.
    std::map<std::string, HTREEITEM> kept;
    // Deleting waits until the walk is over, because the walk needs each item to find its next
    // sibling.
    std::vector<HTREEITEM> gone;
    for (HTREEITEM h = GetChildItem(hItem); h; h = GetNextSiblingItem(h)) {
        std::string text = static_cast<LPCTSTR>(GetItemText(h));
        // The bisection needs names in std::string order, which is how ReadSubfolders sorts them.
        if (std::binary_search(names.begin(), names.end(), text))
            kept.emplace(std::move(text), h);
        else
            gone.push_back(h);
    }
    for (HTREEITEM h : gone) DeleteItem(h);
    HTREEITEM after = TVI_FIRST;
    for (const std::string& name : names) {
        auto it = kept.find(name);
        // With "b" kept and names a, b, c, "a" goes in first, "b" stays and "c" follows it. When
        // nothing was kept, appending at the end gives the same order.
        HTREEITEM h = it != kept.end() ? it->second : InsertItem(name.c_str(), hItem, kept.empty() ? TVI_LAST : after);
        after = h;
    }
    SetItemData(hItem, kFilled);
}

BOOL CFolderTree::SelectPath(const std::vector<CFolderLevel>& levels) {
    if (levels.empty()) return FALSE;
    HTREEITEM item = EnsureRoot();
    for (size_t i = 0; i < levels.size(); ++i) {
        SetChildren(item, levels[i].subfolders);
        Expand(item, TVE_EXPAND);
        if (i + 1 == levels.size()) break;
        // The next level's name is the last piece of its path.
        std::string next = levels[i + 1].path;
        // Dropping the final '/' lets rfind find the one before the name: "/usr/lib/" becomes
        // "/usr/lib", then "lib".
        next.pop_back();
        next = next.substr(next.rfind('/') + 1);
        HTREEITEM child = ChildNamed(item, next);
        // A folder on the way that the list leaves out, such as a hidden one, still gets an item
        // so that the path can be selected.
        if (!child) child = InsertItem(next.c_str(), item, TVI_LAST);
        item = child;
    }
    EnsureVisible(item);
    return SelectItem(item);
}

std::string CFolderTree::GetItemPath(HTREEITEM hItem) const {
    if (!hItem) return {};
    std::vector<std::string> parts;
    for (HTREEITEM h = hItem; h; h = GetParentItem(h)) parts.push_back(static_cast<LPCTSTR>(GetItemText(h)));
    std::string path = "/";
    // The last part is the root "/".
    for (auto it = parts.rbegin() + 1; it != parts.rend(); ++it) path += *it + "/";
    return path;
}

HTREEITEM CFolderTree::FindPath(const std::string& folder) const {
    HTREEITEM item = GetRootItem();
    if (!item || folder.empty() || folder[0] != '/') return nullptr;
    size_t pos = 1;
    // A piece without an item makes item null, which ends the walk and is the result. "/" skips
    // the loop and gives the root.
    while (item && pos < folder.size()) {
        size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        const std::string name = folder.substr(pos, slash - pos);
        pos = slash + 1;
        if (!name.empty()) item = ChildNamed(item, name);
    }
    return item;
}

void CFolderTree::FillItem(HTREEITEM hItem) {
    // SelectPath calls SetChildren directly, so it refreshes a filled item that this check would
    // skip.
    if (!hItem || GetItemData(hItem) == kFilled) return;
    SetChildren(hItem, ReadSubfolders(GetItemPath(hItem)));
}
