// PDF files encrypted by qpdf for the tests: every password-based form a
// writer may choose. A test program including this links libqpdf.
#pragma once

// qpdf's own smart pointers are std::shared_ptr here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>

namespace pdftest {

// Rewrites an in-memory PDF through qpdf in a chosen form of password encryption and returns the
// new file's bytes. The table pairs each form with a label, so a test can loop over the forms,
// hand each one to Encrypt and name the failing one in its trace. Encrypt keeps no state between
// calls, and errors qpdf throws pass to the caller.
enum class Lock {
    Rc4Of40Bits,
    Rc4Of128Bits,
    Rc4InRevision4,
    Aes128,
    Aes128PlainMetadata,
    Aes256Deprecated,
    Aes256,
    Aes256InObjectStreams
};

struct LockCase {
    const char* name;
    Lock lock;
};
// A new Lock value needs a row here as well as a case in Encrypt, or loops over this table never
// try it.
inline constexpr LockCase kLocks[] = {
        {"RC4 of 40 bits (revision 2)", Lock::Rc4Of40Bits},
        {"RC4 of 128 bits (revision 3)", Lock::Rc4Of128Bits},
        {"RC4 in revision 4", Lock::Rc4InRevision4},
        {"AES of 128 bits", Lock::Aes128},
        {"AES of 128 bits, metadata left plain", Lock::Aes128PlainMetadata},
        {"AES of 256 bits (revision 5)", Lock::Aes256Deprecated},
        {"AES of 256 bits (revision 6)", Lock::Aes256},
        {"AES of 256 bits in object streams", Lock::Aes256InObjectStreams},
};

// The PDF bytes encrypted with the user and owner passwords (an empty user
// password opens the file without asking).
inline std::string Encrypt(const std::string& bytes, Lock lock, const char* user, const char* owner) {
    QPDF q;
    q.setSuppressWarnings(true);
    // qpdf reads from the caller's buffer without copying it, so bytes must stay alive until
    // write() has finished.
    q.processMemoryFile("test.pdf", bytes.data(), bytes.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    const auto print = qpdf_r3p_full;
    // Permissions are all granted, so the forms differ only in cipher, revision, metadata and
    // object streams.
    switch (lock) {
        case Lock::Rc4Of40Bits:
            w.setR2EncryptionParametersInsecure(user, owner, true, true, true, true);
            break;
        case Lock::Rc4Of128Bits:
            w.setR3EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print);
            break;
        case Lock::Rc4InRevision4:
            // The last two flags are encrypt-metadata and use-AES: true, false gives RC4 here,
            // while false, true below gives AES with readable metadata.
            w.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print, true, false);
            break;
        case Lock::Aes128:
            w.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print, true, true);
            break;
        case Lock::Aes128PlainMetadata:
            w.setR4EncryptionParametersInsecure(user, owner, true, true, true, true, true, true, print, false, true);
            break;
        case Lock::Aes256Deprecated:
            w.setR5EncryptionParameters(user, owner, true, true, true, true, true, true, print, true);
            break;
        case Lock::Aes256:
        case Lock::Aes256InObjectStreams:
            w.setR6EncryptionParameters(user, owner, true, true, true, true, true, true, print, true);
            if (lock == Lock::Aes256InObjectStreams) w.setObjectStreamMode(qpdf_o_generate);
            break;
    }
    // The output buffer exists only after write().
    w.write();
    std::shared_ptr<Buffer> out = w.getBufferSharedPointer();
    // The size is passed explicitly because encrypted bytes may contain zeros.
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
}

} // namespace pdftest
