// The pen table: widths, the ".pen" text, the profile values and the shared
// file dialogs.
#include "cadexchange/pentable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "afxdlgs.h"
#include "afxwin.h"
#include "platform/winapi/atomicfile.h"
#include "raster/geometry.h"

namespace {

// Bytes of a ".pen" file that are read; a table needs far fewer.
constexpr size_t kMaxPenFileBytes = 1 << 20;
constexpr int kProfileCounts[3] = {85, 85, 84};
const char* const kProfileKeys[3] = {"Penlist11", "Penlist12", "Penlist13"};

int ClampWidth(long long w) { return static_cast<int>(std::clamp<long long>(w, 0, CPenTable::kMaxWidth)); }

// The two dialogs shared by every table of the process, made on first use.
std::unique_ptr<CFileDialog>& OpenDialog() {
    static std::unique_ptr<CFileDialog> d;
    return d;
}
std::unique_ptr<CFileDialog>& SaveDialog() {
    static std::unique_ptr<CFileDialog> d;
    return d;
}
void DeleteDialogs() {
    OpenDialog().reset();
    SaveDialog().reset();
}

// The path chosen in the dialog, or empty when cancelled.
CString Ask(std::unique_ptr<CFileDialog>& dialog, BOOL open) {
    if (!dialog) {
#ifndef MORVALEN_PENTABLE_PLUGIN
        const char* openFilter =
                "Pen Files (*.pen)|*.pen|AutoCAD Color-dependent Plot Style Table File (*.ctb)|*.ctb||";
#else
        const char* openFilter = "Pen Files (*.pen)|*.pen||";
#endif
        const DWORD flags = open ? OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST
                                 : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
        dialog = std::make_unique<CFileDialog>(open, "pen", nullptr, flags,
                                               open ? openFilter : "Pen Files (*.pen)|*.pen||", nullptr);
    }
    if (dialog->DoModal() != IDOK) return CString();
    return dialog->GetPathName();
}

#ifndef MORVALEN_PENTABLE_PLUGIN
// The extension of the path's file name with its dot ("" when none).
CString ExtensionOf(const CString& path) {
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    const int dot = path.ReverseFind('.');
    return dot > slash ? path.Mid(dot) : CString();
}
#endif

} // namespace

BOOL ParsePenText(const char* data, size_t size, int (&widths)[CPenTable::kPens]) {
    int w[CPenTable::kPens] = {};
    int lines = 0;
    bool anyNumber = false;
    size_t i = 0;
    while (i < size && lines < CPenTable::kPens) {
        size_t end = i;
        while (end < size && data[end] != '\n') ++end;
        size_t p = i;
        while (p < end && (data[p] == ' ' || data[p] == '\t')) ++p;
        bool negative = false;
        if (p < end && (data[p] == '-' || data[p] == '+')) negative = data[p++] == '-';
        long long v = 0;
        bool digits = false;
        for (; p < end && data[p] >= '0' && data[p] <= '9'; ++p) {
            digits = true;
            if (v < 100000) v = v * 10 + (data[p] - '0');
        }
        w[lines++] = digits ? ClampWidth(negative ? -v : v) : 0;
        anyNumber = anyNumber || digits;
        i = end + 1;
    }
    if (!anyNumber) return FALSE;
    for (int k = lines; k < CPenTable::kPens; ++k) w[k] = w[lines - 1];
    std::copy(std::begin(w), std::end(w), std::begin(widths));
    return TRUE;
}

BOOL ParsePenProfileValue(const CString& value, int count, int* widths) {
    if (count < 0 || value.GetLength() != count * 3) return FALSE;
    const std::string& s = value.str();
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return FALSE;
    for (int i = 0; i < count; ++i) widths[i] = static_cast<int>(std::stoi(s.substr(3 * i, 3), nullptr, 16));
    return TRUE;
}

#ifndef MORVALEN_PENTABLE_PLUGIN
CPenTable::CPenTable(IPenTableOwner* owner, const CString& section, double scale) : m_pOwner(owner), m_dScale(scale) {
#else
CPenTable::CPenTable(const CString& section, double scale) : m_dScale(scale) {
#endif
    std::fill(std::begin(m_nWidth), std::end(m_nWidth), 18);
    if (!section.IsEmpty()) LoadFromProfile(section);
}

CPenTable::~CPenTable() {
#ifndef MORVALEN_PENTABLE_PLUGIN
    ReleaseOwnerTable();
    DeleteDialogs();
#endif
}

#ifdef MORVALEN_PENTABLE_PLUGIN
void CPenTable::FreeDialogs() { DeleteDialogs(); }
#endif

void CPenTable::ReleaseOwnerTable() {
#ifndef MORVALEN_PENTABLE_PLUGIN
    if (m_pOwner) m_pOwner->ReleasePlotStyleTable();
#endif
}

int CPenTable::GetWidth(int index) const {
    index = std::clamp(index, 0, kPens - 1);
    return MvTrunc(m_nWidth[index] * m_dScale + 0.5);
}

int CPenTable::GetMaxWidth() const {
    const int w = *std::max_element(std::begin(m_nWidth), std::end(m_nWidth));
    return MvTrunc(w * m_dScale + 0.5);
}

double CPenTable::GetWidthMM(int pen) const {
    pen = std::max(pen, 1);
#ifndef MORVALEN_PENTABLE_PLUGIN
    if (m_pOwner && m_pOwner->HasPlotStyleTable()) return m_pOwner->GetPenLineWeight(std::min(pen, kPens - 1));
#endif
    return m_nWidth[std::min(pen, kPens) - 1] * 0.01 * m_dScale;
}

void CPenTable::Copy(const CPenTable& other) {
    if (&other == this) return;
    for (int i = 0; i < kPens; ++i) m_nWidth[i] = other.GetWidth(i);
    m_dScale = other.m_dScale;
    // The owner stays: a table copied into another drawing's host releases
    // that host's plot-style table, not the source's (which may be gone).
}

BOOL CPenTable::LoadFile(CString path) {
    if (path.IsEmpty()) path = Ask(OpenDialog(), TRUE);
    if (path.IsEmpty()) return FALSE;
#ifndef MORVALEN_PENTABLE_PLUGIN
    if (m_pOwner) {
        ReleaseOwnerTable();
        if (ExtensionOf(path) == ".ctb") {
            if (!m_pOwner->LoadPlotStyleTable(path)) return FALSE;
            for (int i = 0; i < kPens; ++i) {
                const double mm = GetWidthMM(i + 1);
                m_nWidth[i] = mm == -1 ? 25 : ClampWidth(MvTrunc(mm * 100 + 0.5));
            }
            return TRUE;
        }
    }
#endif
    FILE* f = std::fopen(path.GetString(), "rb");
    if (!f) return FALSE;
    std::string bytes(kMaxPenFileBytes, '\0');
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return FALSE;
    return ParsePenText(bytes.data(), n, m_nWidth);
}

BOOL CPenTable::SaveFile(CString path) {
    if (path.IsEmpty()) path = Ask(SaveDialog(), FALSE);
    if (path.IsEmpty()) return FALSE;
    int last = kPens - 1;
    while (last > 0 && m_nWidth[last] == m_nWidth[last - 1]) --last;
    std::string text;
    for (int i = 0; i <= last; ++i) text += std::to_string(m_nWidth[i]) + "\n";
    return morvalen::winapi::WriteFileAtomic(path.str(), text).Ok() ? TRUE : FALSE;
}

BOOL CPenTable::LoadFromProfile(const CString& section) {
    ReleaseOwnerTable();
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    CString values[3];
    for (int k = 0; k < 3; ++k) values[k] = app->GetProfileString(section, kProfileKeys[k], "");
    if (values[0].IsEmpty()) return FALSE;
    int w[kPens];
    std::fill(std::begin(w), std::end(w), 20);
    int start = 0;
    for (int k = 0; k < 3; ++k) {
        if (values[k].IsEmpty()) break;
        if (!ParsePenProfileValue(values[k], kProfileCounts[k], w + start)) return FALSE;
        start += kProfileCounts[k];
    }
    std::copy(std::begin(w), std::end(w), std::begin(m_nWidth));
    return TRUE;
}

void CPenTable::SaveToProfile(const CString& section) const {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    int start = 0;
    for (int k = 0; k < 3; ++k) {
        CString v;
        for (int i = 0; i < kProfileCounts[k]; ++i) v.AppendFormat("%03x", ClampWidth(m_nWidth[start + i]));
        app->WriteProfileString(section, kProfileKeys[k], v);
        start += kProfileCounts[k];
    }
}
