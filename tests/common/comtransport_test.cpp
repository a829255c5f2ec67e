// TCP and pipe transports and the communication client against loopback servers.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/comclient.h"
#include "common/compipe.h"
#include "common/comtcp.h"
#include "tests/common/comtest_servers.h"
#include "common/tzip.h"
#include "winapi.h"

using comtest::Packet;
using comtest::PacketServer;

namespace {

std::string UniquePipeName() {
    // The process id keeps test programs that run at the same time apart, and the counter keeps
    // servers within one process apart. The loops below build a new server for each case, so a
    // name must never come back while an old socket may still be there.
    static std::atomic<int> n{0};
    return "comtest_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

// A private settings store and temporary folder for each test.
class ComTest : public testing::TestWithParam<bool> {
protected:
    // The variables are set before the server and any client exist, so that settings and temporary
    // files land in this test's own folder from the first use.
    void SetUp() override {
        char tmpl[] = "/tmp/mv-comtest-XXXXXX";
        // mkdtemp writes the final name over the X's, so tmpl has to be a writable array and is
        // copied to folder_ only afterwards.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        temp_ = folder_ + "/tmp";
        mkdir(temp_.c_str(), 0700);
        setenv("TMPDIR", temp_.c_str(), 1);
        server_ = std::make_unique<PacketServer>(GetParam() ? UniquePipeName() : "");
    }
    // The server goes first, while its folder is still there. The two limits are static and
    // outlive the fixture, so they are put back here; a test that lowers them would otherwise
    // change the ones that run after it in the same process.
    void TearDown() override {
        server_.reset();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("TMPDIR");
        CTFramedClient::SetMaxMessage(256 * 1024 * 1024);
        CTComClient::SetMaxChunkedTotal(0x7FFFFFFF);
        std::filesystem::remove_all(folder_);
    }
    bool Pipe() const { return GetParam(); }
    // A failed connection is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The caller therefore gets the client in either case and goes on with it.
    std::unique_ptr<CTComClient> Client(BOOL chunked = FALSE, BOOL compress = FALSE, DWORD timeout = 3000) {
        auto c = std::make_unique<CTComClient>(server_->Config().c_str(), timeout, compress, nullptr, 0, nullptr,
                                               chunked);
        EXPECT_TRUE(c->IsConnected()) << c->GetLastError() << " " << c->GetTransportError();
        return c;
    }
    int Malformed() const { return 7; }   // the same code in both transports
    // Counts the entries directly inside the test's temporary folder; the cast to void quiets the
    // warning about the unused loop variable.
    size_t TempFiles() const {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(temp_)) (void)e, ++n;
        return n;
    }
    std::string folder_, temp_;
    std::unique_ptr<PacketServer> server_;
};

// The pattern starts 1, 8, 15 for seed 1. Without the i >> 8 term it would repeat every 256 bytes,
// and a block moved by 256 would go unnoticed; with it byte 0 is 1 but byte 256 is 2. A shorter
// array is a prefix of a longer one with the same seed.
std::vector<BYTE> Bytes(size_t n, BYTE seed = 1) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = BYTE(seed + i * 7 + (i >> 8));
    return v;
}

// Keeps the order of arrival and drops the other types, such as the introduction (first + 1) and
// acknowledgements (first + 3), so that a test can index the packets of its own requests.
std::vector<Packet> DataPackets(const std::vector<Packet>& all, WORD first) {
    std::vector<Packet> out;
    for (const Packet& p : all)
        if (p.type == first + 4 || p.type == first + 5 || p.type == first) out.push_back(p);
    return out;
}

}  // namespace

// Each TEST_P above this suite's name runs twice, with false for TCP and true for the pipe; the
// lambda turns the flag into the readable end of the test name.
INSTANTIATE_TEST_SUITE_P(Transport, ComTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Pipe" : "Tcp"; });

TEST_P(ComTest, PacketSizesAndLengthFields) {
    auto c = Client();
    const WORD first = server_->First();
    const size_t header = size_t(server_->Header());
    // 4096 bytes just fit into one packet. 4097 bytes need two, with 4096 and 1 bytes of payload,
    // so together with the empty request below four packets and three messages are expected.
    for (size_t size : {size_t(4096), size_t(4097)}) {
        std::vector<BYTE> data = Bytes(size);
        int n = int(data.size());
        ASSERT_TRUE(c->Request(data.data(), n, nullptr)) << c->GetTransportError();
    }
    int n = 0;
    // A null pointer with length 0 is sent as a bare header with a type of its own.
    ASSERT_TRUE(c->Request(nullptr, n, nullptr));
    // The pause lets the server record the last packets before the list is read.
    Sleep(50);
    std::vector<Packet> p = DataPackets(server_->Packets(), first);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].wire, header + 4096);   // 4102 over TCP, 4104 over a pipe
    EXPECT_EQ(p[0].length, 4096);
    EXPECT_EQ(p[0].type, first + 4);
    // The length field of a first packet gives the whole message, not the packet's share, so it
    // reads 4097 while the wire holds 4096 bytes of payload. The following packet gives what
    // remains, 1.
    EXPECT_EQ(p[1].length, 4097);
    EXPECT_EQ(p[1].wire, header + 4096);
    EXPECT_EQ(p[2].length, 1);
    EXPECT_EQ(p[2].wire, header + 1);
    EXPECT_EQ(p[3].type, first);   // the empty request
    EXPECT_EQ(p[3].wire, header);
    auto msgs = server_->Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[1], Bytes(4097));
}

TEST_P(ComTest, RequestWithReplyAndIntroduction) {
    // The reply is the unpacked request backwards, stretched to 10000 bytes: for a request of
    // 5000, bytes 0 to 4999 are the reversed data and 5000 to 9999 are 0x5A. Both ends are checked
    // below, which also proves that the request was unpacked correctly.
    server_->onMessage = [](const std::vector<BYTE>& packed) {
        CTMemUnzip unzip(packed.data(), int(packed.size()));   // the client compresses
        std::vector<BYTE> m(unzip.GetData(), unzip.GetData() + unzip.GetLength());
        std::vector<BYTE> r(m.rbegin(), m.rend());
        r.resize(10000, 0x5A);
        return r;
    };
    auto c = std::make_unique<CTComClient>(server_->Config().c_str(), 3000, TRUE);
    ASSERT_TRUE(c->IsConnected());
    std::vector<BYTE> data = Bytes(5000);
    // n goes in as the length of the request and comes out as the length of the reply. The reply
    // is a new array that the caller frees with delete[].
    int n = int(data.size());
    BYTE* reply = nullptr;
    ASSERT_TRUE(c->Request(data.data(), n, &reply));
    ASSERT_EQ(n, 10000);
    EXPECT_EQ(reply[0], data.back());
    EXPECT_EQ(reply[9999], 0x5A);
    delete[] reply;
    // The introduction: GUID, thread id with the default flag byte, user name.
    std::vector<BYTE> intro = server_->intro;
    // The name starts at offset 20, after 16 bytes of GUID and 4 of id and flags, which leaves 257
    // bytes for it over TCP and 260 over a pipe.
    ASSERT_EQ(intro.size(), Pipe() ? 280u : 277u);
    DWORD idFlags;
    memcpy(&idFlags, intro.data() + 16, 4);
    // The top byte holds the flags and the lower 24 bits the thread id, so a thread id is cut to
    // 24 bits: 0x01234567 would travel as 0x10234567. Hence the mask on both sides of the next
    // check.
    EXPECT_EQ(idFlags & 0xFF000000u, 0x10000000u);
    EXPECT_EQ(idFlags & 0x00FFFFFFu, GetCurrentThreadId() & 0x00FFFFFFu);
    EXPECT_STREQ(reinterpret_cast<const char*>(intro.data() + 20), ComIdentity::UserName().GetString());
    // The stored client GUID is the one sent, and stays the same.
    GUID local = ComIdentity::LocalGuid();
    EXPECT_EQ(memcmp(intro.data(), &local, 16), 0);
}

TEST_P(ComTest, CallerNameReplacesIdentity) {
    GUID g{0xAABBCCDD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The id given here already contains its flag byte, 0x05, and must arrive unchanged, without
    // the default 0x10 or the real thread id mixed in.
    CTComClient c(server_->Config().c_str(), 3000, FALSE, &g, 0x05000007, "caller");
    ASSERT_TRUE(c.IsConnected());
    std::vector<BYTE> intro = server_->intro;
    EXPECT_EQ(memcmp(intro.data(), &g, 16), 0);
    DWORD idFlags;
    memcpy(&idFlags, intro.data() + 16, 4);
    EXPECT_EQ(idFlags, 0x05000007u);
    EXPECT_STREQ(reinterpret_cast<const char*>(intro.data() + 20), "caller");
}

TEST_P(ComTest, LyingRepliesAreRejectedWithTheMalformedCode) {
    // The limit is now 1048576 bytes, far below the 0x7FFFFFFF that the first case claims.
    CTFramedClient::SetMaxMessage(1 << 20);
    const WORD first = server_->First();
    struct Case {
        const char* what;
        // Takes the server as an argument because the loop below makes a new one for each case.
        // The type base read above stays valid, as the new servers use the same transport.
        std::function<std::vector<BYTE>(PacketServer&)> bytes;
    };
    std::vector<Case> cases = {
        {"first length above the maximum",
         [&](PacketServer& s) { BYTE d[16] = {}; return s.MakePacket(WORD(first + 4), 0x7FFFFFFF, d, 16); }},
        {"negative length",
         [&](PacketServer& s) { BYTE d[16] = {}; return s.MakePacket(WORD(first + 4), -5, d, 16); }},
        {"unknown type",
         [&](PacketServer& s) { BYTE d[4] = {}; return s.MakePacket(WORD(first + 9), 4, d, 4); }},
        {"later length not what remains",
         [&](PacketServer& s) {
             std::vector<BYTE> d(4096, 1);
             auto a = s.MakePacket(WORD(first + 4), 5000, d.data(), 4096);
             // After 4096 of 5000 bytes 904 remain. This packet does carry 904, but its length
             // field says 3000, and that contradiction alone must end the transfer.
             auto b = s.MakePacket(WORD(first + 4), 3000, d.data(), 904);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
        {"ack in the middle of a message",
         [&](PacketServer& s) {
             std::vector<BYTE> d(4096, 1);
             auto a = s.MakePacket(WORD(first + 4), 5000, d.data(), 4096);
             // Here the remaining length of 904 is right, so the type is the one thing wrong with
             // the packet.
             auto b = s.MakePacket(WORD(first + 3), 904, d.data(), 904);
             a.insert(a.end(), b.begin(), b.end());
             return a;
         }},
    };
    for (const Case& c : cases) {
        server_ = std::make_unique<PacketServer>(Pipe() ? UniquePipeName() : "");
        PacketServer* s = server_.get();
        // s is captured by value because it is a local of this pass. The hook is set before the
        // client is made, so that the first request already meets it.
        s->rawReply = [&, s](int) { s->SendRaw(c.bytes(*s)); };
        auto client = Client();
        std::vector<BYTE> data = Bytes(10);
        int n = int(data.size());
        BYTE* reply = nullptr;
        EXPECT_FALSE(client->Request(data.data(), n, &reply, 2000)) << c.what;
        // A failed request hands out no buffer, so there is nothing for the caller to free.
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(client->GetTransportError(), Malformed()) << c.what;
    }
}

TEST_P(ComTest, ReplyThatStartsWithAnIntroductionFails) {
    server_->rawReply = [this](int) {
        BYTE d[20] = {};
        // The connection is already introduced at this point, so a packet of the introduction type
        // is out of place as a reply.
        server_->SendRaw(server_->MakePacket(WORD(server_->First() + 1), 20, d, 20));
    };
    auto c = Client();
    int n = 3;
    BYTE* reply = nullptr;
    EXPECT_FALSE(c->Request("abc", n, &reply, 2000));
    EXPECT_EQ(reply, nullptr);
}

TEST_P(ComTest, IntroductionAnsweredWithAnotherPacket) {
    // Must be set before the client is constructed, because the constructor connects and exchanges
    // the introduction.
    server_->answerIntro = false;
    CTComClient c(server_->Config().c_str(), 2000, FALSE);
    EXPECT_FALSE(c.IsConnected());
    // Two levels of error: the client's own code tells which transport could not connect, the
    // transport's code tells at which step it failed.
    EXPECT_EQ(c.GetLastError(), Pipe() ? CTComClient::ErrPipeConnect : CTComClient::ErrTcpConnect);
    EXPECT_EQ(c.GetTransportError(), Pipe() ? int(CTPipeClient::ErrIntro) : int(CTIPClient::ErrIntro));
}

TEST_P(ComTest, PushedMessagesAndGoodbyeReachTheClient) {
    // The callbacks come in while the test polls, so the list is guarded by a mutex and the closed
    // flag is atomic. OnReceive copies the bytes instead of keeping the pointer.
    struct Listener : CTComClient {
        using CTComClient::CTComClient;
        std::mutex m;
        std::vector<std::vector<BYTE>> got;
        std::atomic<bool> closed{false};
        BOOL OnReceive(const BYTE* p, int n) override {
            std::lock_guard<std::mutex> g(m);
            got.emplace_back(p, p + n);
            return TRUE;
        }
        void OnClosed() override { closed = true; }
    };
    Listener c(server_->Config().c_str(), 3000, FALSE);
    ASSERT_TRUE(c.IsConnected());
    server_->Push(Bytes(6000, 9));
    // Waits at most 300 times 10 ms, about 3 seconds. The lock has a block of its own so that it
    // is released before the Sleep; holding it would keep OnReceive from storing the message being
    // waited for.
    for (int i = 0; i < 300; ++i) {
        {
            std::lock_guard<std::mutex> g(c.m);
            if (!c.got.empty()) break;
        }
        Sleep(10);
    }
    {
        std::lock_guard<std::mutex> g(c.m);
        // The 6000 bytes must come as a single call with the whole message, not piece by piece.
        ASSERT_EQ(c.got.size(), 1u);
        EXPECT_EQ(c.got[0], Bytes(6000, 9));
    }
    server_->Goodbye();
    for (int i = 0; i < 300 && !c.closed; ++i) Sleep(10);
    EXPECT_TRUE(c.closed);
    EXPECT_FALSE(c.IsConnected());
}

TEST_P(ComTest, CloseWhileTheServerIsSilentIsQuick) {
    server_->silent = true;
    auto c = Client();
    int n = 3;
    BYTE* reply = nullptr;
    EXPECT_FALSE(c->Request("abc", n, &reply, 200));
    // The clock starts after the request has run into its 200 ms timeout, so just the closing is
    // measured. The bound of 2000 ms lies below the client's timeout of 3000, so a close that
    // waits that out fails.
    ULONGLONG start = GetTickCount64();
    c.reset();
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST_P(ComTest, UnchunkedLargePayloadGoesAsOneRequest) {
    auto c = Client(FALSE);
    std::vector<BYTE> data(20000000, 0x33);
    int n = int(data.size());
    // The 20000000 bytes are below the default message limit of 268435456, and the request gets 20
    // seconds instead of the client's 3.
    ASSERT_TRUE(c->Request(data.data(), n, nullptr, 20000));
    auto msgs = server_->Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].size(), 20000000u);
}

TEST_P(ComTest, ChunkThresholdsOfAFilePayload) {
    auto c = Client(TRUE);
    ASSERT_TRUE(c->IsChunked());
    for (size_t size : {size_t(300000), size_t(300001)}) {
        std::string path = temp_ + "/payload.bin";
        {
            std::vector<BYTE> d = Bytes(size);
            std::ofstream f(path, std::ios::binary);
            f.write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        }
        // The server keeps the messages of both passes, so the count taken here marks where those
        // of this pass begin.
        size_t before = server_->Messages().size();
        // Length 0 with a pointer that is not null means that the data is the path of a file to
        // send; with a null pointer it is the empty request.
        int n = 0;
        ASSERT_TRUE(c->Request(path.c_str(), n, nullptr)) << size;
        auto msgs = server_->Messages();
        std::vector<std::vector<BYTE>> mine(msgs.begin() + long(before), msgs.end());
        // 300000 bytes go as a start and one last chunk. One byte more gives a start, a full
        // middle chunk and a last chunk with a single byte.
        ASSERT_EQ(mine.size(), size == 300000 ? 2u : 3u);
        // The type is a 16-bit number, low byte first, right after the 16 bytes of the marker.
        auto type = [](const std::vector<BYTE>& m) { return int(m[16] | (m[17] << 8)); };
        EXPECT_EQ(memcmp(mine[0].data(), &CTComClient::kChunkMarker, 16), 0);
        EXPECT_EQ(type(mine[0]), CTComClient::ChunkStart);
        // Marker 16, type 2 and total 8 make 26 bytes. The other chunks have no total, so their
        // data starts at 18.
        ASSERT_EQ(mine[0].size(), 26u);
        long long total;
        memcpy(&total, mine[0].data() + 18, 8);
        EXPECT_EQ(total, (long long)size);
        if (size == 300000) {
            EXPECT_EQ(type(mine[1]), CTComClient::ChunkLast);
            EXPECT_EQ(mine[1].size(), 18u + 300000);
        } else {
            EXPECT_EQ(type(mine[1]), CTComClient::ChunkMore);
            EXPECT_EQ(mine[1].size(), 18u + 300000);
            EXPECT_EQ(type(mine[2]), CTComClient::ChunkLast);
            EXPECT_EQ(mine[2].size(), 19u);
            EXPECT_EQ(mine[2][18], Bytes(300001)[300000]);
        }
    }
}

TEST_P(ComTest, ChunkedTransferNeedsTheServersFlag) {
    server_->serverFlags = 0;
    auto c = Client(TRUE);
    EXPECT_FALSE(c->IsChunked());
    // The request for chunks, 0x01000000, is still in the client's flags beside the default
    // 0x10000000. Whether chunks are used also depends on the server's answer, so IsChunked is the
    // call to ask.
    EXPECT_EQ(c->GetClientFlags(), 0x11000000u);
}

namespace {

// Answers the first request with a chunk start of the given total and each
// "next" request with the next of the given chunk sizes.
void ChunkedReplies(PacketServer& s, long long total, std::vector<std::pair<int, int>> chunks) {
    // The step lives behind a shared pointer because the handler is a std::function and may be
    // copied; every copy then counts on the same number.
    auto next = std::make_shared<size_t>(0);
    s.onMessage = [total, chunks, next](const std::vector<BYTE>&) {
        std::vector<BYTE> m(18);
        memcpy(m.data(), &CTComClient::kChunkMarker, 16);
        short type;
        if (*next == 0) {
            type = CTComClient::ChunkStart;
            m.resize(26);
            memcpy(m.data() + 18, &total, 8);
        } else {
            // Step 0 was the start, so step 1 takes chunks[0]. Past the end of the list the answer
            // is type 0 without data, which lets a client that keeps asking go on getting useless
            // replies.
            auto [t, n] = *next - 1 < chunks.size() ? chunks[*next - 1] : std::pair<int, int>{0, 0};
            type = short(t);
            // The data is filled with the step number, so the first chunk is all 1 and the second
            // all 2, and a test can tell which chunk a byte came from. The first 18 bytes keep the
            // marker, as resize fills just what it adds.
            m.resize(18 + size_t(n), BYTE(*next));
        }
        memcpy(m.data() + 16, &type, 2);
        ++*next;
        return m;
    };
}

}  // namespace

TEST_P(ComTest, ChunkedReplyInMemoryAndInAFile) {
    {
        // The replies are 26, 300018 and 100018 bytes long and carry 400000 bytes of data, which
        // the client returns in memory.
        ChunkedReplies(*server_, 400000, {{CTComClient::ChunkMore, 300000}, {CTComClient::ChunkLast, 100000}});
        auto c = Client(TRUE);
        int n = 1;
        BYTE* reply = nullptr;
        ASSERT_TRUE(c->Request("x", n, &reply)) << c->GetLastError();
        EXPECT_EQ(n, 400000);
        EXPECT_EQ(reply[0], 1);
        EXPECT_EQ(reply[399999], 2);
        delete[] reply;
    }
    server_ = std::make_unique<PacketServer>(Pipe() ? UniquePipeName() : "");
    // 33 chunks of 300000 make 9900000, and the last 100001 bring the sum to 10000001, exactly the
    // announced total.
    std::vector<std::pair<int, int>> chunks(33, {CTComClient::ChunkMore, 300000});
    chunks.push_back({CTComClient::ChunkLast, 100001});
    ChunkedReplies(*server_, 10000001, chunks);
    auto c = Client(TRUE, FALSE, 10000);
    int n = 1;
    BYTE* reply = nullptr;
    ASSERT_TRUE(c->Request("x", n, &reply)) << c->GetLastError();
    // A length of 0 together with a reply says that the reply is the path of a file with the data.
    // The caller frees the string and also removes the file.
    EXPECT_EQ(n, 0);
    std::string path = reinterpret_cast<const char*>(reply);
    delete[] reply;
    // rfind from position 0 finds a match only at the very start, so this checks that the path
    // begins with the test's temporary folder.
    EXPECT_EQ(path.rfind(temp_, 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), 10000001u);
    std::filesystem::remove(path);
}

TEST_P(ComTest, FailedChunkedReplyLeavesNoFile) {
    struct Case {
        const char* what;
        long long total;
        std::vector<std::pair<int, int>> chunks;
    };
    // 33 chunks come to 9900000 and the 34th to 10200000, which passes the total of 10000001
    // before the last chunk is reached. By then part of the reply has been received, so this case
    // would show a file left behind.
    std::vector<std::pair<int, int>> overflow(34, {CTComClient::ChunkMore, 300000});
    overflow.push_back({CTComClient::ChunkLast, 300000});
    const std::vector<Case> cases = {
        {"chunks beyond the total (file)", 10000001, overflow},
        {"chunks beyond the total (memory)", 10, {{CTComClient::ChunkLast, 11}}},
        {"last chunk short of the total", 400000, {{CTComClient::ChunkLast, 10}}},
        {"total above the limit", 0x40000000LL, {}},
        {"total with a high part", 0x100000000LL, {}},
        {"negative total", -1, {}},
        {"server keeps answering other types", 1000, {{0, 5}, {0, 5}, {0, 5}, {0, 5}}},
        {"empty middle chunks", 1000, {{CTComClient::ChunkMore, 0}, {CTComClient::ChunkMore, 0}, {CTComClient::ChunkMore, 0}}},
    };
    // 0x40000000 is one more than this limit. The low 32 bits of 0x100000000 are all zero, so a
    // total cut to 32 bits would wrongly pass as 0.
    CTComClient::SetMaxChunkedTotal(0x3FFFFFFF);
    for (const Case& k : cases) {
        server_ = std::make_unique<PacketServer>(Pipe() ? UniquePipeName() : "");
        ChunkedReplies(*server_, k.total, k.chunks);
        auto c = Client(TRUE, FALSE, 10000);
        int n = 1;
        BYTE* reply = nullptr;
        EXPECT_FALSE(c->Request("x", n, &reply)) << k.what;
        EXPECT_EQ(reply, nullptr);
        EXPECT_EQ(c->GetLastError(), CTComClient::ErrChunkedReceive) << k.what;
        // Counted while the client still exists, so the failing request itself must have removed
        // its file, not the destructor.
        EXPECT_EQ(TempFiles(), 0u) << k.what;
    }
}

TEST_P(ComTest, ConnectFailures) {
    // An unknown transport type already fails while the configuration is read, so no connection is
    // tried.
    CTComClient bad("<CTCom type=\"Http\"/>");
    EXPECT_EQ(bad.GetLastError(), CTComClient::ErrConfig);
    EXPECT_FALSE(bad.IsConnected());
    std::string cfg;
    if (Pipe()) {
        cfg = "<CTCom type=\"Pipe\" name=\"" + UniquePipeName() + "_none\"/>";
    } else {
        // A port that was free a moment ago.
        int port;
        {
            // The server is destroyed at the end of this block, which frees its port; connecting
            // there should then be refused.
            PacketServer s;
            port = s.port;
        }
        cfg = "<CTCom type=\"IP\" address=\"127.0.0.1\" port=\"" + std::to_string(port) + "\"/>";
    }
    CTComClient c(cfg.c_str(), 1000, FALSE);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(c.GetLastError(), Pipe() ? CTComClient::ErrPipeConnect : CTComClient::ErrTcpConnect);
    // The pipe's code is 9 plus a second number: 2 for a name that nobody serves, 53 for the pipe
    // on another machine in the test below.
    EXPECT_EQ(c.GetTransportError(), Pipe() ? 9 + 2 : int(CTIPClient::ErrConnect));
    int n = 1;
    EXPECT_FALSE(c.Request("x", n, nullptr));
}

TEST(PipeTransport, PathsAndMachines) {
    // A bare name gets the local pipe prefix, while a full path stays as it is.
    EXPECT_EQ(CTPipeClient::NormalisePath("CTComServer"), "\\\\.\\pipe\\CTComServer");
    EXPECT_EQ(CTPipeClient::NormalisePath("\\\\box\\pipe\\x"), "\\\\box\\pipe\\x");
    CTPipeClient remote("\\\\otherbox\\pipe\\CTComServer", 500);
    EXPECT_FALSE(remote.IsConnected());
    EXPECT_EQ(remote.GetLastError(), 9 + 53);
    EXPECT_NE(remote.GetErrorText().Find("another machine"), -1);
    CString why;
    // The name becomes part of a socket path, so a separator or a dot name would lead somewhere
    // other than a file in the socket folder. Each is answered with an empty path and a reason.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
        EXPECT_TRUE(CTPipeClient::LocalPipeSocketPath(bad, &why).IsEmpty()) << bad;
        EXPECT_FALSE(why.IsEmpty());
    }
    CString ok = CTPipeClient::LocalPipeSocketPath("CTComServer");
    ASSERT_FALSE(ok.IsEmpty());
    struct stat st {};
    // Cuts the path at its last slash to look at the folder, which must exist by now and be open
    // to its owner alone.
    ASSERT_EQ(stat(ok.Left(ok.ReverseFind('/')), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PipeTransport, SessionGuidFromTheCaller) {
    GUID zero{};
    // An all-zero GUID from the caller counts as none, so the client makes its own; any other is
    // taken over, as b shows.
    CTPipeClient a(nullptr, 100, FALSE, &zero);
    EXPECT_NE(memcmp(&a.m_sessionGuid, &zero, 16), 0);
    GUID g{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    CTPipeClient b(nullptr, 100, FALSE, &g);
    EXPECT_EQ(memcmp(&b.m_sessionGuid, &g, 16), 0);
}

TEST(ComProgress, PercentGrowsOnly) {
    CTProgress p;
    std::vector<int> shown;
    p.m_fnShow = [&](int v) { shown.push_back(v); };
    p.SetTotal(200);
    p.Advance(1);
    p.Advance(1);
    p.Advance(100);
    p.Advance(500);
    // Of 200 steps, 1 is still 0 percent, 2 is 1, 102 is 51, and 602 is held at 100. A percentage
    // that has not changed is not shown again, so 0 appears once.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 51, 100}));
    // Unlike Advance, setting the position may go backwards, and here it also brings the total
    // back from 200 to 100.
    p.SetPos(0);
    EXPECT_EQ(p.m_nTotal, 100);
    EXPECT_EQ(p.m_nPercent, 0);
}
