/*
 * Keeps labelled character images in memory, one list per code, and trains nets from them. A file
 * is read in full before it replaces the lists, and saving goes through a memory image, so a
 * failure either way leaves the older state. Edits raise m_nChanges; AddSample saves once it
 * passes 10, the destructor asks while it is not 0, and a successful Save clears it. CreateNet
 * takes the lists through a duplicate pass, a save and a time estimate before it trains.
 */
#include "app/ocr/rawocrdata.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "afxdlgs.h"
#include "afxwin.h"
#include "app/ocr/ocrservices.h"
#include "common/ttimer.h"
#include "glyphkit/net/net.h"
#include "platform/winapi/atomicfile.h"

IMPLEMENT_DYNAMIC(CRawOCRData, CObject)

bool SameSample(const Bitdata& a, const Bitdata& b) { return std::memcmp(&a, &b, sizeof(Bitdata)) == 0; }

CRawOCRData::CRawOCRData() = default;

CRawOCRData::CRawOCRData(const CString& path) {
    // Only regular files are read (a FIFO would wait for a writer), and only
    // up to 1 GiB: the samples are held in memory.
    struct stat st {};
    if (::stat(path.GetString(), &st) != 0) CFileException::ThrowErrno(errno, path);
    if (!S_ISREG(st.st_mode)) AfxThrowFileException(CFileException::invalidFile, -1, path);
    if (st.st_size > (1LL << 30)) AfxThrowFileException(CFileException::invalidFile, -1, path);
    CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive ar(&file, CArchive::load, 4096);
    Serialize(ar);
    // Set last: when Serialize throws, construction fails and the destructor with its save
    // question does not run.
    m_strName = path;
}

CRawOCRData::~CRawOCRData() {
    if (m_nChanges != 0 && AfxMessageBox(AfxLoadStringOr(IDS_SAVE_DATABASE, "Save the database"), MB_OKCANCEL) == IDOK)
        Save(m_strName);
}

void CRawOCRData::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        for (const auto& list : m_samples) {
            ar.WriteCount(list.size());
            for (const Bitdata& s : list) {
                ar << s.shape;
                ar.Write(s.image, sizeof s.image);
            }
        }
        return;
    }
    std::array<std::vector<Bitdata>, kCodes> read;
    for (auto& list : read) {
        const DWORD_PTR n = ar.ReadCount();
        // Checked before the resize, so that a damaged count throws instead of claiming memory for
        // samples the file does not hold.
        ar.CheckRemaining(n, sizeof(Bitdata));
        list.resize(n);
        for (Bitdata& s : list) {
            ar >> s.shape;
            if (!std::isfinite(s.shape)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
            if (ar.Read(s.image, sizeof s.image) != sizeof s.image)
                AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
        }
    }
    if (ar.GetRemaining() != 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    m_samples = std::move(read);
}

BOOL CRawOCRData::Save(CString path) {
    if (path.IsEmpty() || path[0] == '<') {
        // Also asked unprompted when a new database saves itself after its
        // eleventh sample: the title says what is saved, and a name is offered.
        CFileDialog dlg(FALSE, "rdb", "Characters.rdb", OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY,
                        "Raw DataBase (*.rdb)|*.rdb||");
        dlg.m_ofn.strTitle = "Save the character samples collected so far";
        if (dlg.DoModal() != IDOK) return FALSE;
        path = dlg.GetPathName();
    }
    CMemFile mem(64 * 1024);
    {
        CArchive ar(&mem, CArchive::store, 4096);
        Serialize(ar);
        ar.Close();
    }
    // Taken before Detach, which hands the buffer over; from then on it has to be freed here.
    const auto size = static_cast<size_t>(mem.GetLength());
    BYTE* bytes = mem.Detach();
    const morvalen::winapi::AtomicResult r = morvalen::winapi::WriteFileAtomic(path.GetString(), bytes, size);
    std::free(bytes);
    if (!r.Ok()) {
        AfxMessageBox(CString("The database could not be saved to ") + path + ": " + r.Text().c_str(), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    m_nChanges = 0;
    m_strName = path;
    return TRUE;
}

int CRawOCRData::GetTotalCount() const {
    size_t n = 0;
    for (const auto& list : m_samples) n += list.size();
    return static_cast<int>(n);
}

int CRawOCRData::GetCodeCount() const {
    int n = 0;
    for (const auto& list : m_samples) n += list.empty() ? 0 : 1;
    return n;
}

int CRawOCRData::GetSampleCount(int code) const { return Valid(code) ? static_cast<int>(m_samples[code].size()) : 0; }

const Bitdata* CRawOCRData::Sample(int code, int index) const {
    if (!Valid(code) || index < 0 || index >= GetSampleCount(code)) return nullptr;
    return &m_samples[code][static_cast<size_t>(index)];
}

BOOL CRawOCRData::GetSample(int code, int index, double* shape, void* image) const {
    const Bitdata* s = Sample(code, index);
    if (!s) return FALSE;
    if (shape) *shape = s->shape;
    if (image) std::memcpy(image, s->image, sizeof s->image);
    return TRUE;
}

// Does not check the code: AddSample tests it first, and Merge loops over valid codes.
bool CRawOCRData::Holds(int code, const Bitdata& s) const {
    for (const Bitdata& t : m_samples[code])
        if (SameSample(s, t)) return true;
    return false;
}

BOOL CRawOCRData::AddSample(int code, double shape, const void* image) {
    if (!Valid(code) || !image) return FALSE;
    Bitdata s;
    s.shape = shape;
    std::memcpy(s.image, image, sizeof s.image);
    if (Holds(code, s)) return FALSE;
    m_samples[code].push_back(s);
    // The eleventh unsaved change triggers the save. If that is cancelled or fails, the count
    // stays above 10 and the next added sample tries again; this sample is kept and TRUE returned
    // either way.
    if (++m_nChanges > 10) Save(m_strName);
    return TRUE;
}

void CRawOCRData::RemoveSample(int code, int index) {
    if (!Valid(code) || index < 0 || index >= GetSampleCount(code)) return;
    m_samples[code].erase(m_samples[code].begin() + index);
    ++m_nChanges;
}

void CRawOCRData::ChangeSampleCode(int code, int index, int newCode) {
    if (!Valid(code) || index < 0 || index >= GetSampleCount(code)) return;
    // Copied, since the erase invalidates the element. As the erase comes before AddSample looks
    // for equals, a move to the same code puts the sample at the end of its list.
    const Bitdata s = m_samples[code][static_cast<size_t>(index)];
    m_samples[code].erase(m_samples[code].begin() + index);
    AddSample(newCode, s.shape, s.image);
}

void CRawOCRData::Merge(const CRawOCRData& other) {
    for (int c = 0; c < kCodes; ++c)
        for (const Bitdata& s : other.m_samples[c])
            if (!Holds(c, s)) m_samples[c].push_back(s);
    // With 10, the next added sample counts as the eleventh change and saves.
    m_nChanges = 10;
}

// Compares each sample with those of all codes, not just its own, and removes it while an equal
// one remains. So the last copy survives: of equal samples under 65 and 97, the one under 65 goes,
// and the one under 97 then finds no equal. The total must not be 0, as it divides the progress.
// Escape keeps the removals made so far.
BOOL CRawOCRData::RemoveDuplicates(int total) {
    int done = 0;
    for (int c = 0; c < kCodes; ++c) {
        if (OcrEscapePressed()) return FALSE;
        OcrSetProgress(done * 100 / total);
        done += GetSampleCount(c);
        // After a removal the sample now at i is examined next, so that every
        // sample of the pass is compared.
        for (size_t i = 0; i < m_samples[c].size();) {
            const Bitdata& s = m_samples[c][i];
            bool equal = false;
            for (int j = 0; j < kCodes && !equal; ++j)
                for (size_t k = 0; k < m_samples[j].size() && !equal; ++k)
                    equal = !(j == c && k == i) && SameSample(s, m_samples[j][k]);
            if (equal) RemoveSample(c, static_cast<int>(i));
            else ++i;
        }
    }
    return TRUE;
}

namespace {

// The callback of Train: 0 tells it to stop, 1 to go on.
int TrainingProgress(void*, int percent) {
    if (OcrEscapePressed()) return 0;
    // One is added because a progress of 0 would remove the bar.
    OcrSetProgress(percent + 1);
    return 1;
}

}  // namespace

CNet* CRawOCRData::CreateNet(int netType) {
    CWaitCursor wait;
    const int total = GetTotalCount();
    if (total == 0) return nullptr;
    OcrEscapePressed();  // a press from before does not count
    CTimer timer;
    if (!RemoveDuplicates(total)) {
        OcrSetProgress(0);
        return nullptr;
    }
    Save(m_strName);
    // Extrapolates from the time since the start of the duplicate pass. An elapsed value of 3000
    // gives 39 to the power 1.35, about 141: above 120, so the question is asked, with 141 / 60 +
    // 0.5 cut to 2 minutes.
    const double t = std::pow(timer.Elapsed() * 13.0 / 1000.0, 1.35);
    if (t > 120) {
        CString minutes;
        minutes.Format("%d", static_cast<int>(t / 60 + 0.5));
        CString text = AfxLoadStringOr(IDS_ESTIMATE, "This will take app. %1 minutes\nshould we continue ?");
        text.Replace("%1", minutes);
        if (AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) {
            OcrSetProgress(0);
            return nullptr;
        }
    }
    // Counted anew, as the duplicate pass may have left fewer samples than total.
    auto* net = new CNet(GetTotalCount(), GetCodeCount(), netType);
    for (int c = 0; c < kCodes; ++c) {
        CArray<int, int> classes;
        classes.Add(c);
        for (const Bitdata& s : m_samples[c])
            net->AddExample(reinterpret_cast<const char*>(s.image), s.shape, classes, 0);
    }
    const int r = net->Train(&TrainingProgress, nullptr);
    OcrSetProgress(0);
    // Only a result of 1 hands the net to the caller; otherwise it is deleted here, with a message
    // just for 0.
    if (r != 1) {
        delete net;
        if (r == 0) AfxMessageBox("The net could not be trained from these samples.", MB_OK | MB_ICONSTOP);
        return nullptr;
    }
    return net;
}
