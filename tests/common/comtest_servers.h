// Loopback servers for the communication tests: the packet protocol over TCP
// (127.0.0.1, port chosen by the system) or a local pipe socket, and an HTTPS
// server with a certificate made for the test. Each serves one test and stops
// with its object; every wait has a time limit.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/comclient.h"
#include "common/compipe.h"

namespace comtest {

// True means that a read will not block, not that data is there: poll also reports a closed or
// failed connection, and the recv after it then returns 0 or less.
inline bool WaitIn(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// TCP may deliver a packet in parts, so it reads on until n bytes are there. The time limit holds
// for each wait, not for the whole; a closed connection or an error gives false.
inline bool ReadAll(int fd, BYTE* p, size_t n, int ms = 5000) {
    size_t got = 0;
    while (got < n) {
        if (!WaitIn(fd, ms)) return false;
        ssize_t r = recv(fd, p + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end the
// whole test program. On a pipe socket each send makes one record, so callers pass complete
// packets.
inline bool WriteAll(int fd, const BYTE* p, size_t n) {
    size_t sent = 0;
    while (sent < n) {
        ssize_t r = send(fd, p + sent, n - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += size_t(r);
    }
    return true;
}

struct Packet {
    WORD type = 0;
    // The value from the header: for message data it counts everything still to come, this packet
    // included, and can therefore exceed data.size().
    int length = 0;
    std::vector<BYTE> data;
    size_t wire = 0;   // bytes on the wire
};

// The server side of the packet protocol. Pipe form when a pipe name is given.
class PacketServer {
public:
    explicit PacketServer(const std::string& pipeName = "") : pipe_(!pipeName.empty()), pipeName_(pipeName) {
        // The two forms differ in where the length stands: at offset 4 of 8 header bytes for a
        // pipe, at offset 2 of 6 for TCP.
        header_ = pipe_ ? 8 : 6;
        // Base of the packet types. The others are offsets from it: 1 introduction, 2 goodbye, 3
        // receipt, 4 message without reply, 5 message that wants one; the base itself is an empty
        // message.
        first_ = pipe_ ? 13579 : 15937;
        if (pipe_) {
            path_ = CTPipeClient::LocalPipeSocketPath(pipeName.c_str()).GetString();
            // A socket file left behind under this name would make bind fail.
            unlink(path_.c_str());
            // SOCK_SEQPACKET keeps record boundaries, so one recv in ReadPacket returns exactly
            // one packet.
            listen_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
            bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int one = 1;
            setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The port is still zero here, so the system picks a free one; getsockname then tells
            // which.
            bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
        }
        listen(listen_, 4);
        // Started last, when the socket is listening and all members are set; a client can connect
        // as soon as the constructor returns.
        thread_ = std::thread([this] { Serve(); });
    }
    ~PacketServer() {
        // The thread looks at stop_ about every 50 ms while it waits. It must have ended before
        // the sockets are closed, because it still uses them.
        stop_ = true;
        thread_.join();
        if (conn_ >= 0) close(conn_);
        close(listen_);
        if (pipe_) unlink(path_.c_str());
    }

    std::string Config() const {
        if (pipe_) return "<CTCom type=\"Pipe\" name=\"" + pipeName_ + "\"/>";
        return "<CTCom type=\"IP\" address=\"127.0.0.1\" port=\"" + std::to_string(port) + "\"/>";
    }

    // Answers a message that wants a reply; the default echoes it.
    std::function<std::vector<BYTE>(const std::vector<BYTE>&)> onMessage = [](const std::vector<BYTE>& m) {
        return m;
    };
    // When set, writes the reply itself (raw bytes on the connection).
    std::function<void(int fd)> rawReply;
    DWORD serverFlags = 0x10000000;
    // When false, the client's introduction gets just a receipt and no server identity.
    bool answerIntro = true;
    bool silent = false;   // reads, never answers data

    // Stays 0 in the pipe form.
    int port = 0;
    // Guards what the server thread records: packets, messages and intro. Sending has its own
    // lock, so reading the records never waits for a slow write.
    std::mutex lock;
    std::vector<Packet> packets;                 // every packet received
    std::vector<std::vector<BYTE>> messages;     // every message received
    std::vector<BYTE> intro;                     // the client's introduction data

    // Returns a copy, so the test can go through it while the thread goes on recording.
    std::vector<Packet> Packets() {
        std::lock_guard<std::mutex> g(lock);
        return packets;
    }
    std::vector<std::vector<BYTE>> Messages() {
        std::lock_guard<std::mutex> g(lock);
        return messages;
    }
    // Sends raw packet bytes, or an unasked message, from the test.
    void SendRaw(const std::vector<BYTE>& bytes) {
        // The test and the server thread both write to the connection; the lock keeps their
        // packets from mixing.
        std::lock_guard<std::mutex> g(writeLock_);
        WriteAll(conn_, bytes.data(), bytes.size());
    }
    // The length is given apart from n, since a piece of a message states more than it carries.
    // header_ - 4 puts it at 4 for a pipe and at 2 for TCP.
    std::vector<BYTE> MakePacket(WORD type, int length, const BYTE* p, size_t n) const {
        std::vector<BYTE> b(size_t(header_) + n, 0);
        std::memcpy(b.data(), &type, 2);
        std::memcpy(b.data() + header_ - 4, &length, 4);
        if (n) std::memcpy(b.data() + header_, p, n);
        return b;
    }
    void SendMessage(const std::vector<BYTE>& msg, WORD type) {
        if (msg.empty()) {
            Send(MakePacket(first_, 0, nullptr, 0));
            return;
        }
        // Splits into pieces of 4096 bytes, each stating what is left. 10000 bytes go out as
        // lengths 10000, 5904 and 1808 with 4096, 4096 and 1808 bytes of data.
        for (size_t off = 0; off < msg.size(); off += 4096) {
            size_t n = std::min<size_t>(4096, msg.size() - off);
            Send(MakePacket(type, int(msg.size() - off), msg.data() + off, n));
        }
    }
    // An unasked message, sent with the type that wants no reply. An empty one goes out as the
    // bare base type instead.
    void Push(const std::vector<BYTE>& msg) { SendMessage(msg, WORD(first_ + 4)); }
    void Goodbye() { Send(MakePacket(WORD(first_ + 2), 0, nullptr, 0)); }
    // conn_ is set once and not reset, so this stays true after the client has gone.
    bool Connected() const { return conn_ >= 0; }
    WORD First() const { return first_; }
    int Header() const { return header_; }

private:
    void Send(const std::vector<BYTE>& b) {
        std::lock_guard<std::mutex> g(writeLock_);
        WriteAll(conn_, b.data(), b.size());
    }
    bool ReadPacket(Packet& p) {
        // Waits without an overall limit, but in steps of 50 ms so that the destructor can end it.
        for (;;) {
            if (stop_) return false;
            if (WaitIn(conn_, 50)) break;
        }
        if (pipe_) {
            // Header, the largest data part and 16 bytes to spare, so that a packet slightly too
            // long shows in its wire size instead of being cut to the limit.
            std::vector<BYTE> buf(8 + 4096 + 16);
            ssize_t r = recv(conn_, buf.data(), buf.size(), 0);
            if (r < 8) return false;
            std::memcpy(&p.type, buf.data(), 2);
            std::memcpy(&p.length, buf.data() + 4, 4);
            p.data.assign(buf.begin() + 8, buf.begin() + r);
            p.wire = size_t(r);
            return true;
        }
        BYTE h[6];
        if (!ReadAll(conn_, h, 6)) return false;
        std::memcpy(&p.type, h, 2);
        std::memcpy(&p.length, h + 2, 4);
        // Derives the data size from the stated length: 10000 means 4096 bytes in this packet, 904
        // means 904, and zero or a negative value means none.
        p.data.resize(size_t(std::min(std::max(p.length, 0), 4096)));
        if (!p.data.empty() && !ReadAll(conn_, p.data.data(), p.data.size())) return false;
        p.wire = 6 + p.data.size();
        return true;
    }
    // Serves a single client: it accepts once and then reads packets until the goodbye, a closed
    // connection or stop_. Pieces are gathered in msg until a message is complete.
    void Serve() {
        while (!stop_ && conn_ < 0) {
            if (WaitIn(listen_, 50)) conn_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        std::vector<BYTE> msg;
        size_t total = 0;
        Packet p;
        while (!stop_ && ReadPacket(p)) {
            {
                std::lock_guard<std::mutex> g(lock);
                packets.push_back(p);
            }
            WORD t = p.type;
            if (t == first_ + 1) {   // introduction
                {
                    std::lock_guard<std::mutex> g(lock);
                    intro = p.data;
                }
                if (!answerIntro) {
                    Send(MakePacket(WORD(first_ + 3), 0, nullptr, 0));
                    continue;
                }
                // The identity block is 280 bytes in the pipe form and 277 over TCP: a GUID, the
                // flags with the id 42 in the low bits, and the name, ended by the zero fill.
                std::vector<BYTE> id(size_t(pipe_ ? 280 : 277), 0);
                GUID g{0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
                DWORD flags = serverFlags | 42;
                std::memcpy(id.data(), &g, 16);
                std::memcpy(id.data() + 16, &flags, 4);
                std::memcpy(id.data() + 20, "TestServer", 10);
                Send(MakePacket(WORD(first_ + 1), int(id.size()), id.data(), id.size()));
            } else if (t == first_) {   // empty request: answered like a message
                { std::lock_guard<std::mutex> g(lock); messages.push_back({}); }
                if (!silent) Answer({});
            } else if (t == first_ + 4 || t == first_ + 5) {
                // Only the first piece states the full length; later ones state the rest. For 5000
                // bytes the second piece says 904, which must not replace the total.
                if (msg.empty()) total = size_t(p.length);
                msg.insert(msg.end(), p.data.begin(), p.data.end());
                if (msg.size() >= total) {
                    // The message then gets neither a receipt nor an entry in messages; its
                    // packets have been recorded above all the same.
                    if (silent) continue;
                    std::vector<BYTE> m;
                    // Leaves msg empty, which is how the next piece is recognised as the start of
                    // a new message.
                    m.swap(msg);
                    { std::lock_guard<std::mutex> g(lock); messages.push_back(m); }
                    // The receipt goes out before the answer, and also for messages that want no
                    // reply.
                    Send(MakePacket(WORD(first_ + 3), 0, nullptr, 0));
                    if (t == first_ + 5) Answer(m);
                }
            } else if (t == first_ + 2) {   // goodbye
                break;
            }
        }
    }
    void Answer(const std::vector<BYTE>& m) {
        // Takes precedence over onMessage and writes to the socket itself, on the server thread,
        // so a test can send broken or partial replies.
        if (rawReply) {
            rawReply(conn_);
            return;
        }
        SendMessage(onMessage(m), WORD(first_ + 4));
    }

    bool pipe_;
    std::string pipeName_, path_;
    int header_, first_;
    int listen_ = -1, conn_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex writeLock_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// HTTPS

// A self-signed certificate for 127.0.0.1 and localhost, written as PEM files.
struct TestCertificate {
    std::string certFile, keyFile;
    // The folder must exist already. The two files are left there for its owner to remove.
    explicit TestCertificate(const std::string& folder) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        // The field counts from zero, so 2 stands for X.509 version 3, which the extensions below
        // need.
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), long(getpid()));
        // Valid from an hour ago until a day ahead, so a small difference between clocks does no
        // harm.
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                   -1, -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        const char* exts[][2] = {{"subjectAltName", "IP:127.0.0.1,DNS:localhost"},
                                 {"basicConstraints", "critical,CA:TRUE"},
                                 {"keyUsage", "critical,digitalSignature,keyCertSign"}};
        for (auto& e : exts) {
            X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
            // The certificate takes a copy, so the extension is still ours to free.
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // Has to follow all other changes, since the signature covers the fields and extensions.
        X509_sign(x, key, EVP_sha256());
        certFile = folder + "/cert.pem";
        keyFile = folder + "/key.pem";
        FILE* f = fopen(certFile.c_str(), "w");
        PEM_write_X509(f, x);
        fclose(f);
        f = fopen(keyFile.c_str(), "w");
        // Written without a cipher, so the server can load the key without a password.
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        fclose(f);
        X509_free(x);
        EVP_PKEY_free(key);
    }
};

// HTTP/1.1 over TLS on 127.0.0.1; each POST body goes to the handler, whose
// answer is sent with status 200.
class HttpsServer {
public:
    struct Request {
        std::string target;
        std::vector<BYTE> body;
    };
    // Runs on the server thread. Without a handler the answer is an empty body, still with status
    // 200.
    std::function<std::vector<BYTE>(const Request&)> handler;

    HttpsServer(const TestCertificate& cert) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx_, cert.certFile.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, cert.keyFile.c_str(), SSL_FILETYPE_PEM);
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(listen_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~HttpsServer() {
        // The join waits for a running handler to return; after that nothing uses the socket or
        // the TLS context any more.
        stop_ = true;
        thread_.join();
        close(listen_);
        SSL_CTX_free(ctx_);
    }
    std::string Url(const std::string& path = "/ChkVer/ChkVer.dll") const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }
    int port = 0;
    // Counts requests that were read completely, before the handler runs. A failed handshake
    // leaves it unchanged.
    std::atomic<int> requests{0};

private:
    // Takes one connection at a time: a second client waits in the listen queue until the first
    // has closed its connection.
    void Serve() {
        while (!stop_) {
            if (!WaitIn(listen_, 50)) continue;
            int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) == 1) Connection(ssl, fd);
            SSL_shutdown(ssl);
            SSL_free(ssl);
            close(fd);
        }
    }
    bool ReadSome(SSL* ssl, int fd, std::string& buf) {
        // Decrypted bytes may already lie in the SSL object where poll on the socket cannot see
        // them; waiting then could stall although the data is there.
        while (!SSL_pending(ssl)) {
            if (stop_) return false;
            if (WaitIn(fd, 50)) break;
        }
        char tmp[16384];
        int r = SSL_read(ssl, tmp, sizeof tmp);
        if (r <= 0) return false;
        buf.append(tmp, size_t(r));
        return true;
    }
    void Connection(SSL* ssl, int fd) {
        // Kept across requests on the same connection, as one read may bring the end of a body
        // together with the start of the next request.
        std::string buf;
        for (;;) {
            size_t end;
            while ((end = buf.find("\r\n\r\n")) == std::string::npos)
                if (!ReadSome(ssl, fd, buf)) return;
            std::string head = buf.substr(0, end);
            buf.erase(0, end + 4);
            size_t length = 0;
            size_t cl = head.find("Content-Length: ");
            if (cl == std::string::npos) cl = head.find("content-length: ");
            // Both spellings have 16 characters up to the number. Without the header the body
            // counts as empty.
            if (cl != std::string::npos) length = std::stoul(head.substr(cl + 16));
            while (buf.size() < length)
                if (!ReadSome(ssl, fd, buf)) return;
            Request req;
            size_t sp = head.find(' ');
            // The text between the first two spaces: "POST /a?b HTTP/1.1" gives "/a?b", with the
            // query kept.
            req.target = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
            req.body.assign(buf.begin(), buf.begin() + long(length));
            buf.erase(0, length);
            ++requests;
            std::vector<BYTE> answer = handler ? handler(req) : std::vector<BYTE>();
            // The connection stays open after the answer, so the client needs Content-Length to
            // know where the body ends.
            std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                              std::to_string(answer.size()) + "\r\n\r\n";
            out.append(answer.begin(), answer.end());
            if (SSL_write(ssl, out.data(), int(out.size())) <= 0) return;
        }
    }
    SSL_CTX* ctx_;
    int listen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace comtest
