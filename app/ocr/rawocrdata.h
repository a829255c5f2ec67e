// CRawOCRData: the raw character samples from which nets are trained, one
// list per character code 0 to 254, and their file (".rdb").
//
// File form (Serialize): for each code 0 to 254 in order, the archive's count
// of its samples (a WORD below 0xFFFF, else 0xFFFF and a DWORD), then that
// many 408-byte Bitdata records. No header; nothing follows code 254. Reading
// checks every count against the bytes left before taking a record, and
// refuses a shape that is not finite and any byte after code 254; each of
// these throws the archive exception (endOfFile for a short file,
// genericException for the others) and leaves the database as it was.
//
// Saving writes a temporary file in the target's folder, syncs it and
// renames it over the target, so that a failed save keeps the old file.
#pragma once

#include <array>
#include <vector>

#include "afx.h"
#include "glyphkit/glyphkit_api.h"

class CArchive;
class CNet;

// One sample: the shape (height / width of the character's box) and the
// normalised 50 x 50 image, 50 rows of 8 bytes, top row first, the most
// significant bit first, 1 = paper, 0 = ink; the last 14 bits of a row are
// padding.
struct Bitdata {
    double shape = 0;
    unsigned char image[400] = {};
};
static_assert(sizeof(Bitdata) == 408, "a sample is 408 bytes");

// Samples are equal only when all 408 bytes are.
bool SameSample(const Bitdata& a, const Bitdata& b);

class CRawOCRData : public CObject {
    DECLARE_DYNAMIC(CRawOCRData)
public:
    static constexpr int kCodes = 255;
    static constexpr UINT IDS_SAVE_DATABASE = 1021;  // "Save the database"
    static constexpr UINT IDS_UNNAMED = 1216;        // "<Unnamed>"
    static constexpr UINT IDS_ESTIMATE = 32929;      // "This will take app. %1 minutes\nshould we continue ?"

    // An empty database without a name.
    CRawOCRData();
    // The database of the file; the name becomes path. A file that cannot be
    // opened, is no regular file or is larger than 1 GiB raises the file
    // exception, one that does not read the archive exception.
    explicit CRawOCRData(const CString& path);
    // With unsaved changes asks "Save the database" (OK, Cancel); OK saves.
    ~CRawOCRData() override;
    CRawOCRData(const CRawOCRData&) = delete;
    CRawOCRData& operator=(const CRawOCRData&) = delete;

    void Serialize(CArchive& ar) override;

    // Saves to path; an empty path or one beginning with '<' asks for a file
    // first (Cancel: FALSE, nothing changes). On success changes is 0 and the
    // name is the file; a failed write keeps the old file, shows why and
    // returns FALSE.
    BOOL Save(CString path);

    CString GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    int GetChanges() const { return m_nChanges; }
    void AddChanges(int n) { m_nChanges += n; }

    int GetTotalCount() const;
    int GetCodeCount() const;
    int GetSampleCount(int code) const;
    // Copies the sample at the 0-based index; FALSE when there is none.
    BOOL GetSample(int code, int index, double* shape, void* image) const;
    const Bitdata* Sample(int code, int index) const;

    // FALSE for a code outside 0..254 or a sample the code already holds;
    // otherwise appends it, counts a change and saves once changes is above 10.
    BOOL AddSample(int code, double shape, const void* image);
    void RemoveSample(int code, int index);
    // Moves the sample to newCode through AddSample (dropped when newCode
    // holds an equal one).
    void ChangeSampleCode(int code, int index, int newCode);
    // Appends other's samples that this database lacks; then changes = 10.
    void Merge(const CRawOCRData& other);

    // Removes duplicates, saves, asks when the training would take more than
    // two minutes, then builds and trains a net of the type. Null (no net)
    // when the database is empty, Escape was pressed, the estimate was
    // refused or training stopped or failed; the caller owns the net.
    CNet* CreateNet(int netType);

private:
    bool Valid(int code) const { return code >= 0 && code < kCodes; }
    // True when the code's list holds a sample equal to s.
    bool Holds(int code, const Bitdata& s) const;
    // The duplicate pass; FALSE when Escape stopped it.
    BOOL RemoveDuplicates(int total);

    std::array<std::vector<Bitdata>, kCodes> m_samples;
    CString m_strName;
    int m_nChanges = 0;
};
