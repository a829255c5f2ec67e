// The DDE endpoint: where it lives and with what rights, the frames it takes,
// the answers it gives, and the clients it refuses or drops; and the global
// memory blocks and packed parameters that DDE messages carry.
#include "platform/winapi/ddeendpoint.h"
#include "platform/winapi/dde.h"
#include "winapi.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kService = "morvalen";

// The commands a server handed over, answered (when auto-answering) from
// another thread, as the program's UI thread would.
struct Inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> texts;
    std::vector<DWORD> closed;
    // When false, no answering thread is started and the test calls Answer itself with the
    // conversation's number, which lets it hold a command open.
    bool autoAnswer = true;
    DdeAnswer answer = DdeAnswer::Accepted;
    CDdeServer* server = nullptr;
    std::vector<std::thread> answering;

    ~Inbox() { JoinAll(); }
    // Destroying a std::thread that is still joinable ends the program, so each answering thread
    // is joined first. Clearing the list makes a second call harmless, as when TearDown and then
    // the destructor join.
    void JoinAll() {
        for (auto& t : answering) t.join();
        answering.clear();
    }
    // Answer is called from a new thread and not from inside the callback. Server and answer are
    // copied under the lock, so a later change of either does not reach a thread already started.
    CDdeServer::CommandFn Command() {
        return [this](DWORD id, const std::string& text) {
            std::lock_guard<std::mutex> g(m);
            texts.push_back(text);
            cv.notify_all();
            if (autoAnswer) {
                CDdeServer* s = server;
                DdeAnswer a = answer;
                answering.emplace_back([s, id, a] { s->Answer(id, a); });
            }
        };
    }
    CDdeServer::ClosedFn Closed() {
        return [this](DWORD id) {
            std::lock_guard<std::mutex> g(m);
            closed.push_back(id);
            cv.notify_all();
        };
    }
    // Takes m, so a test that already holds the lock must read texts.size() directly; the mutex is
    // not recursive.
    size_t Count() {
        std::lock_guard<std::mutex> g(m);
        return texts.size();
    }
};

// A raw connection to the endpoint, for clients that misbehave.
int Connect(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sends before it closes, waiting up to ms; "<open>" when the
// connection is still open then.
std::string ReadToEnd(int fd, int ms) {
    std::string got;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // The time left is worked out anew in each round, so a peer that sends a little at a time
        // cannot stretch the wait.
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        pollfd p{fd, POLLIN, 0};
        // The check of left comes first because a negative timeout makes poll wait without limit.
        if (left <= 0 || poll(&p, 1, left) <= 0) return "<open>";
        char buf[256];
        ssize_t r = recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return got;
        got.append(buf, size_t(r));
    }
}

// The 4-byte length that leads a frame.
std::string Header(uint32_t n) {
    // Lowest byte first: 10 becomes 0A 00 00 00 and 65537, which is 0x10001, becomes 01 00 01 00.
    return std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
}

class DdeEndpoint : public ::testing::Test {
protected:
    // Each test gets its own folder tree, and both environment variables point into it, so no
    // endpoint of a running program is touched. Only run is created; the config folder is left for
    // the server to make.
    void SetUp() override {
        char tmpl[] = "/tmp/mv-dde-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directory(root_ + "/run");
        chmod((root_ + "/run").c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        // Answering threads use the server, so they are joined before it stops; the folder goes
        // last, after the socket in it is out of use.
        inbox_.JoinAll();
        server_.Stop();
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    bool StartServer(CDdeServer::Options options = {}) {
        inbox_.server = &server_;
        return server_.Start(kService, inbox_.Command(), inbox_.Closed(), options) == TRUE;
    }
    std::string Folder() const { return root_ + "/run/Qentara"; }

    std::string root_;
    Inbox inbox_;
    // Declared after inbox_ and so destroyed before it: the callbacks given to the server hold a
    // pointer to the inbox.
    CDdeServer server_;
};

TEST_F(DdeEndpoint, SocketOf0600InAFolderOf0700OfThisUser) {
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(server_.GetPath(), Folder() + "/morvalen.dde");
    EXPECT_EQ(MorvalenDdeEndpointPath(kService), server_.GetPath());
    struct stat folder {}, sock {};
    // lstat does not follow links, so a symbolic link in place of the folder or the socket would
    // fail the type checks. The mask 07777 also covers the setuid, setgid and sticky bits.
    ASSERT_EQ(lstat(Folder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, geteuid());
    ASSERT_EQ(lstat(server_.GetPath().c_str(), &sock), 0);
    EXPECT_TRUE(S_ISSOCK(sock.st_mode));
    EXPECT_EQ(sock.st_mode & 07777, 0600u);
    EXPECT_EQ(sock.st_uid, geteuid());
}

TEST_F(DdeEndpoint, WithoutAUsableRuntimeFolderTheSettingsFolderHoldsIt) {
    // Unset, empty, relative and missing are the four unusable runtime folders tried here. The
    // cast gives the list a single element type, since nullptr has a type of its own.
    for (const char* runtime : {static_cast<const char*>(nullptr), "", "relative/run", "/nonexistent/run"}) {
        if (runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        const std::string expected = root_ + "/config/Qentara/morvalen.dde";
        EXPECT_EQ(MorvalenDdeEndpointPath(kService), expected) << (runtime ? runtime : "(unset)");
        CDdeServer s;
        ASSERT_TRUE(s.Start(kService, nullptr, nullptr)) << (runtime ? runtime : "(unset)");
        EXPECT_EQ(s.GetPath(), expected);
        struct stat folder {};
        ASSERT_EQ(stat((root_ + "/config/Qentara").c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        s.Stop();
    }
}

TEST_F(DdeEndpoint, AWideFolderIsNarrowedAForeignOrLinkedOneRefused) {
    fs::create_directory(Folder());
    chmod(Folder().c_str(), 0755);
    ASSERT_TRUE(StartServer());
    struct stat folder {};
    ASSERT_EQ(stat(Folder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    server_.Stop();

    if (geteuid() == 0) {   // (only root can give the folder away)
        ASSERT_EQ(chown(Folder().c_str(), 54321, 54321), 0);
        CDdeServer s;
        EXPECT_FALSE(s.Start(kService, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    fs::remove_all(Folder());
    fs::create_directory(root_ + "/elsewhere");
    fs::create_directory_symlink(root_ + "/elsewhere", Folder());
    CDdeServer s;
    EXPECT_FALSE(s.Start(kService, nullptr, nullptr));
    // A server that followed the link would have left its socket in here.
    EXPECT_TRUE(fs::is_empty(root_ + "/elsewhere"));
}

TEST_F(DdeEndpoint, ACommandArrivesAsSentAndItsAnswerReturns) {
    ASSERT_TRUE(StartServer());
    // The texts include UTF-8 bytes outside ASCII and an empty command, which still counts as a
    // command and gets an answer.
    const std::string texts[] = {"#Open(\"/tmp/a b.qzj\")", std::string(519, 'x'), "#Open(\"Zeichnung \xC3\xBC.qzj\")", ""};
    for (const std::string& t : texts) {
        EXPECT_EQ(MorvalenDdeSend(kService, t, 5000), DdeSendResult::Accepted);
    }
    ASSERT_EQ(inbox_.Count(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(inbox_.texts[i], texts[i]);

    struct Case {
        DdeAnswer answer;
        DdeSendResult result;
    };
    for (const Case& c : {Case{DdeAnswer::Rejected, DdeSendResult::Rejected}, Case{DdeAnswer::Busy, DdeSendResult::Busy},
                          Case{DdeAnswer::Accepted, DdeSendResult::Accepted}}) {
        inbox_.answer = c.answer;
        EXPECT_EQ(MorvalenDdeSend(kService, "#Exit()", 5000), c.result);
    }
    // Each ended conversation is reported once.
    std::unique_lock<std::mutex> lock(inbox_.m);
    // Four texts and three answers make seven conversations. A close can be reported after the
    // client already has its answer, hence the wait.
    inbox_.cv.wait_for(lock, std::chrono::seconds(5), [&] { return inbox_.closed.size() == 7; });
    EXPECT_EQ(inbox_.closed.size(), 7u);
}

// A notification goes to every client connected at that moment, after its
// answer; a client that connects later gets only its answer.
TEST_F(DdeEndpoint, NotificationsFollowTheAnswersOfTheClientsConnectedThen) {
    inbox_.autoAnswer = false;
    ASSERT_TRUE(StartServer());
    auto waitFor = [&](size_t n) {
        std::unique_lock<std::mutex> lock(inbox_.m);
        return inbox_.cv.wait_for(lock, std::chrono::seconds(5), [&] { return inbox_.texts.size() == n; });
    };
    const std::string path = server_.GetPath();
    const int waiting = Connect(path);   // conversation 1: its command handed over
    ASSERT_GE(waiting, 0);
    const std::string a = MorvalenDdeFrame("#Open(a)");
    ASSERT_EQ(send(waiting, a.data(), a.size(), MSG_NOSIGNAL), ssize_t(a.size()));
    ASSERT_TRUE(waitFor(1));
    const int reading = Connect(path);   // conversation 2: connected, nothing sent yet
    ASSERT_GE(reading, 0);
    // connect returns as soon as the kernel has queued the connection, possibly before the server
    // has taken it in. Notify must find both clients, so the count is polled up to 500 times at 10
    // ms, about 5 seconds.
    for (int i = 0; i < 500 && server_.GetConnectionCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // At this moment the first client waits for its answer and the second has sent nothing. Both
    // are owed the notification, but neither may see it before its own answer.
    server_.Notify("ready");
    server_.Notify("");   // nothing to send
    server_.Answer(1, DdeAnswer::Accepted);
    EXPECT_EQ(ReadToEnd(waiting, 5000), MorvalenDdeFrame("accepted") + MorvalenDdeFrame("ready"));
    const std::string b = MorvalenDdeFrame("#Print()");
    ASSERT_EQ(send(reading, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size()));
    ASSERT_TRUE(waitFor(2));
    const int later = Connect(path);   // conversation 3
    ASSERT_GE(later, 0);
    const std::string c = MorvalenDdeFrame("#Exit()");
    ASSERT_EQ(send(later, c.data(), c.size(), MSG_NOSIGNAL), ssize_t(c.size()));
    ASSERT_TRUE(waitFor(3));
    // Conversation numbers follow the order of connecting; each client here connects only after
    // the one before it is known to the server, which keeps 1, 2 and 3 fixed.
    server_.Answer(2, DdeAnswer::Rejected);
    server_.Answer(3, DdeAnswer::Accepted);
    EXPECT_EQ(ReadToEnd(reading, 5000), MorvalenDdeFrame("rejected") + MorvalenDdeFrame("ready"));
    EXPECT_EQ(ReadToEnd(later, 5000), MorvalenDdeFrame("accepted"));
    for (int fd : {waiting, reading, later}) close(fd);
}

TEST_F(DdeEndpoint, TheFrameLimitIs64KiBOfTextWithoutZeroBytes) {
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(MorvalenDdeSend(kService, std::string(kDdeMaxFrameText, 'a'), 5000), DdeSendResult::Accepted);
    ASSERT_EQ(inbox_.Count(), 1u);
    EXPECT_EQ(inbox_.texts[0].size(), kDdeMaxFrameText);

    // One byte more: the length alone ends the connection, nothing is answered.
    for (uint32_t n : {uint32_t(kDdeMaxFrameText + 1), 0xFFFFFFFFu}) {
        int fd = Connect(server_.GetPath());
        ASSERT_GE(fd, 0);
        const std::string h = Header(n);
        ASSERT_EQ(send(fd, h.data(), h.size(), MSG_NOSIGNAL), 4);
        EXPECT_EQ(ReadToEnd(fd, 3000), "") << n;
        close(fd);
    }
    // The length 12 is passed because the text holds a zero byte; without it the string would end
    // after the 8 characters before that byte. The text never reaches the inbox, whose count stays
    // at 1.
    EXPECT_EQ(MorvalenDdeSend(kService, std::string("#Open(\"a\0b\")", 12), 5000), DdeSendResult::Rejected);
    EXPECT_EQ(inbox_.Count(), 1u);
}

TEST_F(DdeEndpoint, AStalledClientIsDroppedAtItsTimeLimitWithoutHoldingOthers) {
    CDdeServer::Options o;
    o.frameTimeoutMs = 400;
    ASSERT_TRUE(StartServer(o));
    int silent = Connect(server_.GetPath());
    int partial = Connect(server_.GetPath());
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    const std::string f = MorvalenDdeFrame("#Open(\"x\")");
    // Six bytes are the 4 of the length and the first 2 of 10 characters of text, so the server is
    // left waiting in the middle of a frame.
    ASSERT_EQ(send(partial, f.data(), 6, MSG_NOSIGNAL), 6);
    const auto start = Clock::now();
    // Served at once while the two are stuck.
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"y\")", 5000), DdeSendResult::Accepted);
    // Less than the frame limit of 400 ms, so the command cannot have waited for the stuck clients
    // to be dropped.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(ReadToEnd(silent, 5000), "");
    EXPECT_EQ(ReadToEnd(partial, 5000), "");
    const auto waited = Clock::now() - start;
    // The clock here started after both had connected, so the measured wait can fall a little
    // short of 400 ms; the upper bound leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    close(silent);
    close(partial);
    ASSERT_EQ(inbox_.Count(), 1u);
    EXPECT_EQ(inbox_.texts[0], "#Open(\"y\")");
}

TEST_F(DdeEndpoint, ConnectionsBeyondTheLimitAreAnsweredBusy) {
    CDdeServer::Options o;
    o.maxConnections = 1;
    ASSERT_TRUE(StartServer(o));
    int silent = Connect(server_.GetPath());
    ASSERT_GE(silent, 0);
    // Wait until the server has taken it in (a loaded machine may be slow to).
    for (int i = 0; i < 500 && server_.GetConnectionCount() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.GetConnectionCount(), 1u);
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"a\")", 5000), DdeSendResult::Busy);
    close(silent);
    // The server frees the slot once it has seen the silent peer go; on a busy
    // machine that can take a while, so ask again until it has.
    DdeSendResult second = DdeSendResult::Busy;
    for (int i = 0; i < 500 && second == DdeSendResult::Busy; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        second = MorvalenDdeSend(kService, "#Open(\"b\")", 5000);
    }
    EXPECT_EQ(second, DdeSendResult::Accepted);
    ASSERT_EQ(inbox_.Count(), 1u);
    EXPECT_EQ(inbox_.texts[0], "#Open(\"b\")");
}

TEST_F(DdeEndpoint, CommandsBeyondTheWaitingLimitAreAnsweredBusy) {
    CDdeServer::Options o;
    o.maxWaiting = 1;
    inbox_.autoAnswer = false;
    ASSERT_TRUE(StartServer(o));
    // Sending blocks until the answer comes, so the first command runs on another thread while
    // this one sends the second.
    auto first = std::async(std::launch::async, [] { return MorvalenDdeSend(kService, "#Open(\"1\")", 5000); });
    {
        // The lock ends with this block; Count and the server's callbacks take the same mutex
        // later.
        std::unique_lock<std::mutex> lock(inbox_.m);
        ASSERT_TRUE(inbox_.cv.wait_for(lock, std::chrono::seconds(5), [&] { return inbox_.texts.size() == 1; }));
    }
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"2\")", 5000), DdeSendResult::Busy);
    server_.Answer(1, DdeAnswer::Accepted);
    EXPECT_EQ(first.get(), DdeSendResult::Accepted);
    EXPECT_EQ(inbox_.Count(), 1u);
    server_.Answer(1, DdeAnswer::Accepted);   // an ended conversation: dropped
}

// A child process whose effective user is another one connects: with the
// folder's rights kept (file-system user root) it reaches the socket and is
// refused by its credentials; fully switched it does not reach the socket.
TEST_F(DdeEndpoint, AClientOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch users";
    ASSERT_TRUE(StartServer());
    const std::string path = server_.GetPath();
    // Exit codes of the child: 2 closed without an answer, 3 access denied while connecting, 10
    // could not switch user, 11 other connect failure, 12 send failure, 13 got an answer. A child
    // ended by a signal gives -1.
    auto child = [&](bool keepFileAccess) {
        pid_t pid = fork();
        // The child leaves through _exit on every path, so neither the fixture's TearDown nor exit
        // handlers run a second time on the shared folder.
        if (pid == 0) {
            if (keepFileAccess) {
                if (setresuid(0, 54321, 0) != 0) _exit(10);
                // Changing the effective user also changes the file-system user, so this must come
                // after setresuid. It puts root back for file access alone, while the credentials
                // a peer sees stay those of user 54321.
                setfsuid(0);
            } else if (setgid(54321) != 0 || setuid(54321) != 0) {
                // The group is switched before the user, because once setuid has given up root the
                // process may no longer change its group.
                _exit(10);
            }
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(errno == EACCES ? 3 : 11);
            const std::string f = MorvalenDdeFrame("#Exit()");
            // The server may close before the frame is written, so a broken or reset connection is
            // an expected result here and not a failure; MSG_NOSIGNAL turns the signal into an
            // errno.
            if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) < 0 && errno != EPIPE && errno != ECONNRESET) _exit(12);
            char b[64];
            ssize_t r = recv(fd, b, sizeof b, 0);
            _exit(r <= 0 ? 2 : 13);   // 2: closed without an answer
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(child(true), 2);
    EXPECT_EQ(child(false), 3);
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"mine\")", 5000), DdeSendResult::Accepted);
    ASSERT_EQ(inbox_.Count(), 1u);
    EXPECT_EQ(inbox_.texts[0], "#Open(\"mine\")");
}

TEST_F(DdeEndpoint, WhatAServerThatIsGoneLeftAtThePathIsReplaced) {
    fs::create_directories(Folder());
    chmod(Folder().c_str(), 0700);
    const std::string path = Folder() + "/morvalen.dde";
    {   // a socket bound and never removed (its server died)
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Closing a Unix socket does not remove its file, so the path now exists with nobody
        // behind it and a connection to it is refused.
        close(fd);
    }
    EXPECT_EQ(MorvalenDdeSend(kService, "#Exit()", 1000), DdeSendResult::NoServer);
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"a\")", 5000), DdeSendResult::Accepted);
    server_.Stop();
    EXPECT_FALSE(fs::exists(path));

    std::ofstream(path) << "left over";
    ASSERT_TRUE(StartServer());
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"b\")", 5000), DdeSendResult::Accepted);
    EXPECT_EQ(inbox_.Count(), 2u);
}

TEST_F(DdeEndpoint, ASecondServerDoesNotTakeOver) {
    ASSERT_TRUE(StartServer());
    struct stat before {}, after {};
    ASSERT_EQ(stat(server_.GetPath().c_str(), &before), 0);
    CDdeServer second;
    Inbox other;   // (its answering threads end before the server does)
    other.server = &second;
    EXPECT_FALSE(second.Start(kService, other.Command(), other.Closed()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_EQ(stat(server_.GetPath().c_str(), &after), 0);
    // The same inode shows that the first server's socket file was not removed and bound anew.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"a\")", 5000), DdeSendResult::Accepted);
    EXPECT_EQ(inbox_.Count(), 1u);
    EXPECT_EQ(other.Count(), 0u);

    // Once the first has ended, the endpoint is free again.
    server_.Stop();
    EXPECT_FALSE(fs::exists(Folder() + "/morvalen.dde"));
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"b\")", 1000), DdeSendResult::NoServer);
    ASSERT_TRUE(second.Start(kService, other.Command(), other.Closed()));
    EXPECT_EQ(MorvalenDdeSend(kService, "#Open(\"c\")", 5000), DdeSendResult::Accepted);
    EXPECT_EQ(other.Count(), 1u);
    // The answers given, the second server stops before its inbox goes: a
    // connection's close reported later would reach an inbox that is gone.
    other.JoinAll();
    second.Stop();
}

TEST_F(DdeEndpoint, AnAnswerGivenBeforeStopStillGoesOut) {
    inbox_.autoAnswer = false;
    ASSERT_TRUE(StartServer());
    auto sent = std::async(std::launch::async, [] { return MorvalenDdeSend(kService, "#Exit()", 5000); });
    {
        std::unique_lock<std::mutex> lock(inbox_.m);
        ASSERT_TRUE(inbox_.cv.wait_for(lock, std::chrono::seconds(5), [&] { return inbox_.texts.size() == 1; }));
    }
    // Stop follows the answer at once, so it must send out what is already queued before it closes
    // the connection. Otherwise the waiting client would not get its Accepted.
    server_.Answer(1, DdeAnswer::Accepted);
    server_.Stop();
    EXPECT_EQ(sent.get(), DdeSendResult::Accepted);
}

TEST(DdeFrameReader, TakesAFrameInAnyPiecesAndNothingBeyondIt) {
    const std::string frame = MorvalenDdeFrame("#Open(\"a\")") + "tail";
    for (size_t piece : {size_t(1), size_t(3), size_t(5), frame.size()}) {
        CDdeFrameReader r;
        size_t used = 0;
        // Feed returns how many bytes it took, and feeding goes on after the frame is complete.
        // The frame is 14 bytes plus 4 of tail: in pieces of 5 the calls take 5, 5, 4 and 0, which
        // is 14 in all.
        for (size_t at = 0; at < frame.size(); at += piece) used += r.Feed(frame.data() + at, std::min(piece, frame.size() - at));
        EXPECT_EQ(r.GetState(), CDdeFrameReader::State::Complete) << piece;
        EXPECT_EQ(r.Text(), "#Open(\"a\")");
        EXPECT_EQ(used, frame.size() - 4) << piece;
        EXPECT_EQ(r.Wanted(), 0u);
    }
    CDdeFrameReader r;
    const std::string empty = MorvalenDdeFrame("");
    EXPECT_EQ(r.Feed(empty.data(), empty.size()), 4u);
    EXPECT_EQ(r.GetState(), CDdeFrameReader::State::Complete);
    r.Reset();
    // An excessive length stops the reader at the header, so the x behind it is not taken. Reset
    // comes first, because the reader still holds the finished empty frame.
    const std::string big = Header(uint32_t(kDdeMaxFrameText + 1)) + "x";
    EXPECT_EQ(r.Feed(big.data(), big.size()), 4u);
    EXPECT_EQ(r.GetState(), CDdeFrameReader::State::TooLong);
}

TEST(DdeMemory, BlocksAndPackedParametersGoBackAndForth) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 8u);
    char* p = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), static_cast<void*>(h));
    std::strcpy(p, "#Exit()");
    // FALSE is the expected result here: GlobalUnlock returns it once the last lock is gone.
    EXPECT_FALSE(GlobalUnlock(h));

    LPARAM l = PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(h));
    UINT_PTR lo = 1, hi = 0;
    ASSERT_TRUE(UnpackDDElParam(WM_DDE_EXECUTE, l, &lo, &hi));
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(reinterpret_cast<HGLOBAL>(hi), h);
    LPARAM ack = ReuseDDElParam(l, WM_DDE_EXECUTE, WM_DDE_ACK, DDE_FACK, hi);
    ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, ack, &lo, &hi));
    EXPECT_EQ(lo, UINT_PTR(DDE_FACK));
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(reinterpret_cast<HGLOBAL>(hi))), "#Exit()");
    GlobalUnlock(reinterpret_cast<HGLOBAL>(hi));
    // Packing the answer again reuses the block, so the same LPARAM comes back with a new low
    // part.
    EXPECT_EQ(ReuseDDElParam(ack, WM_DDE_ACK, WM_DDE_ACK, DDE_FBUSY, hi), ack);
    ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, ack, &lo, nullptr));
    EXPECT_EQ(lo, UINT_PTR(DDE_FBUSY));
    EXPECT_TRUE(FreeDDElParam(WM_DDE_ACK, ack));
    EXPECT_FALSE(UnpackDDElParam(WM_DDE_ACK, ack, &lo, &hi));

    EXPECT_EQ(GlobalFree(h), nullptr);
    // GlobalFree returns null on success and the handle itself on failure, so the second call is
    // the refused one.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    HGLOBAL zero = GlobalAlloc(GHND, 0);
    EXPECT_NE(GlobalLock(zero), nullptr);
    EXPECT_EQ(GlobalSize(zero), 0u);
    GlobalFree(zero);
}

TEST(DdeClient, NoEndpointMeansNoServer) {
    char tmpl[] = "/tmp/mv-dde-none-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The folder exists but holds no endpoint. This test does not use the fixture, so it sets and
    // clears the variable itself.
    setenv("XDG_RUNTIME_DIR", tmpl, 1);
    EXPECT_EQ(MorvalenDdeSend(kService, "#Exit()", 500), DdeSendResult::NoServer);
    unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(tmpl);
}

}  // namespace
