/*
 * Carries text commands between processes of one user over a Unix stream socket, with the serving
 * and the sending end both here. Start claims the endpoint with a file lock, binds the socket and
 * starts a thread running Serve, a poll loop that takes each connection through reading, waiting
 * and writing. A complete frame goes to the command callback. Answer and Notify just queue an
 * entry under a mutex and wake the loop through an eventfd; TakeAnswers then applies the queue on
 * the server thread. MorvalenDdeSend is the blocking counterpart: it connects, checks the peer,
 * sends one frame and reads one back under a shared deadline.
 */
#include "platform/winapi/ddeendpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/winapi/settingsstore.h"
#include "winapi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Values not listed become ERROR_GEN_FAILURE, so a caller that needs a finer result tests errno
// first, as Start does for EWOULDBLOCK.
DWORD ErrnoToError(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder (and, with parents, the folders above it) with mode 0700
// and checks that it is a folder of this user and private to it.
bool EnsurePrivateFolder(const std::string& folder, bool parents) {
    if (parents) {
        // Starts at 1 to skip the root slash. For "/a/b/c" this makes "/a" and "/a/b", and the
        // mkdir below makes the last part. Failures are ignored here because a missing parent
        // makes that last mkdir fail.
        for (size_t i = 1; i < folder.size(); ++i)
            if (folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
    }
    // EEXIST is no failure yet: the checks below decide whether what is already there can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails S_ISDIR even when its target
    // would pass.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // 077 covers the group and other bits: 0755 & 077 is 055, so the mode is narrowed, while 0700
    // gives 0 and is left alone.
    if ((st.st_mode & 077) && chmod(folder.c_str(), 0700) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

std::string SettingsFolder() {
    std::string p = CSettingsStore::DefaultPath();
    return p.substr(0, p.rfind('/'));
}

// Writes *base just on success. Trailing slashes are dropped so that callers can append "/name":
// "/run/user/1000/" becomes "/run/user/1000", while "/" alone stays.
bool RuntimeFolderUsable(std::string* base) {
    const char* rt = getenv("XDG_RUNTIME_DIR");
    if (!rt || rt[0] != '/' || !IsFolder(rt)) return false;
    *base = rt;
    while (base->size() > 1 && base->back() == '/') base->pop_back();
    return true;
}

// A slash becomes '_', which keeps the name inside the endpoint folder: "My App/1" gives
// "My_App_1". Different services can therefore share an endpoint, as "a b" and "a_b" do. The bytes
// are taken as unsigned char because isalnum is undefined for negative values.
std::string EndpointName(const std::string& service) {
    std::string n;
    for (unsigned char c : service) n += (isalnum(c) || c == '.' || c == '_' || c == '-') ? char(c) : '_';
    return n.empty() ? std::string("_") : n;
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The terminating zero must fit too, so with Linux's 108-byte sun_path the longest path is 107
    // bytes. A longer one is refused, since a cut path would name another socket.
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Works at both ends: the server checks its client and MorvalenDdeSend its server. The kernel
// supplies the credentials, not the peer's own data, and a failed query counts as a different
// user.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == geteuid();
}

// MorvalenDdeSend compares the answer with these exact words, so the two places must change
// together.
const char* AnswerText(DdeAnswer a) {
    switch (a) {
    case DdeAnswer::Accepted: return "accepted";
    case DdeAnswer::Busy: return "busy";
    default: return "rejected";
    }
}

}  // namespace

// Names the folder without making it. Start makes the same choice between the two places; if they
// differed, clients would look for the socket where no server puts it.
std::string MorvalenDdeFolder() {
    std::string base;
    if (RuntimeFolderUsable(&base)) return base + "/Qentara";
    return SettingsFolder();
}

std::string MorvalenDdeEndpointPath(const std::string& service) {
    return MorvalenDdeFolder() + "/" + EndpointName(service) + ".dde";
}

std::string MorvalenDdeFrame(const std::string& text) {
    std::string f(4, '\0');
    const uint32_t n = static_cast<uint32_t>(text.size());
    // Lowest byte first: a text of 300 bytes (0x012C) gets the header 2C 01 00 00.
    for (int i = 0; i < 4; ++i) f[size_t(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return f + text;
}

// Frame reader ----------------------------------------------------------------

size_t CDdeFrameReader::Wanted() const {
    if (state_ != State::NeedMore) return 0;
    // Asks for the rest of the header first and then for the rest of the text. A caller that reads
    // no more than this cannot take bytes of a following frame.
    if (headerBytes_ < 4) return 4 - headerBytes_;
    return length_ - text_.size();
}

size_t CDdeFrameReader::Feed(const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t used = 0;
    while (state_ == State::NeedMore && used < size) {
        if (headerBytes_ < 4) {
            header_[headerBytes_++] = p[used++];
            if (headerBytes_ < 4) continue;
            // Each byte is widened before its shift, so the top byte cannot run into the sign of
            // an int. 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300.
            length_ = size_t(header_[0]) | size_t(header_[1]) << 8 | size_t(header_[2]) << 16 | size_t(header_[3]) << 24;
            // Tested before the reserve below, so an oversized length is refused without
            // allocating for it.
            if (length_ > kDdeMaxFrameText) {
                state_ = State::TooLong;
                break;
            }
            text_.reserve(length_);
        } else {
            const size_t take = std::min(size - used, length_ - text_.size());
            text_.append(reinterpret_cast<const char*>(p + used), take);
            used += take;
        }
        // Also reached right after the fourth header byte, so a frame of length 0 completes at
        // once with an empty text.
        if (headerBytes_ == 4 && text_.size() == length_)
            state_ = text_.find('\0') == std::string::npos ? State::Complete : State::ZeroByte;
    }
    return used;
}

void CDdeFrameReader::Reset() {
    state_ = State::NeedMore;
    headerBytes_ = 0;
    length_ = 0;
    text_.clear();
}

// Server ----------------------------------------------------------------------

constexpr size_t kMaxPendingNotifications = 4096;

// The server's state, shared between its thread and the callers of the public methods. The mutex
// covers just the queue; stop and connCount are atomic, and conns, nextId and waiting are used on
// the server thread without a lock.
struct CDdeServer::Impl {
    // A connection moves from Reading to Waiting when its command is handed over, and to Writing
    // when it is answered. Reading can go straight to Writing for a refusal. Waiting has no
    // deadline, because the program may take as long as it likes to answer.
    enum class Phase { Reading, Waiting, Writing };
    struct Conn {
        int fd = -1;
        DWORD id = 0;
        Phase phase = Phase::Reading;
        CDdeFrameReader reader;
        std::string out;
        std::string after;   // notification frames that follow the answer
        size_t sent = 0;
        // Stays set after the answer starts, so CloseConn reports the end of the conversation
        // whether it was answered or its client left.
        bool handedOver = false;
        Clock::time_point deadline;
    };

    Options options;
    CommandFn onCommand;
    ClosedFn onClosed;
    int listenFd = -1;
    int lockFd = -1;
    int wakeFd = -1;
    std::atomic<bool> stop{false};
    std::mutex m;
    // Answers and notifications in the order they were given; a
    // notification has no conversation (0). Guarded by m.
    struct Outgoing {
        DWORD id = 0;
        DdeAnswer answer = DdeAnswer::Rejected;
        std::string notification;
    };
    std::deque<Outgoing> answers;
    std::vector<Conn> conns;                            // the server thread's
    std::atomic<size_t> connCount{0};                   // conns.size(), for any thread
    DWORD nextId = 1;
    // The number of connections in Phase::Waiting. Read raises it; StartAnswer or CloseConn lowers
    // it, whichever takes the connection out of that phase.
    size_t waiting = 0;

    // The lock is released last, when this server's listening socket is already closed.
    ~Impl() {
        if (listenFd >= 0) close(listenFd);
        if (wakeFd >= 0) close(wakeFd);
        if (lockFd >= 0) close(lockFd);
    }

    Clock::duration Limit() const { return std::chrono::milliseconds(options.frameTimeoutMs); }

    // Writes add up in the eventfd, so several wakes before the loop runs cost one round. The
    // result can be ignored: a write refused because the counter is full leaves it readable, which
    // wakes poll just the same.
    void Wake() const {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(wakeFd, &one, sizeof one);
    }

    // Sends what the socket takes now; true when the answer is out.
    static bool Flush(Conn& c) {
        while (c.sent < c.out.size()) {
            // MSG_NOSIGNAL turns a vanished client into an EPIPE error; without it SIGPIPE would
            // by default end the whole program.
            ssize_t r = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r < 0 && errno == EINTR) continue;
            // A full socket and a broken one both return false. Serve tells them apart later:
            // POLLOUT continues the sending, while POLLHUP, POLLERR or the deadline closes the
            // connection.
            if (r <= 0) return false;
            c.sent += size_t(r);
        }
        return true;
    }

    // Marks the entry with fd -1 and leaves it in conns, so loops over the vector can call this.
    // Prune removes it afterwards.
    void CloseConn(Conn& c) {
        if (c.phase == Phase::Waiting && waiting) --waiting;
        close(c.fd);
        c.fd = -1;
        if (c.handedOver && onClosed) onClosed(c.id);
    }

    void StartAnswer(Conn& c, DdeAnswer a) {
        // The count drops here and the phase changes on the next line, so the CloseConn below does
        // not lower it a second time.
        if (c.phase == Phase::Waiting && waiting) --waiting;
        c.phase = Phase::Writing;
        c.out = MorvalenDdeFrame(AnswerText(a)) + c.after;
        c.after.clear();
        c.sent = 0;
        // Writing gets a fresh time limit, independent of how long reading or waiting took.
        c.deadline = Clock::now() + Limit();
        if (Flush(c)) CloseConn(c);
    }

    void Accept() {
        for (;;) {
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR) continue;
                return;   // EAGAIN, or a connection that went away meanwhile
            }
            if (!PeerIsThisUser(fd)) {
                close(fd);
                continue;
            }
            Conn c;
            c.fd = fd;
            c.id = nextId++;
            // Skips 0 on wrap-around, since 0 marks a notification in the queue.
            if (nextId == 0) nextId = 1;
            c.deadline = Clock::now() + Limit();
            // A refused connection never enters conns. It is still in Phase::Reading with
            // handedOver false, so neither the waiting count nor onClosed is touched.
            if (conns.size() >= options.maxConnections) {
                StartAnswer(c, DdeAnswer::Busy);
                if (c.fd >= 0) close(c.fd);   // not taken at once: dropped
                continue;
            }
            conns.push_back(std::move(c));
            connCount = conns.size();
        }
    }

    void Read(Conn& c) {
        char buf[8192];
        for (;;) {
            // Reading no more than Wanted() stops at the frame's end. A text of 10000 bytes is
            // read as 4, 8192 and 1808 bytes if all of it has arrived, and then want is 0.
            const size_t want = std::min(sizeof buf, c.reader.Wanted());
            if (want == 0) break;
            ssize_t r = recv(c.fd, buf, want, MSG_DONTWAIT);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (r <= 0) {   // the client ended before its frame did
                CloseConn(c);
                return;
            }
            c.reader.Feed(buf, size_t(r));
        }
        switch (c.reader.GetState()) {
        case CDdeFrameReader::State::TooLong: CloseConn(c); return;
        case CDdeFrameReader::State::ZeroByte: StartAnswer(c, DdeAnswer::Rejected); return;
        case CDdeFrameReader::State::Complete: break;
        case CDdeFrameReader::State::NeedMore: return;
        }
        // Tested before the hand-over, so the program hears nothing of a command refused here,
        // neither through onCommand nor through onClosed.
        if (waiting >= options.maxWaiting) {
            StartAnswer(c, DdeAnswer::Busy);
            return;
        }
        c.phase = Phase::Waiting;
        c.handedOver = true;
        ++waiting;
        // The callback may call Answer itself: that just queues, and TakeAnswers runs later in the
        // same round. The text is the reader's own buffer, which can move or go away with its
        // connection, so a receiver that answers later must keep a copy.
        if (onCommand) onCommand(c.id, c.reader.Text());
    }

    void TakeAnswers() {
        std::deque<Outgoing> list;
        {
            std::lock_guard<std::mutex> g(m);
            // Swapping frees the mutex before any work is done. StartAnswer and CloseConn can call
            // onClosed, and if that called Answer or Notify with the mutex held, the thread would
            // lock itself out.
            list.swap(answers);
        }
        for (Outgoing& o : list) {
            if (o.id == 0) {
                // Every connection open now gets it, after its answer; a
                // client that lets them pile up gets no more.
                const std::string frame = MorvalenDdeFrame(o.notification);
                for (Conn& c : conns) {
                    if (c.fd < 0) continue;
                    // In Writing the answer already stands at the front of out, so appending keeps
                    // the order. In the other phases the frame is kept in after until StartAnswer
                    // puts it behind the answer.
                    std::string& to = c.phase == Phase::Writing ? c.out : c.after;
                    if (to.size() + frame.size() <= kMaxPendingNotifications) to += frame;
                    if (c.phase == Phase::Writing && Flush(c)) CloseConn(c);
                }
                continue;
            }
            for (Conn& c : conns)
                if (c.fd >= 0 && c.id == o.id && c.phase == Phase::Waiting) {
                    // The phase test lets just the first answer through. A second one for the same
                    // conversation finds it writing or closed and is dropped.
                    StartAnswer(c, o.answer);
                    break;
                }
        }
    }

    // Must not run while Serve walks conns beside fds, as it shifts the indexes the two share.
    void Prune() {
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }), conns.end());
        connCount = conns.size();
    }
};

CDdeServer::CDdeServer() = default;
CDdeServer::~CDdeServer() { Stop(); }

// The order matters: folder, lock, removal of an old socket, bind, thread. The old socket may be
// removed just because the lock is held by then, and bind would fail on a path that exists.
BOOL CDdeServer::Start(const std::string& service, CommandFn onCommand, ClosedFn onClosed, const Options& options) {
    if (IsRunning()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    std::string base;
    const bool runtime = RuntimeFolderUsable(&base);
    const std::string folder = runtime ? base + "/Qentara" : SettingsFolder();
    // The runtime base folder is known to exist, so parents are made just for the settings folder.
    if (!EnsurePrivateFolder(folder, !runtime)) return FALSE;
    const std::string name = EndpointName(service);
    const std::string path = folder + "/" + name + ".dde";
    sockaddr_un addr{};
    if (!FillAddress(path, &addr)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }

    // Held locally until all steps succeed, so an early return closes the descriptors and with
    // them gives up the lock.
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->onCommand = std::move(onCommand);
    impl->onClosed = std::move(onClosed);
    // The lock says who serves the endpoint; it goes with the process that holds it.
    impl->lockFd = open((folder + "/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (impl->lockFd < 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    // flock belongs to the opened file, so a second server is refused even within the same
    // process. The lock file is left in place on Stop: removing it could let two servers lock two
    // different files of the same name.
    if (flock(impl->lockFd, LOCK_EX | LOCK_NB) != 0) {
        SetLastError(errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ErrnoToError(errno));
        return FALSE;
    }
    // Whatever is at the path now was left by a server that is gone.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    impl->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    impl->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->listenFd < 0 || impl->wakeFd < 0) {
        SetLastError(ERROR_NO_SYSTEM_RESOURCES);
        return FALSE;
    }
    // The folder is private, so the moment before chmod exposes nothing.
    if (bind(impl->listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(impl->listenFd, 16) != 0) {
        // errno is read before unlink, which could overwrite it.
        SetLastError(ErrnoToError(errno));
        unlink(path.c_str());
        return FALSE;
    }
    // Moved in before the thread starts, because Serve reads impl_ at once.
    impl_ = std::move(impl);
    path_ = path;
    thread_ = std::thread([this] { Serve(); });
    return TRUE;
}

// Joins the server thread, so it must not be called from the callbacks, which run on that thread.
// A second call finds nothing to join and returns.
void CDdeServer::Stop() {
    if (!thread_.joinable()) return;
    // Set before the wake, so the loop sees it when poll returns.
    impl_->stop = true;
    impl_->Wake();
    thread_.join();
    unlink(path_.c_str());   // before the lock goes, so that a successor's socket is never removed
    impl_.reset();
}

// Leaves the sending to the server thread. Whether the conversation still exists is found out
// there, so the caller gets no result.
void CDdeServer::Answer(DWORD conversation, DdeAnswer answer) {
    Impl* impl = impl_.get();
    if (!impl) return;
    {
        std::lock_guard<std::mutex> g(impl->m);
        impl->answers.push_back({conversation, answer, std::string()});
    }
    impl->Wake();
}

void CDdeServer::Notify(const std::string& text) {
    Impl* impl = impl_.get();
    if (!impl || text.empty() || text.size() > kDdeMaxFrameText || text.find('\0') != std::string::npos) return;
    {
        std::lock_guard<std::mutex> g(impl->m);
        // Conversation 0 marks the entry as a notification; its answer value is not used.
        impl->answers.push_back({0, DdeAnswer::Rejected, text});
    }
    impl->Wake();
}

void CDdeServer::Serve() {
    Impl& s = *impl_;
    using Phase = Impl::Phase;
    std::vector<pollfd> fds;
    while (!s.stop) {
        fds.clear();
        // Slot 0 is the eventfd and slot 1 the listening socket, so conns[i] is watched in fds[i +
        // 2].
        fds.push_back({s.wakeFd, POLLIN, 0});
        fds.push_back({s.listenFd, POLLIN, 0});
        Clock::time_point next = Clock::time_point::max();
        for (const auto& c : s.conns) {
            short ev = c.phase == Phase::Reading ? POLLIN : c.phase == Phase::Writing ? POLLOUT : 0;
            fds.push_back({c.fd, ev, 0});   // POLLHUP is always reported: a client gone while it waits
            if (c.phase != Phase::Waiting) next = std::min(next, c.deadline);
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // The cast cuts fractions off, so 0.4 ms left would become 0 and poll would spin until
            // the deadline; the added 1 makes it wait past it. A deadline already passed is
            // clamped to 0, and with no deadline at all poll waits without limit.
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
            timeout = int(std::clamp<long long>(ms, 0, 60000));
        }
        // After EINTR the revents are still the zeros set above, so that round just checks
        // deadlines and takes the queue.
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            [[maybe_unused]] ssize_t r = read(s.wakeFd, &n, sizeof n);
        }
        const auto now = Clock::now();
        // (connections accepted below are not in fds: they are looked at next round)
        const size_t known = s.conns.size();
        for (size_t i = 0; i < known; ++i) {
            Impl::Conn& c = s.conns[i];
            const short re = fds[i + 2].revents;
            if (c.fd < 0) continue;
            if (c.phase == Phase::Reading && (re & (POLLIN | POLLHUP | POLLERR))) s.Read(c);
            else if (c.phase == Phase::Writing && (re & (POLLOUT | POLLHUP | POLLERR))) {
                if (s.Flush(c) || (re & (POLLHUP | POLLERR))) s.CloseConn(c);
            } else if (c.phase == Phase::Waiting && (re & (POLLHUP | POLLERR))) s.CloseConn(c);
            // Checked after the input, so a command that became complete in this round is already
            // Waiting and is not dropped for time.
            if (c.fd >= 0 && c.phase != Phase::Waiting && now >= c.deadline) s.CloseConn(c);
        }
        s.Prune();
        s.TakeAnswers();
        s.Prune();
        // Comes after Prune, so connections that just ended do not count against maxConnections.
        if (fds[1].revents & POLLIN) s.Accept();
    }
    // Answers given before the stop still go out when the client takes them now.
    s.TakeAnswers();
    // Conversations still waiting are closed without an answer, and onClosed is told of each.
    for (auto& c : s.conns)
        if (c.fd >= 0) s.CloseConn(c);
    s.conns.clear();
    s.connCount = 0;
}

// Client ----------------------------------------------------------------------

DdeSendResult MorvalenDdeSend(const std::string& service, const std::string& text, DWORD timeoutMs) {
    sockaddr_un addr{};
    if (!FillAddress(MorvalenDdeEndpointPath(service), &addr)) return DdeSendResult::NoServer;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return DdeSendResult::NoServer;
    // One deadline for the whole exchange: time spent sending is taken from the time left for the
    // answer.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto waitFor = [&](short ev) {
        for (;;) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (ms <= 0) return false;
            pollfd p{fd, ev, 0};
            int r = poll(&p, 1, int(std::min<long long>(ms, 60000)));
            if (r < 0 && errno == EINTR) continue;
            // An error or hang-up also counts as ready; the caller's next send or recv then
            // reports it.
            return r > 0;
        }
    };
    DdeSendResult result = DdeSendResult::NoAnswer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // A full backlog says EAGAIN: a server is there but does not take us now.
        result = errno == EAGAIN ? DdeSendResult::Busy : DdeSendResult::NoServer;
        close(fd);
        return result;
    }
    // Checked before anything is sent, so the command text does not reach a process of another
    // user.
    if (!PeerIsThisUser(fd)) {
        close(fd);
        return DdeSendResult::NoServer;
    }
    const std::string frame = MorvalenDdeFrame(text);
    size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t r = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT)) continue;
        // A server that answers before it reads (busy) may have closed already:
        // its answer can still be waiting to be read.
        if (r < 0 && (errno == EPIPE || errno == ECONNRESET)) break;
        close(fd);
        return DdeSendResult::NoAnswer;
    }
    CDdeFrameReader reader;
    char buf[64];
    while (reader.GetState() == CDdeFrameReader::State::NeedMore) {
        // Stops at the end of the first frame, so notification frames behind the answer are left
        // unread. "accepted" takes reads of 4 and 8 bytes.
        ssize_t r = recv(fd, buf, std::min(sizeof buf, reader.Wanted()), MSG_DONTWAIT);
        if (r > 0) {
            reader.Feed(buf, size_t(r));
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLIN)) continue;
        // End of stream, an error and running out of time all end here with the frame incomplete,
        // which gives NoAnswer below.
        break;
    }
    close(fd);
    if (reader.GetState() != CDdeFrameReader::State::Complete) return DdeSendResult::NoAnswer;
    if (reader.Text() == "accepted") return DdeSendResult::Accepted;
    if (reader.Text() == "busy") return DdeSendResult::Busy;
    if (reader.Text() == "rejected") return DdeSendResult::Rejected;
    return DdeSendResult::NoAnswer;
}

// Counts as of the last accept or prune; a connection closed within the current round may still be
// included.
size_t CDdeServer::GetConnectionCount() const { return impl_ ? impl_->connCount.load() : 0; }
