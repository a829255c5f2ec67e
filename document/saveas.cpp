// Save As (see saveas.h): the list, its filter and initial type, the dialog
// loop with the option pages, and the writers through a temporary file.
#include "document/saveas.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "afxdlgs.h"
#include "document/dochost.h"
#include "document/qentxpdoc.h"
#include "raster/craster.h"
#include "raster/rasterformats.h"
#include "vector/vdb.h"

namespace {

CHostSlot<ISaveAsHost> g_saveAsHost;

// Text up to, not including, the first "(".
CString BeforeParen(const CString& s) {
    const int i = s.Find('(');
    return i < 0 ? s : s.Left(i);
}

CString SaveAsFolderOf(const CString& path) {
    const int slash = path.ReverseFind('/');
    return slash < 0 ? CString(".") : (slash == 0 ? CString("/") : path.Left(slash));
}

} // namespace

ISaveAsHost& GetSaveAsHost() { return g_saveAsHost.Get(); }
ISaveAsHost* SetSaveAsHost(ISaveAsHost* host) { return g_saveAsHost.Set(host); }

CSaveAsShown ISaveAsHost::GetShown(CQentXPDoc* doc) {
    CSaveAsShown shown;
    CObList* entities = doc->m_pVdb ? doc->m_pVdb->GetEntityList() : nullptr;
    shown.bVectors = entities && entities->GetCount() > 0;
    shown.bDrawing = TRUE;
    return shown;
}

BOOL ISaveAsHost::ChooseTarget(const CString& filter, const CString& initialName, int& typeIndex, CString& path) {
    CFileDialog dlg(FALSE, nullptr, initialName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, nullptr);
    dlg.m_ofn.nFilterIndex = typeIndex > 0 ? typeIndex : 1;
    if (dlg.DoModal() != IDOK) return FALSE;
    typeIndex = static_cast<int>(dlg.m_ofn.nFilterIndex);
    path = dlg.GetPathName();
    return !path.IsEmpty();
}

CString NumberedPagePath(const CString& path, int n) {
    const int slash = path.ReverseFind('/');
    const CString folder = path.Left(slash + 1);
    const CString name = path.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    CString out;
    out.Format("%s%s_%03d%s", folder.GetString(), (dot > 0 ? name.Left(dot) : name).GetString(), n,
               (dot > 0 ? name.Mid(dot) : CString()).GetString());
    return out;
}

SaveAsList BuildSaveAsList(const CSaveAsShown& shown, int docKind, const std::vector<CSaveAsDwgRow>& dwgRows,
                           const CString& nativeTypeName, const CString& filterExt) {
    SaveAsList list;
    if (shown.bDrawing) {
        CString desc, ext;
        BOOL savable = FALSE;
        int code = -1;
        for (BOOL more = GetRasterFormatInfo(&desc, &ext, nullptr, nullptr, &code, &savable, FALSE); more;
             more = GetRasterFormatInfo(&desc, &ext, nullptr, nullptr, &code, &savable, TRUE)) {
            // One row per text: of formats the table names alike (the two
            // "FlashPix, JPEG" codes) the first stands for both.
            const bool listed = std::any_of(list.begin(), list.end(), [&](const std::unique_ptr<CSaveAsFT>& e) {
                return e->m_strName == desc && e->m_strExt.CompareNoCase(ext) == 0;
            });
            if (savable && !listed) list.push_back(std::make_unique<CSaveAsFT>(desc, ext, kSaveAsRaster, code));
        }
    }
    for (const CSaveAsDwgRow& row : dwgRows) {
        const CString name = BeforeParen(row.strFilter);
        if (row.nDwfCode == -1)
            list.push_back(
                    std::make_unique<CSaveAsFT>(name, row.strExt, kSaveAsDwg, row.nFileType * 1000 + row.nVersion));
        else if (shown.bVectors || docKind == 3 || docKind == 1)
            list.push_back(std::make_unique<CSaveAsFT>(name, row.strExt, kSaveAsDwf, row.nDwfCode));
    }
    if (shown.bVectors) {
        static const struct {
            const char* name;
            const char* ext;
            int code;
        } kExports[] = {{"HP-GL/1", "plt", 11},
                        {"Postscript AI-88", "eps", 9},
                        {"IGES 5.1", "igs", 8},
                        {"Micrographics", "drw", 10}};
        for (const auto& x : kExports)
            list.push_back(std::make_unique<CSaveAsFT>(x.name, x.ext, kSaveAsVector, x.code));
    }
    // The DGN host writes version 7 files only.
    if (docKind == 7) list.push_back(std::make_unique<CSaveAsFT>("Microstation DGN V7", "dgn", kSaveAsDgn, 8));
    if (shown.bDrawing) {
        CString ext = filterExt.Right(3);
        ext.MakeLower();
        list.push_back(std::make_unique<CSaveAsFT>(BeforeParen(nativeTypeName), ext, kSaveAsNative, 0));
    }
    return list;
}

void SortSaveAsList(SaveAsList& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const std::unique_ptr<CSaveAsFT>& a, const std::unique_ptr<CSaveAsFT>& b) {
                         const CSaveAsFT* x = a.get();
                         const CSaveAsFT* y = b.get();
                         return CompareSaveAsTypes(&x, &y) < 0;
                     });
}

CString SaveAsFilter(const SaveAsList& list) {
    CString filter;
    for (const auto& e : list) filter += e->m_strName + "(*." + e->m_strExt + ")|*." + e->m_strExt + "|";
    return filter + "|";
}

int InitialSaveAsType(const SaveAsList& list, int docKind, int rasterFormat, int dwgCode, const CString& initialName) {
    int initial = 0;
    int native = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const CSaveAsFT& e = *list[i];
        const int index = static_cast<int>(i) + 1;
        if (e.m_nKind == kSaveAsNative) native = index;
        switch (docKind) {
            case 1:
                if (e.m_nKind == kSaveAsNative) initial = index;
                break;
            case 2:
                if (e.m_nKind == kSaveAsRaster && e.m_nCode == rasterFormat) initial = index;
                break;
            case 3:
                if (e.m_nKind == kSaveAsDwg && e.m_nCode == dwgCode) initial = index;
                break;
            case 7:
                if (e.m_nKind == kSaveAsDgn) initial = index;
                break;
            default:
                break;
        }
    }
    if (docKind == 2 && initial == 0) {
        CString lower = initialName;
        lower.MakeLower();
        if (lower.GetLength() >= 4 && lower.Right(4) == ".qzj") initial = native;
    }
    return initial;
}

namespace {

// The position of the extension's dot in path ("/d/x.png" gives 4), -1 when
// the file name has none: a dot after the name's first character followed by
// 1 to 8 letters or digits.
int SaveAsExtensionDot(const CString& path) {
    const int nameStart = path.ReverseFind('/') + 1;
    const int dot = path.ReverseFind('.');
    if (dot <= nameStart) return -1;
    const int length = path.GetLength() - dot - 1;
    if (length < 1 || length > 8) return -1;
    for (int i = dot + 1; i < path.GetLength(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(path[i]))) return -1;
    return dot;
}

} // namespace

CString WithSaveAsExtension(const CString& path, const CString& ext) {
    const int dot = SaveAsExtensionDot(path);
    return (dot < 0 ? path : path.Left(dot)) + "." + ext;
}

SaveAsNameFit FitSaveAsName(const SaveAsList& list, int typeIndex, int preferredIndex, CString& path,
                            int* otherIndex) {
    if (typeIndex < 1 || typeIndex > static_cast<int>(list.size())) return kSaveAsNameFits;
    const CSaveAsFT& chosen = *list[typeIndex - 1];
    const int dot = SaveAsExtensionDot(path);
    if (dot < 0) {
        path = WithSaveAsExtension(path, chosen.m_strExt);
        return kSaveAsNameExtended;
    }
    const CString ext = path.Mid(dot + 1);
    if (ext.CompareNoCase(chosen.m_strExt) == 0) return kSaveAsNameFits;
    int other = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (ext.CompareNoCase(list[i]->m_strExt) != 0) continue;
        const int index = static_cast<int>(i) + 1;
        if (other == 0 || index == preferredIndex) other = index;
    }
    if (other == 0) return kSaveAsNameFits;
    if (otherIndex) *otherIndex = other;
    return kSaveAsNameOfOtherType;
}

int SaveAsPixels(int worldLength, int dpi) { return static_cast<int>(worldLength / 254000.0 * dpi + 0.5); }

CString SaveAsTempBeside(const CString& target, CString* error) {
    const int slash = target.ReverseFind('/');
    const CString name = target.Mid(slash + 1);
    const int dot = name.ReverseFind('.');
    const CString ext = dot > 0 ? name.Mid(dot) : CString();
    const std::string stem = std::string(SaveAsFolderOf(target).GetString()) + "/." + name.GetString() + ".";
    // The file gets the modes it will have as the target: a replacement the
    // old file's, a new file 0666 less the umask (or the folder's default
    // ACL), as any new file gets.
    struct stat st {};
    const bool replaces = ::stat(target, &st) == 0 && S_ISREG(st.st_mode);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof kLetters) - 2);
    int fd = -1;
    int err = EEXIST;
    std::string path;
    for (int attempt = 0; attempt < 100 && fd < 0 && err == EEXIST; ++attempt) {
        path = stem;
        for (int i = 0; i < 6; ++i) path += kLetters[letter(random)];
        path += ext.GetString();
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replaces ? 0600 : 0666);
        err = fd < 0 ? errno : 0;
    }
    if (fd >= 0 && replaces && ::fchmod(fd, st.st_mode & 07777) != 0) {
        err = errno;
        ::close(fd);
        ::unlink(path.c_str());
        fd = -1;
    }
    if (fd < 0) {
        if (error) error->Format("Cannot write in the folder of %s: %s", target.GetString(), std::strerror(err));
        return CString();
    }
    ::close(fd);
    return CString(path.c_str());
}

BOOL SaveAsReplaceable(const CString& target, CString* error) {
    // A read-only target is refused, not replaced behind the user's back
    // (renaming needs only the folder's permission, and root passes every
    // access check, so the file's own write bits decide).
    struct stat st {};
    if (::stat(target, &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        if (error) error->Format("%s cannot be replaced: %s", target.GetString(), std::strerror(EACCES));
        return FALSE;
    }
    return TRUE;
}

BOOL SaveAsCommit(const CString& temp, const CString& target, CString* error) {
    if (!SaveAsReplaceable(target, error)) {
        ::unlink(temp);
        return FALSE;
    }
    struct stat st {};
    ::stat(target, &st);
    // A writer that made its file anew leaves the modes of a replaced file too.
    if (S_ISREG(st.st_mode)) ::chmod(temp, st.st_mode & 07777);
    if (::rename(temp, target) != 0) {
        if (error) error->Format("%s cannot be replaced: %s", target.GetString(), std::strerror(errno));
        ::unlink(temp);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The option page's preset values for the document and entry.
CSaveAsValues PresetValues(CQentXPDoc* doc, const CSaveAsFT& entry) {
    CSaveAsValues v;
    const CSize size = doc->GetDrawingSize();
    v.nWidth = size.cx;
    v.nHeight = size.cy;
    CRaster* raster = doc->m_pRaster;
    const BOOL fromRaster = raster && raster->IsLoaded() && (doc->m_nKind == 2 || doc->m_nKind == 1);
    if (fromRaster && (entry.m_nKind == kSaveAsRaster || (entry.m_nKind == kSaveAsDwg && doc->m_nKind == 2))) {
        v.nDpi = raster->GetDpi() > 0 ? raster->GetDpi() : 300;
        const int bits = raster->GetBitsPerPixel();
        v.nBitsPerPixel = bits <= 1 ? 1 : (bits > 8 ? 24 : 8);
    }
    return v;
}

// The native document into path (a temporary file) under the target's name:
// the container's entry and its "filename" are taken from the archive's file.
BOOL WriteNative(CQentXPDoc* doc, const CString& path, const CString& target, CString& error) {
    CFile file;
    CFileException fe;
    if (!file.Open(path, CFile::modeWrite | CFile::modeCreate, &fe)) {
        error.Format("%s could not be written: %s", target.GetString(), fe.GetErrorMessage().GetString());
        return FALSE;
    }
    file.SetFilePath(target);
    try {
        CArchive ar(&file, CArchive::store);
        doc->Serialize(ar);
        ar.Close();
        file.Close();
    } catch (CException* e) {
        error = e->GetErrorMessage();
        e->Delete();
        if (error.IsEmpty()) error.Format("%s could not be written.", target.GetString());
        return FALSE;
    }
    return TRUE;
}

// Writes the chosen entry into path (a temporary file); FALSE with the reason.
// Every writer is given the target as the file it writes: names inside the
// file are the target's, path is only where the bytes go.
BOOL WriteEntry(CQentXPDoc* doc, const CSaveAsFT& entry, const CString& path, const CString& target,
                const CSaveAsValues& values, const CSaveAsShown& shown, CString& error, BOOL& cancelled) {
    ISaveAsHost& host = GetSaveAsHost();
    switch (entry.m_nKind) {
        case kSaveAsRaster: {
            std::unique_ptr<CRaster> r(host.RenderToRaster(doc, SaveAsPixels(values.nWidth, values.nDpi),
                                                           SaveAsPixels(values.nHeight, values.nDpi), values.nDpi,
                                                           values.nBitsPerPixel));
            if (!r) {
                error = "The drawing could not be drawn into a raster; nothing was saved.";
                return FALSE;
            }
            if (!r->SaveFile(path, entry.m_nCode, nullptr, FALSE, doc->GetTitle())) {
                error = r->GetErrorText();
                return FALSE;
            }
            return TRUE;
        }
        case kSaveAsVector:
            if (!doc->m_pVdb || !doc->m_pVdb->Export(nullptr, path, entry.m_nCode, &error, target)) {
                if (error.IsEmpty()) error = "The vectors could not be exported.";
                return FALSE;
            }
            return TRUE;
        case kSaveAsNative:
            return WriteNative(doc, path, target, error);
        case kSaveAsDgn:
            return host.WriteDgn(doc, path, error);
        default:
            return host.WriteCad(doc, entry, path, target, values, shown, error, cancelled);
    }
}

// The entry's name as the user reads it ("AutoCAD 2013 " without its blank).
CString ShownName(const CSaveAsFT& e) {
    CString name = e.m_strName;
    name.TrimRight();
    return name;
}

// Makes the typed name and the chosen type agree: the type's extension is
// added to a name without one; a name with another type's extension makes
// the user say which type is meant. A name that differs from the one the
// dialog asked about and exists is replaced only when the user agrees.
// FALSE: choose again.
BOOL ResolveTypedName(const SaveAsList& list, int preferredIndex, int& typeIndex, CString& path) {
    IDocumentHost& docHost = GetDocumentHost();
    const CString typed = path;
    int other = 0;
    if (FitSaveAsName(list, typeIndex, preferredIndex, path, &other) == kSaveAsNameOfOtherType) {
        const CSaveAsFT& chosen = *list[typeIndex - 1];
        const CSaveAsFT& named = *list[other - 1];
        const CString renamed = WithSaveAsExtension(path, chosen.m_strExt);
        const CString typedName = FileNameOf(path), renamedName = FileNameOf(renamed);
        CString text;
        text.Format("The name %s is of the type \"%s\", but the type \"%s\" is chosen.\n\n"
                    "Yes: save as %s, named %s.\nNo: save as %s, named %s.\nCancel: choose again.",
                    typedName.GetString(), ShownName(named).GetString(), ShownName(chosen).GetString(),
                    ShownName(named).GetString(), typedName.GetString(), ShownName(chosen).GetString(),
                    renamedName.GetString());
        switch (docHost.Ask(text, MB_YESNOCANCEL | MB_ICONQUESTION)) {
            case IDYES:
                typeIndex = other;
                break;
            case IDNO:
                path = renamed;
                break;
            default:
                return FALSE;
        }
    }
    // The dialog asked before replacing the name typed, not this one.
    struct stat st {};
    if (path != typed && ::stat(path, &st) == 0 &&
        docHost.Ask(path + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
        return FALSE;
    return TRUE;
}

} // namespace

void CQentXPDoc::OnFileSaveAs() {
    ISaveAsHost& host = GetSaveAsHost();
    IDocumentHost& docHost = GetDocumentHost();
    const CSaveAsShown shown = host.GetShown(this);
    if (!shown.bVectors && !shown.bDrawing) {
        docHost.MessageBox("There is nothing to save", MB_OK);
        return;
    }
    SaveAsList list =
            BuildSaveAsList(shown, m_nKind, host.GetDwgRows(), host.GetNativeTypeName(), docHost.GetFilterExt());
    SortSaveAsList(list);
    const CString filter = SaveAsFilter(list);
    const CString initialName = GetPathName().IsEmpty() ? GetTitle() : GetPathName();
    const int rasterFormat = m_pRaster && m_pRaster->IsLoaded() ? m_pRaster->GetFileFormat(nullptr) : -1;
    const int initialType = InitialSaveAsType(list, m_nKind, rasterFormat, host.GetSourceDwgCode(this), initialName);

    CString target;
    const CSaveAsFT* entry = nullptr;
    CSaveAsValues values;
    CString dialogName = initialName;
    int dialogType = initialType;
    for (;;) {
        int typeIndex = dialogType;
        if (!host.ChooseTarget(filter, dialogName, typeIndex, target)) return;
        if (typeIndex < 1 || typeIndex > static_cast<int>(list.size())) return;
        dialogName = initialName;
        dialogType = initialType;
        if (!ResolveTypedName(list, initialType, typeIndex, target)) {
            // "Choose again": the dialog shows what was typed and chosen.
            dialogName = target;
            dialogType = typeIndex;
            continue;
        }
        entry = list[typeIndex - 1].get();
        values = PresetValues(this, *entry);
        if (!shown.bDrawing) break;
        const int page = host.ShowOptionPage(this, *entry, values, initialName, target);
        if (page == 4) continue;
        if (page != IDOK) return;
        break;
    }

    CWaitCursor wait;
    CString error;
    if (!SaveAsReplaceable(target, &error)) {
        docHost.MessageBox(error, MB_OK);
        return;
    }
    const CString temp = SaveAsTempBeside(target, &error);
    if (temp.IsEmpty()) {
        docHost.MessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    BOOL cancelled = FALSE;
    BOOL ok = FALSE;
    try {
        ok = WriteEntry(this, *entry, temp, target, values, shown, error, cancelled);
    } catch (...) {
        ok = FALSE;
        if (error.IsEmpty()) error.Format("%s could not be written.", target.GetString());
    }
    // A writer that wrote nothing leaves the target as it was.
    struct stat st {};
    if (ok && (::stat(temp, &st) != 0 || st.st_size == 0)) {
        ok = FALSE;
        error.Format("Nothing was written; %s was left as it was.", target.GetString());
    }
    if (!ok) {
        ::unlink(temp);
        if (!cancelled) docHost.MessageBox(error.IsEmpty() ? CString("The file could not be saved.") : error, MB_OK);
        return;
    }
    if (!SaveAsCommit(temp, target, &error)) {
        docHost.MessageBox(error, MB_OK);
        return;
    }
    // As after the framework's save of a document: not modified, while its
    // own path and title stay.
    if (entry->m_nKind == kSaveAsNative) SetModifiedFlag(FALSE);
}
