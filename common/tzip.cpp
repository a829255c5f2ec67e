// Zip archives through minizip: files via stdio streams that this code opens
// itself (so that a new archive goes to a temporary file first), memory archives
// via a fixed-size in-memory stream.
#include "common/tzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "afxcoll.h"
#include "platform/winapi/atomicfile.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------
namespace {

constexpr uLong kUtf8NameFlag = 1u << 11;  // general purpose bit 11: name is UTF-8
constexpr uLong kEncryptedFlag = 1u << 0;
// Buffer size for entry data. It is far below the range of zlib's and minizip's unsigned counts,
// so the casts of chunk lengths lose nothing.
constexpr size_t kChunk = 64 * 1024;

// Backslashes count too, since archives written on Windows may hold them in entry names, although
// POSIX takes them for ordinary characters.
bool IsSep(char c) { return c == '/' || c == '\\'; }

bool IsAscii(const char* s) {
    for (; *s; ++s)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// An entry name as the program's strings hold it (UTF-8). Names flagged as UTF-8
// and plain ASCII names are taken as they are; other names were written in the
// ANSI code page.
CString DecodeName(const char* raw, uLong flag) {
    if ((flag & kUtf8NameFlag) || IsAscii(raw)) return CString(raw);
    return CString::FromAnsi(raw, std::strlen(raw));
}

// Asks minizip twice: first for the sizes alone, then for the name into a buffer of the right
// length plus a terminator, because the stored name has none. On failure the result is empty and
// err tells why; an empty name with err == UNZ_OK is possible too, when cleaning leaves nothing.
// So callers test err, not the string.
CString CurrentEntryName(unzFile zr, unz_file_info64& info, int& err) {
    err = unzGetCurrentFileInfo64(zr, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) return CString();
    std::vector<char> name(info.size_filename + 1, '\0');
    err = unzGetCurrentFileInfo64(zr, &info, name.data(), name.size(), nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) return CString();
    name[info.size_filename] = '\0';
    return CTZip::CleanEntryName(DecodeName(name.data(), info.flag));
}

// minizip gives the full year where struct tm counts from 1900, so 2024 becomes 124; months are
// 0-based in both. Zip times carry no zone and are taken as local time, the counterpart of
// localtime_r in Add. The -1 lets mktime work out daylight saving itself.
time_t EntryTime(const tm_unz& d) {
    struct tm t {};
    t.tm_sec = static_cast<int>(d.tm_sec);
    t.tm_min = static_cast<int>(d.tm_min);
    t.tm_hour = static_cast<int>(d.tm_hour);
    t.tm_mday = static_cast<int>(d.tm_mday);
    t.tm_mon = static_cast<int>(d.tm_mon);
    t.tm_year = static_cast<int>(d.tm_year) - 1900;
    t.tm_isdst = -1;
    return mktime(&t);
}

// --- stdio streams that the caller opened (opaque is the FILE*) -------------
voidpf ZCALLBACK OpenGivenStream(voidpf opaque, const void*, int) { return opaque; }

// The standard close, but the data reaches the disk before the file is renamed.
int ZCALLBACK CloseSyncedStream(voidpf, voidpf stream) {
    FILE* f = static_cast<FILE*>(stream);
    int rc = 0;
    // fsync sees only what has left the stdio buffer, hence fflush first. fclose runs even after a
    // failure, so the stream is not leaked. A nonzero result makes zipClose fail, and CTZip::Close
    // then discards the temporary file instead of committing it.
    if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) rc = -1;
    if (std::fclose(f) != 0) rc = -1;
    return rc;
}

// An archive without entries is only its end record. minizip does not find an
// end record at offset 0, so such an archive (which Close writes when nothing
// was added) is recognised here.
bool IsEmptyArchive(const char* path) {
    std::ifstream in(path, std::ios::binary);
    char rec[22];
    if (!in.read(rec, sizeof rec)) return false;
    in.seekg(0, std::ios::end);
    const auto size = static_cast<long long>(in.tellg());
    // Little-endian 16-bit value. The detour through unsigned char keeps bytes from 0x80 up from
    // being sign-extended where char is signed.
    auto u16 = [&](int at) { return static_cast<unsigned>(static_cast<unsigned char>(rec[at])) |
                                    static_cast<unsigned>(static_cast<unsigned char>(rec[at + 1])) << 8; };
    if (std::memcmp(rec, "PK\x05\x06", 4) != 0) return false;
    for (int at = 4; at < 20; ++at)
        if (rec[at] != 0) return false;  // disks, entry counts, directory size and offset are all 0
    // The last two bytes of the record give the length of the archive comment, which must fill the
    // rest of the file exactly: with a comment of 5 bytes the file has 27 bytes.
    return size == 22 + static_cast<long long>(u16(20));
}


// Traditional PKWARE encryption (the zip layer's own is not usable here: the
// system's minizip build leaves it out of reading and gets it wrong on 64-bit
// when writing). 12-byte header, then every byte of the deflated data.
class ZipCrypto {
public:
    // The password is run through the keys before any data. From then on the state depends on
    // every byte handled, so one object serves one entry, and its bytes must pass through once
    // each and in order, header included.
    explicit ZipCrypto(const std::string& password) {
        for (unsigned char c : password) Update(c);
    }
    BYTE Encrypt(BYTE plain) {
        BYTE c = static_cast<BYTE>(plain ^ Stream());
        Update(plain);
        return c;
    }
    // The keys advance with the plain byte, as in Encrypt, so here the update has to come after
    // the XOR that recovers it. Feeding the cipher byte instead would put both sides out of step
    // from the second byte on.
    BYTE Decrypt(BYTE cipher) {
        BYTE p = static_cast<BYTE>(cipher ^ Stream());
        Update(p);
        return p;
    }

private:
    // A single table step of CRC-32, without the inversion before and after that zlib's crc32()
    // applies; crc32() can therefore not stand in for it.
    static uint32_t Crc(uint32_t crc, BYTE b) { return static_cast<uint32_t>(get_crc_table()[(crc ^ b) & 0xff]) ^ (crc >> 8); }
    void Update(BYTE c) {
        m_k0 = Crc(m_k0, c);
        // Unsigned arithmetic wraps modulo 2^32, which the cipher relies on; a wider type would
        // change the key stream.
        m_k1 = (m_k1 + (m_k0 & 0xff)) * 134775813u + 1;
        m_k2 = Crc(m_k2, static_cast<BYTE>(m_k1 >> 24));
    }
    BYTE Stream() const {
        // t has at most 16 bits, so the product fits in 32. With the initial m_k2 of 0x34567890, t
        // is 0x7892 and the stream byte 0xab.
        uint32_t t = (m_k2 & 0xffff) | 2;
        return static_cast<BYTE>((t * (t ^ 1)) >> 8);
    }
    uint32_t m_k0 = 0x12345678u, m_k1 = 0x23456789u, m_k2 = 0x34567890u;
};

// Bytes in front of an encrypted entry's data. They are part of its compressed size, but ReadEntry
// strips them before anything is counted or handed to the sink.
constexpr size_t kCryptHeader = 12;

// Reads the current entry, hands its plain bytes to `sink` and checks the length
// and the CRC. Encrypted entries need the password; they are read raw, then
// decrypted and inflated here. Returns UNZ_OK or an error code.
int ReadEntry(unzFile zr, const unz_file_info64& info, const std::string& password,
              const std::function<bool(const BYTE*, size_t)>& sink) {
    const bool encrypted = (info.flag & kEncryptedFlag) != 0;
    // A missing password gives the same code as a wrong one, which is found further down through
    // the check byte.
    if (encrypted && password.empty()) return UNZ_PARAMERROR;
    if (encrypted && info.compression_method != 0 && info.compression_method != Z_DEFLATED) return UNZ_BADZIPFILE;
    int method = 0, level = 0;
    // The 1 asks for raw reading: minizip hands out the stored bytes without inflating them. Other
    // entries are inflated by minizip itself.
    int err = encrypted ? unzOpenCurrentFile2(zr, &method, &level, 1) : unzOpenCurrentFile(zr);
    if (err != UNZ_OK) return err;

    std::vector<BYTE> in(kChunk), out(kChunk);
    uLong crc = crc32(0L, Z_NULL, 0);
    ZPOS64_T total = 0;
    // Every plain byte passes here, whichever way it was read. The length is tested before the
    // sink is called, so the sink gets no more than the declared uncompressed_size, even when the
    // data inflates to more. That makes a limit the caller checked on the declared size hold for
    // the output as well.
    auto deliver = [&](const BYTE* p, size_t n) {
        crc = crc32(crc, p, static_cast<uInt>(n));
        total += n;
        if (total > info.uncompressed_size) return UNZ_BADZIPFILE;  // more than declared
        return sink(p, n) ? UNZ_OK : ZIP_ERRNO;
    };

    std::unique_ptr<ZipCrypto> crypto;
    z_stream zs{};
    bool inflating = false;
    size_t header = 0;
    bool streamEnd = false;
    if (encrypted) {
        crypto = std::make_unique<ZipCrypto>(password);
        if (method == Z_DEFLATED) {
            // Negative window bits select a bare deflate stream, as zip stores it, without the
            // zlib header and trailer.
            if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) err = UNZ_INTERNALERROR;
            inflating = err == UNZ_OK;
        }
    }
    BYTE check[kCryptHeader];
    while (err == UNZ_OK) {
        int n = unzReadCurrentFile(zr, in.data(), static_cast<unsigned>(in.size()));
        if (n < 0) {
            err = n;
            break;
        }
        if (n == 0) break;
        if (!encrypted) {
            err = deliver(in.data(), static_cast<size_t>(n));
            continue;
        }
        BYTE* p = in.data();
        size_t len = static_cast<size_t>(n);
        // Decrypts the chunk in place as a whole, header bytes included, because they advance the
        // keys like the data behind them.
        for (size_t i = 0; i < len; ++i) p[i] = crypto->Decrypt(p[i]);
        // `header` lives across reads, so the 12 bytes may be split between chunks. Normally the
        // first read of 65536 bytes gives up 12 here and 65524 remain as data.
        while (header < kCryptHeader && len > 0) {
            check[header++] = *p++;
            --len;
            if (header == kCryptHeader) {
                // The last header byte is the CRC's high byte (the time's, when
                // the sizes follow the data); it tells a wrong password.
                const BYTE expect = (info.flag & 8) ? static_cast<BYTE>(info.dosDate >> 8)
                                                    : static_cast<BYTE>(info.crc >> 24);
                if (check[kCryptHeader - 1] != expect) err = UNZ_PARAMERROR;
            }
        }
        // An error set in the header loop leaves through the condition of the outer loop; a chunk
        // used up by the header just leads to the next read.
        if (err != UNZ_OK || len == 0) continue;
        if (!inflating) {
            err = deliver(p, len);
            continue;
        }
        if (streamEnd) {
            err = UNZ_BADZIPFILE;  // data after the end of the deflated stream
            break;
        }
        zs.next_in = p;
        zs.avail_in = static_cast<uInt>(len);
        // One input chunk can inflate to many output buffers, so inflate is called until it leaves
        // room in the output. If the output was filled exactly as the input ran out, the extra
        // call makes no progress and returns Z_BUF_ERROR with nothing produced; that is the normal
        // end of a chunk and not an error.
        for (;;) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            int z = inflate(&zs, Z_NO_FLUSH);
            if (z != Z_OK && z != Z_STREAM_END && z != Z_BUF_ERROR) {
                err = UNZ_BADZIPFILE;
                break;
            }
            size_t produced = out.size() - zs.avail_out;
            if (produced && (err = deliver(out.data(), produced)) != UNZ_OK) break;
            if (z == Z_STREAM_END) {
                streamEnd = true;
                if (zs.avail_in > 0) err = UNZ_BADZIPFILE;  // data after the end of the stream
                break;
            }
            if (zs.avail_out != 0) break;  // all input used and all output taken
        }
    }
    if (inflating) {
        // The input ran out before the deflate stream was finished: the entry is cut short.
        if (err == UNZ_OK && !streamEnd) err = UNZ_BADZIPFILE;
        inflateEnd(&zs);
    }
    if (err == UNZ_OK && encrypted && header < kCryptHeader) err = UNZ_BADZIPFILE;
    // The entry is closed after a failure too, so that the archive can move on to another one. The
    // close result counts only when nothing went wrong earlier, which keeps the first error.
    int closeErr = unzCloseCurrentFile(zr);  // checks the CRC of entries read through the zip layer
    if (err == UNZ_OK) err = closeErr;
    // Raw reading gets no CRC check from minizip, so for encrypted entries this is the one that
    // finds damaged data. It also finds a wrong password whose check byte happened to match, about
    // 1 in 256.
    if (err == UNZ_OK && (total != info.uncompressed_size || crc != info.crc)) err = UNZ_CRCERROR;
    return err;
}

// Deflates and encrypts one file for an encrypted entry opened raw.
int WriteEncrypted(zipFile zw, FILE* in, const std::string& password, uLong crc, ZPOS64_T& size,
                   uLong& crcRead) {
    // `crc` has to be known beforehand, because its high byte goes into the header as the password
    // check. The file is read again here, and crcRead lets the caller see whether both passes met
    // the same content. `size` returns the plain length, which minizip cannot know for raw data.
    ZipCrypto crypto(password);
    std::vector<BYTE> head(kCryptHeader);
    std::random_device rd;
    // Random bytes make the key stream differ between entries that share a password.
    for (size_t i = 0; i < kCryptHeader - 2; ++i) head[i] = static_cast<BYTE>(rd());
    head[10] = static_cast<BYTE>(crc >> 16);
    head[11] = static_cast<BYTE>(crc >> 24);
    for (BYTE& b : head) b = crypto.Encrypt(b);
    // The header goes out encrypted but not deflated, and before any data, which is where
    // ReadEntry takes it from.
    int err = zipWriteInFileInZip(zw, head.data(), static_cast<unsigned>(head.size()));
    z_stream zs{};
    if (err == ZIP_OK && deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return ZIP_INTERNALERROR;
    std::vector<BYTE> buf(kChunk), out(kChunk);
    size = 0;
    crcRead = crc32(0L, Z_NULL, 0);
    int flush = Z_NO_FLUSH;
    while (err == ZIP_OK && flush != Z_FINISH) {
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        if (std::ferror(in)) {
            err = ZIP_ERRNO;
            break;
        }
        size += n;
        crcRead = crc32(crcRead, buf.data(), static_cast<uInt>(n));
        // A short read marks the end of the file. A file of exactly 131072 bytes fills two chunks,
        // and a third read of 0 bytes then finishes the stream; an empty file does so in its first
        // round.
        flush = n < buf.size() ? Z_FINISH : Z_NO_FLUSH;
        zs.next_in = buf.data();
        zs.avail_in = static_cast<uInt>(n);
        // A full output buffer means deflate may hold back more, so it is called again with the
        // same flush value until room is left. Encryption comes after deflating, in output order.
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            deflate(&zs, flush);
            size_t produced = out.size() - zs.avail_out;
            for (size_t i = 0; i < produced; ++i) out[i] = crypto.Encrypt(out[i]);
            if (produced) err = zipWriteInFileInZip(zw, out.data(), static_cast<unsigned>(produced));
        } while (err == ZIP_OK && zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return err;
}
}  // namespace

// ---------------------------------------------------------------------------
// CTZip
// ---------------------------------------------------------------------------
struct CTZipArchive {
    // In an archive that opened successfully exactly one of zw, zr and emptyReader is set; the
    // methods tell writing from reading by them.
    zipFile zw = nullptr;  // writing
    unzFile zr = nullptr;  // reading
    bool emptyReader = false;  // reading an archive without entries (see IsEmptyArchive)
    std::string password;
    morvalen::winapi::AtomicFile out;  // writing: the temporary file that replaces the archive's name
};

// Turns an entry name into a relative one: drive letter, leading separators and everything up to
// the last ".." component are cut. The result may be empty, which ExtractCurrent accepts.
CString CTZip::CleanEntryName(const CString& strName) {
    std::string s = strName.str();
    // Repeats until nothing changes, since one cut can expose another prefix. "../C:/x" first
    // becomes "C:/x"; the second pass removes the drive and then the separator, leaving "x".
    for (bool changed = true; changed;) {
        changed = false;
        if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
            s.erase(0, 2);
            changed = true;
        }
        size_t lead = 0;
        while (lead < s.size() && IsSep(s[lead])) ++lead;
        if (lead) {
            s.erase(0, lead);
            changed = true;
        }
        // The last ".." component; cut everything up to and including it.
        size_t cut = std::string::npos;
        // Only a whole component counts, bounded by separators or the ends of the string, so
        // "a..b" stays. For "a/../b" the match is at 2 and the cut at 5, which leaves "b". min
        // covers a name that ends in "..".
        for (size_t i = 0; i + 1 < s.size(); ++i) {
            if (s[i] == '.' && s[i + 1] == '.' && (i == 0 || IsSep(s[i - 1])) &&
                (i + 2 == s.size() || IsSep(s[i + 2])))
                cut = std::min(i + 3, s.size());
        }
        if (cut != std::string::npos) {
            s.erase(0, cut);
            changed = true;
        }
    }
    return CString(std::move(s));
}

// m_hZip is set only at the very end, so after a failure the object has no archive, the other
// methods return FALSE, and m_nLastError holds the reason.
CTZip::CTZip(LPCTSTR pszPath, BOOL bCreate, LPCTSTR pszPassword) {
    if (!pszPath || !*pszPath) {
        m_nLastError = ZIP_PARAMERROR;
        return;
    }
    auto arc = std::make_unique<CTZipArchive>();
    arc->password = pszPassword ? pszPassword : "";
    if (bCreate) {
        // The stream closes its descriptor, so it gets a copy of the writer's.
        int fd = arc->out.Open(pszPath) ? fcntl(arc->out.Fd(), F_DUPFD_CLOEXEC, 0) : -1;
        FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
        if (!f) {
            if (fd >= 0) close(fd);
            m_nLastError = ZIP_ERRNO;
            return;
        }
        zlib_filefunc64_def ff;
        // The standard callbacks for reading, writing and seeking work on a FILE* and are kept.
        // Only open and close are replaced: open returns the stream passed in `opaque` and ignores
        // the path given to zipOpen2_64.
        fill_fopen64_filefunc(&ff);
        ff.zopen64_file = OpenGivenStream;
        ff.zclose_file = CloseSyncedStream;
        ff.opaque = f;
        arc->zw = zipOpen2_64(arc->out.TempPath().c_str(), APPEND_STATUS_CREATE, nullptr, &ff);
        if (!arc->zw) {
            // Without an archive handle nothing else would call the close callback, so the stream
            // is closed here.
            std::fclose(f);
            m_nLastError = ZIP_ERRNO;
            return;
        }
    } else {
        arc->zr = unzOpen64(pszPath);
        arc->emptyReader = !arc->zr && IsEmptyArchive(pszPath);
        if (!arc->zr && !arc->emptyReader) {
            m_nLastError = UNZ_BADZIPFILE;
            return;
        }
    }
    m_hZip = arc.release();
    m_nLastError = 0;
}

CTZip::~CTZip() { Close(); }

// For a new archive zipClose writes the central directory and syncs the stream; only after that
// may Commit give the file its final name. Any failure discards the temporary file. m_hZip is
// cleared first, so a second call, such as the destructor's, does nothing. m_nLastError is touched
// only on failure.
void CTZip::Close() {
    if (!m_hZip) return;
    CTZipArchive* arc = m_hZip;
    m_hZip = nullptr;
    if (arc->zr) unzClose(arc->zr);
    if (arc->zw) {
        int err = zipClose(arc->zw, nullptr);
        if (err == ZIP_OK && !arc->out.Commit()) err = ZIP_ERRNO;
        if (err != ZIP_OK) {
            arc->out.Discard();
            m_nLastError = err;
        }
    }
    delete arc;
}

BOOL CTZip::GetEntries(CStringArray& arEntries) {
    if (!m_hZip) return FALSE;
    if (!m_hZip->zr && !m_hZip->emptyReader) {
        m_nLastError = UNZ_PARAMERROR;
        return FALSE;
    }
    m_nLastError = 0;
    if (m_hZip->emptyReader) return TRUE;
    unz_global_info64 gi;
    int err = unzGetGlobalInfo64(m_hZip->zr, &gi);
    // Names are collected here first, so that arEntries stays as it was when the directory turns
    // out to be unreadable halfway through.
    std::vector<CString> names;
    for (ZPOS64_T i = 0; err == UNZ_OK && i < gi.number_entry; ++i) {
        // minizip keeps a current entry that calls on entries work on; it is moved by going to the
        // first entry and then stepping.
        err = i == 0 ? unzGoToFirstFile(m_hZip->zr) : unzGoToNextFile(m_hZip->zr);
        if (err != UNZ_OK) break;
        unz_file_info64 info;
        CString name = CurrentEntryName(m_hZip->zr, info, err);
        if (err == UNZ_OK) names.push_back(name);
    }
    if (err != UNZ_OK) {
        m_nLastError = err;
        return FALSE;
    }
    for (const CString& n : names) arEntries.Add(n);
    return TRUE;
}

// An empty or null pszEntry means all entries. A failing entry does not stop the run:
// ExtractCurrent sets m_nLastError, later successes do not clear it, and the result is FALSE
// although other files were written.
BOOL CTZip::Extract(LPCTSTR pszFolder, LPCTSTR pszEntry, BOOL bKeepPaths) {
    if (!m_hZip) return FALSE;
    if ((!m_hZip->zr && !m_hZip->emptyReader) || !pszFolder || !*pszFolder) {
        m_nLastError = UNZ_PARAMERROR;
        return FALSE;
    }
    m_nLastError = 0;
    const CString strFolder(pszFolder);
    const CString strWanted(pszEntry ? pszEntry : "");
    unz_global_info64 gi{};
    // For an archive without entries gi stays zero and the loop does not run; asking for a named
    // entry then ends in UNZ_END_OF_LIST_OF_FILE.
    int err = m_hZip->emptyReader ? UNZ_OK : unzGetGlobalInfo64(m_hZip->zr, &gi);
    bool found = false;
    for (ZPOS64_T i = 0; err == UNZ_OK && i < gi.number_entry; ++i) {
        err = i == 0 ? unzGoToFirstFile(m_hZip->zr) : unzGoToNextFile(m_hZip->zr);
        if (err != UNZ_OK) break;
        unz_file_info64 info;
        CString name = CurrentEntryName(m_hZip->zr, info, err);
        if (err != UNZ_OK) break;
        if (!strWanted.IsEmpty()) {
            // Compared with the cleaned name, as GetEntries reports it, ignoring case. The first
            // match ends the search, so a second entry of the same name is not reached.
            if (name.CompareNoCase(strWanted) != 0) continue;
            found = true;
            ExtractCurrent(strFolder, name, bKeepPaths);
            break;
        }
        ExtractCurrent(strFolder, name, bKeepPaths);
    }
    if (err != UNZ_OK)
        m_nLastError = err;
    else if (!strWanted.IsEmpty() && !found)
        m_nLastError = UNZ_END_OF_LIST_OF_FILE;
    return m_nLastError == 0;
}

// Writes the current entry below the folder. Failures are recorded in the last
// error; the caller goes on with the next entry.
BOOL CTZip::ExtractCurrent(const CString& strFolder, const CString& strName, BOOL bKeepPaths) {
    std::string rel = strName.str();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    const bool isFolder = !rel.empty() && rel.back() == '/';
    // Keeps only the part after the last slash. A folder entry such as "a/b/" ends in one, becomes
    // empty and creates nothing.
    if (!bKeepPaths) {
        size_t slash = rel.find_last_of('/');
        if (slash != std::string::npos) rel.erase(0, slash + 1);
    }
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    if (rel.empty()) return TRUE;  // a folder entry without paths, or a name that cleaned to nothing

    // Folders below the target are created one by one; an existing one that is a
    // symbolic link (or not a folder) is refused, so nothing leaves the target.
    std::error_code ec;
    const fs::path base = fs::path(strFolder.str());
    // Its error code is not looked at, because the is_directory test below decides.
    fs::create_directories(base, ec);
    if (!fs::is_directory(base, ec)) {
        m_nLastError = ZIP_ERRNO;
        return FALSE;
    }
    const fs::path relPath(rel);
    const fs::path target = base / relPath;
    fs::path dir = base;
    // For a file the folders are those in front of its name; for a folder entry the last component
    // has to be created too.
    const fs::path folders = isFolder ? relPath : relPath.parent_path();
    for (const fs::path& part : folders) {
        if (part.empty() || part == ".") continue;
        dir /= part;
        struct stat st;
        // lstat looks at the link itself, where stat would follow it and report the folder it
        // points to.
        if (lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                m_nLastError = S_ISLNK(st.st_mode) ? ZIP_PARAMERROR : ZIP_ERRNO;
                return FALSE;
            }
        } else if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            m_nLastError = ZIP_ERRNO;
            return FALSE;
        }
    }
    if (isFolder) return TRUE;

    unz_file_info64 info;
    int err = unzGetCurrentFileInfo64(m_hZip->zr, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    // A limit of 0 means none. The declared size is tested before the output is opened, and
    // ReadEntry stops data that exceeds it.
    if (err == UNZ_OK && m_nMaxEntrySize && info.uncompressed_size > m_nMaxEntrySize) err = UNZ_BADZIPFILE;
    if (err != UNZ_OK) {
        m_nLastError = err;
        return FALSE;
    }
    // A link at the entry's name is replaced, not written through: nothing
    // leaves the target folder.
    morvalen::winapi::AtomicFile out;
    if (!out.Open((dir / target.filename()).string(), morvalen::winapi::AtomicFile::kReplaceLink)) {
        m_nLastError = ZIP_ERRNO;
        return FALSE;
    }
    err = ReadEntry(m_hZip->zr, info, m_hZip->password, [&out](const BYTE* p, size_t n) { return out.Write(p, n); });
    if (err == UNZ_OK) {
        // The entry's time is set after the last write, which would change it again, and before
        // Commit, while the descriptor is at hand. A failure here is ignored: the content is
        // complete without it. Commit is reached only when length and CRC were right.
        time_t t = EntryTime(info.tmu_date);
        struct timespec times[2] = {{t, 0}, {t, 0}};
        futimens(out.Fd(), times);
        if (!out.Commit()) err = ZIP_ERRNO;
    }
    if (err != UNZ_OK) {
        m_nLastError = err;
        return FALSE;
    }
    return TRUE;
}

// Adds one file or one folder entry; the contents of a folder are not added with it. Failures
// before the entry is opened leave the archive as it was.
BOOL CTZip::Add(LPCTSTR pszPath, BOOL bKeepPath, LPCTSTR pszBaseFolder) {
    if (!m_hZip) return FALSE;
    if (!m_hZip->zw || !pszPath || !*pszPath) {
        m_nLastError = ZIP_PARAMERROR;
        return FALSE;
    }
    m_nLastError = 0;
    struct stat st;
    if (stat(pszPath, &st) != 0) {
        m_nLastError = ZIP_ERRNO;
        return FALSE;
    }
    const bool isFolder = S_ISDIR(st.st_mode);

    std::string path(pszPath);
    while (path.size() > 1 && IsSep(path.back())) path.pop_back();
    std::string name;
    const std::string base(pszBaseFolder ? pszBaseFolder : "");
    if (!bKeepPath) {
        size_t sep = path.find_last_of("/\\");
        name = sep == std::string::npos ? path : path.substr(sep + 1);
    } else if (base.empty()) {
        name = path;
    } else {
        // Compares character by character with the base folder. For path "/data/in/x/y.txt" and
        // base "/data/in" 8 characters agree, the separator behind them is skipped, and the name
        // is "x/y.txt". min keeps substr in range when the path equals the base.
        size_t common = 0;
        while (common < path.size() && common < base.size() && path[common] == base[common]) ++common;
        name = path.substr(std::min(common + 1, path.size()));
    }
    size_t lead = 0;
    while (lead < name.size() && IsSep(name[lead])) ++lead;
    name.erase(0, lead);
    if (name.empty()) {
        m_nLastError = ZIP_PARAMERROR;
        return FALSE;
    }
    // The closing slash is what marks a folder entry; ExtractCurrent recognises it by that.
    if (isFolder) name += '/';

    zip_fileinfo zi{};
    struct tm lt {};
    localtime_r(&st.st_mtime, &lt);
    zi.tmz_date.tm_sec = static_cast<uInt>(lt.tm_sec);
    zi.tmz_date.tm_min = static_cast<uInt>(lt.tm_min);
    zi.tmz_date.tm_hour = static_cast<uInt>(lt.tm_hour);
    zi.tmz_date.tm_mday = static_cast<uInt>(lt.tm_mday);
    zi.tmz_date.tm_mon = static_cast<uInt>(lt.tm_mon);
    zi.tmz_date.tm_year = static_cast<uInt>(lt.tm_year + 1900);
    zi.external_fa = isFolder ? 0x10 : 0x20;  // MS-DOS folder / archive attribute

    std::unique_ptr<FILE, int (*)(FILE*)> in(nullptr, std::fclose);
    uLong crc = 0;
    if (!isFolder) {
        in.reset(std::fopen(pszPath, "rb"));
        if (!in) {
            m_nLastError = ZIP_ERRNO;
            return FALSE;
        }
    }
    std::vector<unsigned char> buf(kChunk);
    const char* password = m_hZip->password.empty() ? nullptr : m_hZip->password.c_str();
    // Reads the whole file once for its CRC, then rewinds for the pass that writes it. Folder
    // entries have no data and are stored unencrypted even when a password is set.
    if (password && in) {  // the encryption header needs the CRC before the data
        crc = crc32(0L, Z_NULL, 0);
        size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0)
            crc = crc32(crc, buf.data(), static_cast<uInt>(n));
        if (std::ferror(in.get())) {
            m_nLastError = ZIP_ERRNO;
            return FALSE;
        }
        std::rewind(in.get());
    }
    const uLong flags = IsAscii(name.c_str()) ? 0 : kUtf8NameFlag;
    // minizip has to know before the data whether the local header needs room for 64-bit sizes, so
    // the file's size decides it in advance.
    const int zip64 = !isFolder && static_cast<uint64_t>(st.st_size) >= 0xffffffffull;
    int err;
    if (password && in) {
        // Written raw: deflated and encrypted here, sizes and CRC given at the end.
        err = zipOpenNewFileInZip4_64(m_hZip->zw, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                      nullptr, 0, 0, flags | kEncryptedFlag, zip64);
        ZPOS64_T size = 0;
        uLong crcAgain = 0;
        if (err == ZIP_OK) err = WriteEncrypted(m_hZip->zw, in.get(), m_hZip->password, crc, size, crcAgain);
        if (err == ZIP_OK && crcAgain != crc) err = ZIP_ERRNO;  // the file changed while it was added
        // Raw entries get their plain size and CRC from here, as minizip saw only encrypted bytes.
        // Closing is tried after an error as well, but the earlier error is the one reported.
        int closeErr = zipCloseFileInZipRaw64(m_hZip->zw, size, crc);
        if (err == ZIP_OK) err = closeErr;
    } else {
        // A folder is stored with method 0 and no data; files are deflated by minizip, which also
        // computes their size and CRC.
        err = zipOpenNewFileInZip4_64(m_hZip->zw, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                      isFolder ? 0 : Z_DEFLATED, isFolder ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                      -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags, zip64);
        if (err == ZIP_OK && in) {
            size_t n;
            while (err == ZIP_OK && (n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0)
                err = zipWriteInFileInZip(m_hZip->zw, buf.data(), static_cast<unsigned>(n));
            // fread returns 0 at the end of the file and on a read error alike; ferror tells them
            // apart.
            if (err == ZIP_OK && std::ferror(in.get())) err = ZIP_ERRNO;
        }
        int closeErr = zipCloseFileInZip(m_hZip->zw);
        if (err == ZIP_OK) err = closeErr;
    }
    m_nLastError = err;
    return err == ZIP_OK;
}

// ---------------------------------------------------------------------------
// In-memory archives
// ---------------------------------------------------------------------------
struct CTMemArchive {
    BYTE* buf = nullptr;  // writing: owned, `cap` bytes; reading: the caller's bytes
    size_t cap = 0;
    size_t size = 0;
    size_t pos = 0;
    bool writable = false;
    bool failed = false;
    zipFile zw = nullptr;
    unzFile zr = nullptr;

    // The archive handles go first: zipClose still writes its directory through the callbacks into
    // buf. Only a writer's buffer is freed, since a reader's belongs to the caller.
    ~CTMemArchive() {
        if (zr) unzClose(zr);
        if (zw) zipClose(zw, nullptr);
        if (writable) std::free(buf);
    }

    static voidpf ZCALLBACK Open(voidpf opaque, const void*, int) {
        auto* a = static_cast<CTMemArchive*>(opaque);
        a->pos = 0;
        return a;
    }
    // A read near the end gives fewer bytes than asked for, which minizip takes as the end of the
    // data.
    static uLong ZCALLBACK Read(voidpf, voidpf stream, void* out, uLong n) {
        auto* a = static_cast<CTMemArchive*>(stream);
        size_t k = std::min<size_t>(n, a->size - a->pos);
        if (k) std::memcpy(out, a->buf + a->pos, k);
        a->pos += k;
        return static_cast<uLong>(k);
    }
    static uLong ZCALLBACK Write(voidpf, voidpf stream, const void* in, uLong n) {
        auto* a = static_cast<CTMemArchive*>(stream);
        // The buffer does not grow. Comparing n with the room left avoids the overflow that pos +
        // n could have. `failed` is not cleared again, so one refused write spoils the whole
        // archive.
        if (!a->writable || n > a->cap - a->pos) {
            a->failed = true;
            return 0;
        }
        std::memcpy(a->buf + a->pos, in, n);
        a->pos += n;
        // minizip seeks back to fill in headers; max keeps such a write from shrinking the
        // archive.
        a->size = std::max(a->size, a->pos);
        return n;
    }
    static ZPOS64_T ZCALLBACK Tell(voidpf, voidpf stream) { return static_cast<CTMemArchive*>(stream)->pos; }
    static long ZCALLBACK Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
        auto* a = static_cast<CTMemArchive*>(stream);
        ZPOS64_T from = origin == ZLIB_FILEFUNC_SEEK_SET ? 0
                        : origin == ZLIB_FILEFUNC_SEEK_CUR ? a->pos
                                                           : a->size;
        // A writer may seek anywhere in its buffer, a reader only up to the end of its data.
        // Testing offset first keeps limit - offset from wrapping: with a limit of 100, offset 30
        // from position 80 fails because 80 > 70.
        const size_t limit = a->writable ? a->cap : a->size;
        if (offset > limit || from > limit - offset) return -1;
        a->pos = static_cast<size_t>(from + offset);
        return 0;
    }
    // The bytes have to outlive the stream: CTMemZip takes them after zipClose.
    static int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }
    static int ZCALLBACK Error(voidpf, voidpf stream) { return static_cast<CTMemArchive*>(stream)->failed; }

    zlib_filefunc64_def Funcs() {
        zlib_filefunc64_def ff{};
        ff.zopen64_file = Open;
        ff.zread_file = Read;
        ff.zwrite_file = Write;
        ff.ztell64_file = Tell;
        ff.zseek64_file = Seek;
        ff.zclose_file = CloseStream;
        ff.zerror_file = Error;
        ff.opaque = this;
        return ff;
    }
};

// Packs the data as the single entry "cmp", the name CTMemUnzip looks for. An input of length 0
// gives an archive with an empty entry. On every early return the unique_ptr frees the buffer and
// m_pData is not set.
CTMemZip::CTMemZip(const void* pData, int nLength) {
    if (nLength < 0 || (nLength > 0 && !pData)) return;
    auto arc = std::make_unique<CTMemArchive>();
    // Fixed room for the packed data and the zip headers. If the result does not fit, Write sets
    // `failed` and the constructor gives up.
    arc->cap = static_cast<size_t>(nLength) + 20000;
    arc->buf = static_cast<BYTE*>(std::malloc(arc->cap));
    if (!arc->buf) return;
    arc->writable = true;
    zlib_filefunc64_def ff = arc->Funcs();
    zipFile zw = zipOpen2_64("cmp", APPEND_STATUS_CREATE, nullptr, &ff);
    if (!zw) return;
    zip_fileinfo zi{};
    int err = zipOpenNewFileInZip64(zw, "cmp", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0);
    const auto* p = static_cast<const Bytef*>(pData);
    for (size_t done = 0; err == ZIP_OK && done < static_cast<size_t>(nLength);) {
        // Pieces of 1 MiB: 2500000 bytes go in as 1048576, 1048576 and 402848.
        unsigned n = static_cast<unsigned>(std::min<size_t>(static_cast<size_t>(nLength) - done, 1u << 20));
        err = zipWriteInFileInZip(zw, p + done, n);
        done += n;
    }
    if (err == ZIP_OK) err = zipCloseFileInZip(zw);
    // Must come before the size is read, since closing appends the central directory. It also runs
    // after an error, to release minizip's handle.
    int closeErr = zipClose(zw, nullptr);
    if (err != ZIP_OK || closeErr != ZIP_OK || arc->failed || arc->size > INT_MAX) return;
    // m_pData points into the buffer that m_hZip owns; the two live and die together.
    m_pData = arc->buf;
    m_nLength = static_cast<int>(arc->size);
    m_hZip = arc.release();
}

CTMemZip::~CTMemZip() {
    delete m_hZip;  // frees the packed bytes
    m_hZip = nullptr;
    m_pData = nullptr;
    m_nLength = 0;
}

namespace {
// Shared by all CTMemUnzip objects, and atomic so that threads may set and read it at the same
// time. The default is 256 MiB.
std::atomic<size_t> g_nMaxUnpacked{256u * 1024u * 1024u};
}

void CTMemUnzip::SetMaxUnpackedSize(size_t nBytes) {
    // Capped at INT_MAX because the unpacked length is kept in an int.
    g_nMaxUnpacked = std::min<size_t>(nBytes, INT_MAX);
}

size_t CTMemUnzip::GetMaxUnpackedSize() { return g_nMaxUnpacked; }

// Unpacks at once; afterwards the object needs neither the caller's bytes nor the archive. After a
// failure inside the archive m_pData and m_nLength are not set.
CTMemUnzip::CTMemUnzip(const void* pData, int nLength) {
    if (nLength <= 0 || !pData) return;
    const auto* src = static_cast<const BYTE*>(pData);
    // Data that does not start with "PK" is taken as not packed and copied unchanged. The size
    // limit is not applied to it, since it cannot grow.
    if (nLength < 2 || src[0] != 'P' || src[1] != 'K') {
        m_pData = static_cast<BYTE*>(std::malloc(static_cast<size_t>(nLength)));
        if (!m_pData) return;
        std::memcpy(m_pData, src, static_cast<size_t>(nLength));
        m_nLength = nLength;
        return;
    }
    m_hZip = new CTMemArchive;
    // The cast is harmless because `writable` stays false: Write refuses, and the destructor does
    // not free the buffer.
    m_hZip->buf = const_cast<BYTE*>(src);
    m_hZip->size = static_cast<size_t>(nLength);
    zlib_filefunc64_def ff = m_hZip->Funcs();
    m_hZip->zr = unzOpen2_64("cmp", &ff);
    BYTE* out = nullptr;
    size_t want = 0;
    // The 2 asks minizip for a comparison without regard to case.
    bool ok = m_hZip->zr && unzLocateFile(m_hZip->zr, "cmp", 2) == UNZ_OK;
    unz_file_info64 info{};
    if (ok) ok = unzGetCurrentFileInfo64(m_hZip->zr, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (ok) ok = !(info.flag & kEncryptedFlag) && info.uncompressed_size <= GetMaxUnpackedSize();
    if (ok) {
        want = static_cast<size_t>(info.uncompressed_size);
        // malloc(0) may return null, which would look like a failure; one byte gives an empty
        // entry a valid pointer.
        out = static_cast<BYTE*>(std::malloc(want ? want : 1));
        ok = out && unzOpenCurrentFile(m_hZip->zr) == UNZ_OK;
    }
    if (ok) {
        size_t got = 0;
        while (got < want) {
            unsigned n = static_cast<unsigned>(std::min<size_t>(want - got, 1u << 20));
            int r = unzReadCurrentFile(m_hZip->zr, out + got, n);
            // 0 means the data ended early, a negative value is an error; either way got stays
            // below want and the check below fails.
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        // All declared bytes, the stream's own CRC check, and our own.
        ok = got == want && unzCloseCurrentFile(m_hZip->zr) == UNZ_OK &&
             crc32(crc32(0L, Z_NULL, 0), out, static_cast<uInt>(want)) == info.crc;
    }
    // Closes the reader, along with an entry left open by a failure. `out` is a separate block and
    // is not affected.
    delete m_hZip;
    m_hZip = nullptr;
    if (!ok) {
        std::free(out);
        return;
    }
    m_pData = out;
    m_nLength = static_cast<int>(want);
}

CTMemUnzip::~CTMemUnzip() {
    delete m_hZip;
    m_hZip = nullptr;
    // Both ways of filling m_pData use malloc, so free fits either; null is allowed.
    std::free(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
}
