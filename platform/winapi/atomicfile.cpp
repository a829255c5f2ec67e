// Whole-file replacement through a temporary file and rename.
#include "platform/winapi/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvalen::winapi {

namespace {

// Links followed before the chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;
// Bytes of the target's name kept in the temporary name, so that the latter
// stays a legal name whatever the former's length.
constexpr size_t kNameBytes = 200;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint32_t RandomWord() {
    uint32_t r = 0;
    if (getrandom(&r, sizeof r, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof r)) return r;
    // Without the kernel's generator any varying number does: the name is
    // made exclusively, a taken one is only tried again.
    static thread_local uint32_t counter = 0;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(getpid()) << 16) ^ ++counter * 2654435761u;
}

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

}  // namespace

std::string AtomicResult::Text() const {
    if (error == 0) return std::string();
    if (step == AtomicStep::Refused && error != EISDIR) return "Not a regular file";
    return std::strerror(error);
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(int err, AtomicStep step) {
    Discard();
    result_.error = err ? err : EIO;
    result_.step = step;
    return false;
}

bool AtomicFile::Open(const std::string& target, unsigned flags) {
    Discard();
    result_ = AtomicResult{};
    target_.clear();
    if (target.empty()) return Fail(ENOENT, AtomicStep::Create);

    // Follow the chain of links to the file that is replaced.
    std::string path = target;
    struct stat st{};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(errno, AtomicStep::Create);
            break;  // made new; a missing folder shows when the file is made
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (flags & kReplaceLink) break;  // the link itself goes; a new file's mode
        if (hops == kMaxLinks) return Fail(ELOOP, AtomicStep::Create);
        std::vector<char> buf(PATH_MAX);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return Fail(errno, AtomicStep::Create);
        if (static_cast<size_t>(n) >= buf.size()) return Fail(ENAMETOOLONG, AtomicStep::Create);
        std::string link(buf.data(), static_cast<size_t>(n));
        path = !link.empty() && link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    if (exists && !S_ISREG(st.st_mode)) return Fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, AtomicStep::Refused);
    const std::string name = NameOf(path);
    if (name.empty() || name == "." || name == "..") return Fail(EISDIR, AtomicStep::Refused);

    // A replacement is made owner-only and then given the old file's bits; a
    // new file is made with 0666, which the umask (or the folder's default
    // ACL) narrows as for any new file.
    const std::string stem = FolderOf(path) + "/." + name.substr(0, kNameBytes) + ".";
    int fd = -1;
    std::string temp;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        static const char hex[] = "0123456789abcdef";
        temp = stem;
        for (uint32_t r = RandomWord(), i = 0; i < 8; ++i, r >>= 4) temp += hex[r & 15];
        temp += ".tmp";
        fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return Fail(errno, AtomicStep::Create);
    }
    if (fd < 0) return Fail(EEXIST, AtomicStep::Create);
    fd_ = fd;
    temp_ = temp;
    if (exists && fchmod(fd_, st.st_mode & 07777) != 0) return Fail(errno, AtomicStep::Create);
    target_ = path;
    return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0) return Fail(result_.error ? result_.error : EBADF, result_.error ? result_.step : AtomicStep::Write);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = write(fd_, p, size);
        if (w < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, AtomicStep::Write);
        }
        if (w == 0) return Fail(ENOSPC, AtomicStep::Write);
        p += w;
        size -= static_cast<size_t>(w);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) return Fail(result_.error ? result_.error : EBADF, result_.error ? result_.step : AtomicStep::Commit);
    if (fsync(fd_) != 0) return Fail(errno, AtomicStep::Commit);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && errno != EINTR) return Fail(errno, AtomicStep::Commit);
    if (rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno, AtomicStep::Commit);
    temp_.clear();
    SyncFolder(FolderOf(target_));
    result_ = AtomicResult{};
    return true;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
}

AtomicResult WriteFileAtomic(const std::string& target, const void* data, size_t size, unsigned flags) {
    AtomicFile file;
    if (file.Open(target, flags) && file.Write(data, size)) file.Commit();
    return file.Result();
}

}  // namespace morvalen::winapi
