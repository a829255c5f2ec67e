// CTMemFile: a memory file that grows without moving. Its memory is one range of
// address space reserved at the first write (kReservedBytes, not committed);
// growing only makes more pages of it usable, so the contents are never copied
// and a pointer into the buffer stays valid while the file grows. Growing past
// the range throws CMemoryException; what was written stays.
//
// Besides the CMemFile operations it reads and writes fixed-size records by
// number. Do not Detach the buffer: it is not heap memory.
#pragma once

#include "afxfile.h"

class CTMemFile : public CMemFile {
public:
    static constexpr SIZE_T kReservedBytes = 100000000;

    CTMemFile();
    ~CTMemFile() override;

    void SetRecordSize(int nSize) { m_nRecordSize = nSize; }
    int GetRecordSize() const { return m_nRecordSize; }
    // Record nRecord (bytes nRecord * size .. + size). FALSE when the file holds
    // less than a whole record there, for a negative number or size, or when the
    // file cannot grow (WriteRecord past the reserved range).
    BOOL ReadRecord(void* pBuffer, int nRecord);
    BOOL WriteRecord(const void* pBuffer, int nRecord);

    // Only stores the name; a NULL name throws CInvalidArgException.
    void SetFilePath(LPCTSTR lpszNewName) override;
    UINT Read(void* lpBuf, UINT nCount) override;

    BYTE* Detach() = delete;

protected:
    BYTE* Alloc(SIZE_T nBytes) override;
    BYTE* Realloc(BYTE* lpMem, SIZE_T nBytes) override;
    void Free(BYTE* lpMem) override;

private:
    bool Commit(SIZE_T nBytes);

    int m_nRecordSize = 0;
    BYTE* m_pReserved = nullptr;  // start of the reserved range
    SIZE_T m_nReserved = 0;       // its length (kReservedBytes rounded up to pages)
    SIZE_T m_nCommitted = 0;      // bytes of it that are readable and writable
};
