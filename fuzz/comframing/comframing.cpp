// Feeds arbitrary bytes to the packet reader of the TCP and pipe transports as
// the reply to a request. Byte 0: bit 0 pipe framing (the rest is split into
// socket messages, each led by a 16-bit length), bit 1 compression.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "common/compipe.h"
#include "common/comtcp.h"

namespace {

class FuzzClient : public CTFramedClient {
public:
    FuzzClient(const CTFraming& f, BOOL bCompress) : CTFramedClient(f, 50, bCompress) {}
    ~FuzzClient() override { Shutdown(); }
    BOOL Start(int fd) {
        m_fd = fd;
        return Introduce(nullptr, 0, "fuzz", TRUE);
    }
};

// The type fills the first two header bytes and the length the last four; header bytes between
// them stay zero. The length is passed apart from n, so the two need not agree.
std::vector<uint8_t> Packet(const CTFraming& f, uint16_t type, int32_t length, const uint8_t* p, size_t n) {
    std::vector<uint8_t> b(size_t(f.nHeader) + n, 0);
    std::memcpy(b.data(), &type, 2);
    std::memcpy(b.data() + f.nHeader - 4, &length, 4);
    if (n) std::memcpy(b.data() + f.nHeader, p, n);
    return b;
}

// A stream socket may take only part of a buffer, hence the loop. MSG_NOSIGNAL turns a write to a
// closed peer into an error return, where SIGPIPE would end the process.
void SendAll(int fd, const std::vector<uint8_t>& b) {
    size_t sent = 0;
    while (sent < b.size()) {
        ssize_t r = send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return;
        sent += size_t(r);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    const bool pipe = data[0] & 1;
    const CTFraming& f = pipe ? CTPipeClient::kFraming : CTIPClient::kFraming;
    int sv[2];
    // SOCK_SEQPACKET keeps message boundaries, which the pipe framing case needs; TCP gets a plain
    // byte stream.
    if (socketpair(AF_UNIX, (pipe ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    uint8_t id[280] = {};
    // Queued before Start, so the introduction finds its answer already in the socket buffer and
    // needs no second thread.
    SendAll(sv[1], Packet(f, uint16_t(f.wFirst + 1), 20 + f.nNameBytes, id, size_t(20 + f.nNameBytes)));
    {
        FuzzClient client(f, (data[0] & 2) ? TRUE : FALSE);
        if (client.Start(sv[0])) {
            // Request runs on this thread, so the answers must come from another.
            std::thread peer([&] {
                // Wait for the request, then answer with the ack and the input.
                uint8_t buf[8192];
                if (recv(sv[1], buf, sizeof buf, 0) <= 0) return;
                SendAll(sv[1], Packet(f, uint16_t(f.wFirst + 3), 0, nullptr, 0));
                if (!pipe) {
                    SendAll(sv[1], std::vector<uint8_t>(data + 1, data + size));
                } else {
                    size_t pos = 1;
                    while (pos + 2 <= size) {
                        size_t n = size_t(data[pos] | (data[pos + 1] << 8));
                        pos += 2;
                        // A length past the input is cut to what remains: FF FF with 5 bytes left
                        // sends 5.
                        n = std::min(n, size - pos);
                        send(sv[1], data + pos, n, MSG_NOSIGNAL);
                        pos += n;
                    }
                }
                // Ends the stream, so the client's reads meet end of file after the input.
                shutdown(sv[1], SHUT_WR);
            });
            int n = 1;
            BYTE* reply = nullptr;
            client.Request("q", n, &reply, 50);
            delete[] reply;
            // The thread uses sv and data by reference, so it must finish before the socket is
            // closed.
            peer.join();
        }
    }
    close(sv[1]);
    return 0;
}
