/*
 * Puts six concrete nets behind one class and carries them to and from bytes. A net comes either
 * from CreateNet, which builds an empty one by type number, or from LoadNet, which reads that
 * number from the data and lets the matching class read the rest, so both switches must give each
 * number the same class. m_bValid records the outcome, and the calls that add examples, train,
 * classify or store return their failure value at once when it is 0.
 */
#include "glyphkit/net/net.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "glyphkit/config/glyphhost.h"
#include "glyphkit/config/glyphres.h"
#include "glyphkit/net/rbfnets.h"
#include "platform/winapi/atomicfile.h"

namespace {

// Net files larger than this are not read.
constexpr long long kMaxNetFileBytes = 1LL << 30;

// Allocates, so the callers keep it inside their try blocks.
std::vector<int> CodesOf(const CArray<int, int>& classes) {
    return std::vector<int>(classes.GetData(), classes.GetData() + classes.GetSize());
}

bool ReadWholeFile(const char* path, std::string& bytes) {
    // Non-blocking, so that a FIFO given as net file cannot hang the open; only a
    // regular file is read.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    // The size limit is tested before the resize, so an oversized file costs no memory; it also
    // keeps the size within the UINT that LoadNet casts to.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxNetFileBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        // A read may deliver fewer bytes than asked for, so done advances until the buffer is
        // full; an interrupted read is simply repeated.
        while (ok && done < bytes.size()) {
            const ssize_t r = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                bytes.resize(done);  // the file shrank; read what is there
                break;
            }
            done += static_cast<size_t>(r);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

CNet::CNet() = default;

CNet::CNet(int maxExamples, int maxClasses, int type) {
    CDLLResources scope;
    // Without a profile entry this gives type 0. A stored number outside 0 to 5 is passed on and
    // refused by the switch in CreateNet.
    if (type == -1) type = scope.GetProfileInt(GLYPH_PROFILE_SECTION, GLYPH_PROFILE_NET_ALGORITHM, 0);
    m_bValid = CreateNet(type, maxExamples, maxClasses) ? 1 : 0;
}

CNet::CNet(const CString& netFile) {
    std::string bytes;
    bool read = false;
    // Running out of memory leaves read false and so ends in the same message as an unreadable
    // file, with m_bValid still 0.
    try {
        read = ReadWholeFile(netFile, bytes);
    } catch (const std::bad_alloc&) {
    }
    if (!read) {
        GlyphShowMessage(GLYPH_MSG_LOAD_FAILED);
        return;
    }
    m_bValid = LoadNet(bytes.data(), bytes.size()) ? 1 : 0;
}

CNet::~CNet() = default;

// A failed load still returns an object, so callers must ask IsValid rather than test the pointer.
std::unique_ptr<CNet> CNet::LoadFromBytes(const void* data, size_t size) {
    std::unique_ptr<CNet> net(new CNet());
    net->m_bValid = net->LoadNet(data, size) ? 1 : 0;
    return net;
}

int CNet::IsValid() const { return m_bValid; }

// m_nType also keeps a number that was refused, so the type counts only while a net exists.
int CNet::GetType() const { return m_pNet ? m_nType : -1; }

bool CNet::CreateNet(int type, int maxExamples, int maxClasses) {
    m_nType = type;
    try {
        switch (type) {
        case 0: m_pNet = std::make_unique<CRBFNMomentNet>(maxExamples, maxClasses); break;
        case 1: m_pNet = std::make_unique<CRBFNHistoNet>(maxExamples, maxClasses); break;
        case 2: m_pNet = std::make_unique<CRBFNNoneNet>(maxExamples, maxClasses); break;
        case 3: m_pNet = std::make_unique<CRBFNZMomentNet>(maxExamples, maxClasses); break;
        case 4: m_pNet = std::make_unique<CRBFNZHistoNet>(maxExamples, maxClasses); break;
        case 5: m_pNet = std::make_unique<CRBFNZNoneNet>(maxExamples, maxClasses); break;
        default:
            GlyphShowMessage(GLYPH_MSG_UNKNOWN_NET);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory makes the net invalid without showing a message, unlike an unknown
        // type.
        m_pNet.reset();
        return false;
    }
    return true;
}

bool CNet::LoadNet(const void* data, size_t size) {
    m_pNet.reset();
    bool unknownType = false;
    try {
        CMemFile file(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<UINT>(size));
        CArchive ar(&file, CArchive::load, 4096);
        int32_t type = 0;
        // The leading int32 is the type that StoreToBytes writes first; a shorter input takes the
        // same path as other archive errors.
        if (ar.Read(&type, sizeof type) != sizeof type) AfxThrowArchiveException(CArchiveException::endOfFile);
        m_nType = type;
        switch (type) {
        case 0: m_pNet = std::make_unique<CRBFNMomentNet>(ar); break;
        case 1: m_pNet = std::make_unique<CRBFNHistoNet>(ar); break;
        case 2: m_pNet = std::make_unique<CRBFNNoneNet>(ar); break;
        case 3: m_pNet = std::make_unique<CRBFNZMomentNet>(ar); break;
        case 4: m_pNet = std::make_unique<CRBFNZHistoNet>(ar); break;
        case 5: m_pNet = std::make_unique<CRBFNZNoneNet>(ar); break;
        default: unknownType = true; break;
        }
        ar.Close();
    } catch (CException* e) {
        // Archive errors are thrown as pointers, and the handler that catches one has to release
        // it with Delete.
        e->Delete();
        // If ar.Close() threw, m_pNet is already set; without this reset the load would count as a
        // success below.
        m_pNet.reset();
    } catch (const std::exception&) {
        m_pNet.reset();
    }
    if (m_pNet) return true;
    GlyphShowMessage(unknownType ? GLYPH_MSG_UNKNOWN_NET : GLYPH_MSG_LOAD_FAILED);
    return false;
}

// FALSE covers an invalid net and a failed allocation as well as an example the net did not add.
BOOL CNet::AddExample(const char* sample, double shape, const CArray<int, int>& classes, int skipDuplicates) {
    if (!m_bValid || !m_pNet) return FALSE;
    try {
        const std::vector<int> codes = CodesOf(classes);
        return m_pNet->AddExample(sample, shape, codes.data(), static_cast<int>(codes.size()), skipDuplicates);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL CNet::AddExample(const CGlyphBitmap& bitmap, double shape, const CArray<int, int>& classes,
                      int skipDuplicates) {
    if (!m_bValid || !m_pNet) return FALSE;
    try {
        const std::vector<int> codes = CodesOf(classes);
        return m_pNet->AddExample(bitmap, shape, codes.data(), static_cast<int>(codes.size()), skipDuplicates);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

int CNet::Train(GLYPH_PROGRESS progress, void* user) {
    CDLLResources scope;
    if (!m_bValid || !m_pNet) return GLYPH_TRAIN_FAILED;
    try {
        return m_pNet->Train(progress, user);
    } catch (const std::bad_alloc&) {
        return GLYPH_TRAIN_FAILED;
    }
}

int CNet::Classify(const CGlyphBitmap& bitmap, double shape) {
    if (!m_bValid || !m_pNet) return 0;
    return m_pNet->Classify(bitmap, shape);
}

// For an invalid net this returns before confidence is written, so the caller's old value remains.
int CNet::Classify(const CGlyphBitmap& bitmap, double shape, double& confidence) {
    if (!m_bValid || !m_pNet) return 0;
    return m_pNet->Classify(bitmap, shape, confidence);
}

int CNet::Classify(const CGlyphBitmap& bitmap, double shape, CArray<double, double>& scores) {
    if (!m_bValid || !m_pNet) return 0;
    return m_pNet->Classify(bitmap, shape, scores);
}

BOOL CNet::StoreToBytes(std::string& bytes) const {
    if (!m_bValid || !m_pNet) return FALSE;
    try {
        CMemFile file;
        {
            // The archive buffers up to 4096 bytes, so it is closed, and its block ended, before
            // the length of the file is taken; otherwise the tail of the net could be missing.
            CArchive ar(&file, CArchive::store, 4096);
            // Copied to a fixed-width integer because LoadNet reads exactly four bytes here.
            const int32_t type = m_nType;
            ar.Write(&type, sizeof type);
            m_pNet->Store(ar);
            ar.Close();
        }
        bytes.resize(static_cast<size_t>(file.GetLength()));
        // Writing left the position at the end, where a read would return nothing.
        file.SeekToBegin();
        if (!bytes.empty() && file.Read(bytes.data(), static_cast<UINT>(bytes.size())) != bytes.size()) return FALSE;
        return TRUE;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::exception&) {
    }
    return FALSE;
}

BOOL CNet::Save(const CString& netFile) {
    std::string bytes;
    // The whole net is built in memory first, and a failed StoreToBytes skips the write, so an
    // existing file is then left untouched. Both failures show the same message.
    if (!StoreToBytes(bytes) || !morvalen::winapi::WriteFileAtomic(netFile.str(), bytes).Ok()) {
        GlyphShowMessage(GLYPH_MSG_CREATE_FAILED);
        return FALSE;
    }
    return TRUE;
}

// Does nothing, so archiving a CNet as a CObject transfers no net data.
void CNet::Serialize(CArchive&) {}
