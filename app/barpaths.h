// Path and text helpers of the docking bars: shortening a path to a pixel
// width, the browser's filter patterns and folder reading (done on the fill
// worker, so these take values only) and the pause box's text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"

class CDC;

// The path shortened so that it fits the width in pixels, measured by
// textWidth (the width of a whole text). A path that fits comes back as it
// is; a width for three characters or less gives as many characters of
// "..."; otherwise the folder part is shortened first and then the name, the
// result reading "<start of the folder>.../<end of the name>".
CString CompactPathToWidth(const CString& path, const std::function<int(const CString&)>& textWidth, int width);
// The same, measured in the font selected into the device context.
CString CompactPathToWidth(const CString& path, CDC* pDC, int width);

// The filter split at every blank, comma or semicolon; empty pieces are kept
// (they match nothing).
std::vector<std::string> SplitFilterPatterns(const std::string& filter);

// The names of the regular files of the folder (ending in '/') that match
// the patterns, pattern after pattern (a file matched twice is there twice),
// then sorted by name ignoring case, equal names in byte order. Matching
// ignores case and "*.*" matches every name, as users of the drawing files
// expect from the filter box. A folder that cannot be read gives none.
std::vector<std::string> ReadFolderMatches(const std::string& folder, const std::string& filter);

// The folder with its absolute, normalised spelling ("." and ".." resolved,
// symbolic links followed where they exist); folders keep their ending '/'.
std::string CanonicalPath(const std::string& path);

// The folder with '/' between its parts and at its end (settings keep
// folders with either separator); empty stays empty.
CString AsFolder(CString path);
// TRUE when the path names an existing directory.
BOOL IsExistingFolder(const CString& path);

// The leading number of the pause box's text ("10s" gives 10); 0 without.
int ParsePauseSeconds(const CString& text);
