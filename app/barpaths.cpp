/*
 * Fits paths to a pixel width, lists a folder's files by wildcard patterns and normalises folder,
 * path and pause texts. The functions share no state: each works from its arguments and, where
 * needed, the file system. File names are joined to the folder without adding a separator, so a
 * folder must already end in '/', which AsFolder supplies and CanonicalPath keeps.
 */
#include "app/barpaths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/gdi/dc.h"

namespace {

// How many leading characters of text fit into width.
int FittingChars(const CString& text, const std::function<int(const CString&)>& textWidth, int width) {
    int lo = 0, hi = text.GetLength();
    while (lo < hi) {
        // Rounding up matters: with lo 3 and hi 4 a middle of 3 would set lo to 3 again and never
        // end.
        const int mid = (lo + hi + 1) / 2;
        if (textWidth(text.Left(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CString CompactPathToWidth(const CString& path, const std::function<int(const CString&)>& textWidth, int width) {
    int fit = FittingChars(path, textWidth, width);
    if (fit <= 3) return CString("...").Left(fit);
    if (fit >= path.GetLength()) return path;

    const int slash = path.ReverseFind('/');
    int f = slash + 1;            // folder part with its '/'
    int n = path.GetLength() - f; // name with extension
    const CString name = path.Mid(f);
    CString result = path;
    for (;;) {
        // Gives up folder characters from the right, then name characters from the left, until the
        // text fits. At 6 pixels a character and a width of 66, "/abcdef/c.txt" (13 characters)
        // becomes "/a.../c.txt" (11). With both used up, ".../" remains.
        result = path.Left(f) + ".../" + name.Right(n);
        fit = FittingChars(result, textWidth, width);
        if (fit >= result.GetLength()) break;
        if (f > 0)
            --f;
        else if (n > 0)
            --n;
        else
            break;
    }
    return result;
}

CString CompactPathToWidth(const CString& path, CDC* pDC, int width) {
    // Without a device context each character counts as 6 pixels.
    return CompactPathToWidth(
            path,
            [pDC](const CString& s) { return pDC ? static_cast<int>(pDC->GetTextExtent(s).cx) : s.GetLength() * 6; },
            width);
}

std::vector<std::string> SplitFilterPatterns(const std::string& filter) {
    // Starts with one empty piece so that back() is valid; "*.dwg; *.dxf" gives three, the middle
    // one empty.
    std::vector<std::string> patterns(1);
    for (char c : filter) {
        if (c == ' ' || c == ',' || c == ';')
            patterns.emplace_back();
        else
            patterns.back() += c;
    }
    return patterns;
}

std::vector<std::string> ReadFolderMatches(const std::string& folder, const std::string& filter) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    // The folder's regular files once, then every pattern over them.
    std::vector<std::string> files;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            // Some file systems report no entry type, and a link has to be followed to its target,
            // so these two cases cost a stat.
            const bool regular = entry->d_type == DT_REG || ((entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) &&
                                                             IsRegularFile(folder + name));
            if (regular) files.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& pattern : SplitFilterPatterns(filter)) {
        if (pattern.empty()) continue;
        // To fnmatch "*.*" demands a dot and would miss "README".
        const std::string glob = pattern == "*.*" ? std::string("*") : pattern;
        for (const std::string& name : files)
            if (::fnmatch(glob.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = ::strcasecmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

std::string CanonicalPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) p = std::filesystem::path(path).lexically_normal();
    std::string out = p.string();
    // Taken from the argument, because the ending of the resolved path need not match it; the root
    // stays a single '/'.
    const bool folder = path.back() == '/';
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    if (folder && out != "/") out += '/';
    return out;
}

CString AsFolder(CString path) {
    path.Replace('\\', '/');
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '/') path += '/';
    return path;
}

BOOL IsExistingFolder(const CString& path) {
    struct stat st {};
    return !path.IsEmpty() && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int ParsePauseSeconds(const CString& text) {
    int value = 0, i = 0;
    while (i < text.GetLength() && text[i] == ' ') ++i;
    // The limit stops the number after six significant digits, before it can overflow: "1234567s"
    // gives 123456.
    for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}
