// The local endpoint through which other programs of the same user send DDE
// execute commands to the running program, and the client that sends them.
//
// Place: one endpoint per user and service name (the program's file name): a
// Unix stream socket "<service>.dde", mode 0600, in the folder
// $XDG_RUNTIME_DIR/Qentara, or in the settings folder of settingsstore.h when
// XDG_RUNTIME_DIR is not an absolute path to a folder. The folder is made with
// mode 0700; one that belongs to another user, or is a link, is not used; one
// of this user with wider rights is narrowed to 0700. Bytes of the service
// name outside [A-Za-z0-9._-] become '_'.
//
// One server per endpoint: the server holds an exclusive lock on
// "<service>.lock" beside the socket for as long as it runs, so a second
// server of the same endpoint does not start (Start fails with
// ERROR_ALREADY_EXISTS) and the first keeps serving. A socket file left by a
// server that ended without removing it is replaced.
//
// Wire form: one command per connection. The client sends one frame, the
// server answers with one frame and closes. A frame is a 4-byte little-endian
// length n and n bytes of text (no zero byte); n is at most kDdeMaxFrameText.
// The answer's text is "accepted", "rejected" or "busy"; notifications the
// program gives while a connection is open follow the answer as further
// frames.
// - A connection of another user (SO_PEERCRED) is closed at once.
// - A frame longer than kDdeMaxFrameText is not read: the connection is closed
//   without an answer. A text holding a zero byte is answered "rejected".
// - A frame not complete within the frame time limit of the options (counted
//   from the connection) is dropped with its connection, as is an answer that
//   cannot be written within the same limit.
// - Connections beyond the options' limit, and commands beyond the limit of
//   commands handed over and not yet answered, are answered "busy".
// The server works on a thread of its own with non-blocking sockets: a slow
// or silent client never holds up the program or other clients.
#pragma once

#include "wintypes.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

constexpr size_t kDdeMaxFrameText = 65536;

// The endpoint's folder and socket path at the moment of the call.
std::string MorvalenDdeFolder();
std::string MorvalenDdeEndpointPath(const std::string& service);

// A frame as sent: the length, then the text.
std::string MorvalenDdeFrame(const std::string& text);

// Reads one frame from bytes that arrive in pieces.
class CDdeFrameReader {
public:
    enum class State { NeedMore, Complete, TooLong, ZeroByte };

    // Takes bytes up to the end of the frame and returns how many it took;
    // after the frame (or a fault) it takes none.
    size_t Feed(const void* data, size_t size);
    // Bytes still wanted to finish the frame (0 once it is done or faulty).
    size_t Wanted() const;
    State GetState() const { return state_; }
    const std::string& Text() const { return text_; }   // the text once Complete
    void Reset();

private:
    State state_ = State::NeedMore;
    unsigned char header_[4] = {};
    size_t headerBytes_ = 0;
    size_t length_ = 0;
    std::string text_;
};

enum class DdeAnswer { Accepted, Rejected, Busy };

class CDdeServer {
public:
    struct Options {
        DWORD frameTimeoutMs = 5000;
        size_t maxConnections = 32;
        size_t maxWaiting = 16;   // commands handed over and not yet answered
    };
    // Both are called on the server's thread. A command is answered later,
    // from any thread, through Answer(conversation, ...). Closed tells that
    // a conversation whose command was handed over has ended (answered, or
    // its client gone); its number is not used again by this server.
    using CommandFn = std::function<void(DWORD conversation, const std::string& text)>;
    using ClosedFn = std::function<void(DWORD conversation)>;

    CDdeServer();
    ~CDdeServer();   // Stop()
    CDdeServer(const CDdeServer&) = delete;
    CDdeServer& operator=(const CDdeServer&) = delete;

    // Makes the endpoint of the service and starts serving. FALSE, with the
    // last error set, when the folder cannot be used, the path is too long
    // for a socket (ERROR_FILENAME_EXCED_RANGE), another server holds the
    // endpoint (ERROR_ALREADY_EXISTS) or the socket cannot be made.
    BOOL Start(const std::string& service, CommandFn onCommand, ClosedFn onClosed, const Options& options);
    BOOL Start(const std::string& service, CommandFn onCommand, ClosedFn onClosed) {
        return Start(service, std::move(onCommand), std::move(onClosed), Options());
    }
    // Answers still waiting are written if the client takes them at once;
    // then every connection is closed and the socket file removed.
    void Stop();
    BOOL IsRunning() const { return thread_.joinable() ? TRUE : FALSE; }
    const std::string& GetPath() const { return path_; }
    // The connections the server holds open now (any thread).
    size_t GetConnectionCount() const;

    // Any thread, while the server runs (not during Stop). An answer for a
    // conversation that has ended is dropped.
    void Answer(DWORD conversation, DdeAnswer answer);
    // Any thread, while the server runs: a frame of text for every client
    // connected now, sent after its answer (before the connection closes).
    // Calls made before an Answer reach that conversation first. Empty,
    // over-long or zero-holding texts are not sent.
    void Notify(const std::string& text);

private:
    struct Impl;
    void Serve();

    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    std::string path_;
};

// Sends one command to the service's endpoint and waits up to timeoutMs for
// the answer. NoServer: no endpoint, nobody serving it, or a server of
// another user; NoAnswer: the connection ended or the time ran out first.
enum class DdeSendResult { Accepted, Rejected, Busy, NoAnswer, NoServer };
DdeSendResult MorvalenDdeSend(const std::string& service, const std::string& text, DWORD timeoutMs);
