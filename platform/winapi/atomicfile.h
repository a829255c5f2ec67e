// Replacing a file whole, so that a reader sees the old file or the complete
// new one and never a part.
//
// The new bytes go to a temporary file made exclusively (O_EXCL under a random
// name, never a name reserved, deleted and made again) in the target's folder;
// Commit syncs it, renames it over the target and syncs the folder.
// - The target's permission bits are kept; a new file gets 0666 less the umask.
// - A symbolic link is written through: the chain of links is followed and the
//   file at its end is replaced (or made), the links stay. With kReplaceLink the
//   link itself is replaced by the new file (for files unpacked into a folder,
//   which must not write outside it).
// - A target that exists and is not a regular file (folder, FIFO, device,
//   socket) is refused without being opened.
// - Any failure (no temporary file, a short write, ENOSPC, EFBIG, a failed fsync
//   or rename) removes the temporary file and leaves the target untouched; the
//   result holds the errno value, the step and a text for messages.
#pragma once

#include <cstddef>
#include <string>

namespace morvalen::winapi {

// The step that failed: the target refused (not a regular file), the temporary
// file not made, a write, or the sync and rename of Commit.
enum class AtomicStep { None, Refused, Create, Write, Commit };

struct AtomicResult {
    int error = 0;  // errno value; 0 on success
    AtomicStep step = AtomicStep::None;

    bool Ok() const { return error == 0; }
    // "Not a regular file" for a refused FIFO, device or socket; otherwise the
    // system's text of the errno value ("Is a directory" for a folder).
    std::string Text() const;
};

class AtomicFile {
public:
    enum Flags : unsigned { kReplaceLink = 1 };

    AtomicFile() = default;
    ~AtomicFile();  // discards unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Makes the temporary file for target; one still open is discarded first.
    bool Open(const std::string& target, unsigned flags = 0);
    bool IsOpen() const { return fd_ >= 0; }
    // Appends the bytes. A failure discards the temporary file.
    bool Write(const void* data, size_t size);
    bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
    // The temporary file, for libraries that write it themselves (-1 / empty
    // when not open). The descriptor stays the writer's: a library that closes
    // the descriptor it is given must get a dup of it.
    int Fd() const { return fd_; }
    const std::string& TempPath() const { return temp_; }
    // The file that Commit replaces: the target, or the end of its link chain.
    const std::string& Target() const { return target_; }
    // Syncs, closes and renames the temporary file over the target. Fails
    // (discarding) when it is not open or a step fails.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();
    // The outcome of the last Open, Write or Commit.
    const AtomicResult& Result() const { return result_; }

private:
    bool Fail(int err, AtomicStep step);

    int fd_ = -1;
    std::string temp_, target_;
    AtomicResult result_;
};

// Replaces target by the bytes in one go: Open, Write, Commit.
AtomicResult WriteFileAtomic(const std::string& target, const void* data, size_t size, unsigned flags = 0);
inline AtomicResult WriteFileAtomic(const std::string& target, const std::string& bytes, unsigned flags = 0) {
    return WriteFileAtomic(target, bytes.data(), bytes.size(), flags);
}

}  // namespace morvalen::winapi
