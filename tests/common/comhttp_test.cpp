// The HTTP transport and the update check against a loopback HTTPS server
// with a certificate made by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "common/comclient.h"
#include "common/comhttp.h"
#include "tests/common/comtest_servers.h"
#include "common/txml.h"
#include "common/tzip.h"
#include "common/updatecheck.h"
#include "winapi.h"

namespace {

// Builds the 24-byte header the protocol uses: the type at offset 0, the total length with the
// header at offset 4, the other 16 bytes zero. An empty payload thus gives 24 bytes with a total
// of 24. The payload is copied as it is, never zipped here.
std::vector<BYTE> Message(int type, const std::vector<BYTE>& payload) {
    std::vector<BYTE> m(24 + payload.size());
    int total = int(m.size());
    memcpy(m.data(), &type, 4);
    memcpy(m.data() + 4, &total, 4);
    if (!payload.empty()) memcpy(m.data() + 24, payload.data(), payload.size());
    return m;
}

std::vector<BYTE> Text(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// The server side of the HTTP message protocol.
struct ProtocolServer {
    // Handle runs on the HTTPS server's thread while the test reads from its own, so the recorded
    // fields are guarded by this mutex.
    std::mutex lock;
    std::vector<int> types;                    // every message type received
    std::vector<std::vector<BYTE>> payloads;   // their payloads, unpacked
    std::vector<size_t> rawPayloadSizes;       // as they travelled
    std::vector<BYTE> intro;
    std::string target;
    // Goes out in the introduction answer with the id 7 in the low bits; the client has to split
    // the two again.
    DWORD flags = 0x10000000;
    // Called by Handle with the lock held, so a replacement must not call Count or lock again: the
    // mutex is not recursive. It gets the unpacked payload and returns the whole answer, header
    // included if there is to be one.
    std::function<std::vector<BYTE>(const std::vector<BYTE>&)> onData = [](const std::vector<BYTE>& m) {
        return Message(15584, m);
    };
    std::vector<BYTE> pushed;   // answer to the next poll

    // Records each well-formed message before answering by type. A body shorter than the header
    // gets plain HTML, which no client can take for a message.
    std::vector<BYTE> Handle(const comtest::HttpsServer::Request& r) {
        if (r.body.size() < 24) return Text("<html>bad</html>");
        int type;
        memcpy(&type, r.body.data(), 4);
        // Unpacks whatever follows the header, so the tests compare contents whether or not the
        // client zipped them.
        CTMemUnzip unzip(r.body.data() + 24, int(r.body.size()) - 24);
        std::vector<BYTE> payload(unzip.GetData(), unzip.GetData() + unzip.GetLength());
        std::lock_guard<std::mutex> g(lock);
        target = r.target;
        types.push_back(type);
        payloads.push_back(payload);
        // The size before unpacking; it is the only trace left of whether the payload travelled
        // zipped.
        rawPayloadSizes.push_back(r.body.size() - 24);
        switch (type) {
        case 15580: {
            intro = payload;
            // The introduction answer is 280 bytes: 16 for an identity, left zero here, the flags
            // with the server id at 16 and the name from 20 on. The zero fill also ends the name.
            std::vector<BYTE> id(280, 0);
            DWORD f = flags | 7;
            memcpy(id.data() + 16, &f, 4);
            memcpy(id.data() + 20, "HttpServer", 10);
            return Message(15580, id);
        }
        case 15581: {
            std::vector<BYTE> p;
            // Swapping empties the store under the lock, so pushed data goes out with one poll
            // only and the following polls get the empty 15581 answer.
            p.swap(pushed);
            return p.empty() ? Message(15581, {}) : Message(15583, p);
        }
        case 15584: return onData(payload);
        // Other types, such as the goodbye 15582 or the 15583 pieces of a chunked request, are
        // recorded above and get an empty body.
        default: return {};
        }
    }
    size_t Count(int type) {
        std::lock_guard<std::mutex> g(lock);
        return size_t(std::count(types.begin(), types.end(), type));
    }
};

class HttpTest : public testing::Test {
protected:
    // The order matters: the certificate is written into the folder, and the server loads it from
    // there. The handler can be set after the server thread has started because no client knows
    // the port yet.
    void SetUp() override {
        char tmpl[] = "/tmp/mv-httptest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        folder_ = tmpl;
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        cert_ = std::make_unique<comtest::TestCertificate>(folder_);
        https_ = std::make_unique<comtest::HttpsServer>(*cert_);
        https_->handler = [this](const comtest::HttpsServer::Request& r) { return proto_.Handle(r); };
        // The certificate signs itself, so it has to be named as the CA file too. This and the
        // time limits are static settings that outlast the fixture, hence the reset in TearDown.
        CTHttpClient::SetCaFile(cert_->certFile.c_str());
        CTHttpClient::SetTimeouts(3000, 10000);
    }
    void TearDown() override {
        // Goes first, since it joins the server thread, whose handler still uses proto_ through
        // the captured this.
        https_.reset();
        CTHttpClient::SetCaFile("");
        CTHttpClient::SetTimeouts(20000, 90000);
        unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(folder_);
    }
    std::string Config() const { return "<CTCom type=\"Http\" site=\"" + https_->Url() + "\"/>"; }

    std::string folder_;
    std::unique_ptr<comtest::TestCertificate> cert_;
    ProtocolServer proto_;
    // Declared after proto_, so it is destroyed before it even when TearDown did not get to reset
    // it.
    std::unique_ptr<comtest::HttpsServer> https_;
};

}  // namespace

TEST_F(HttpTest, ConnectsOverVerifiedHttpsAndPostsToThePath) {
    CTHttpClient c(https_->Url().c_str(), 1000, 0x10000000);
    ASSERT_TRUE(c.IsConnected()) << c.GetLastError();
    EXPECT_TRUE(c.m_bSecure);
    EXPECT_EQ(proto_.target, "/ChkVer/ChkVer.dll?PostMessage");
    EXPECT_EQ(c.m_strServerName, "HttpServer");
    // The server sent 0x10000000 | 7 in one DWORD; the client must give 7 as the id and the rest
    // as flags.
    EXPECT_EQ(c.m_nServerId, 7);
    EXPECT_EQ(DWORD(c.m_nServerFlags), 0x10000000u);
    ASSERT_EQ(proto_.intro.size(), 280u);
    DWORD idFlags;
    memcpy(&idFlags, proto_.intro.data() + 16, 4);
    // Only the top byte is compared: 0x10000000 passed to the constructor gives 0x10. The lower
    // bits of the field are left open.
    EXPECT_EQ(idFlags >> 24, 0x10u);
}

TEST_F(HttpTest, UntrustedCertificateIsRefused) {
    // Takes back the CA file set in SetUp, so nothing vouches for the self-signed certificate any
    // more.
    CTHttpClient::SetCaFile("");
    CTHttpClient c(https_->Url().c_str());
    EXPECT_FALSE(c.IsConnected());
    EXPECT_GE(c.GetLastError(), CTHttpClient::ErrCurlBase);
    // The server counts a request only once it has been read in full, so zero shows that the
    // client stopped at the handshake and posted nothing.
    EXPECT_EQ(https_->requests.load(), 0);
}

TEST_F(HttpTest, PayloadsOfElevenBytesAndMoreAreZipped) {
    CTHttpClient c(https_->Url().c_str());
    ASSERT_TRUE(c.IsConnected());
    // The two sides of the limit: 10 bytes travel plain, 11 are zipped. Both are echoed and must
    // come back at their old length.
    for (int n : {10, 11}) {
        std::vector<BYTE> data(size_t(n), 'a');
        int len = n;
        BYTE* reply = nullptr;
        ASSERT_TRUE(c.Request(data.data(), len, &reply));
        EXPECT_EQ(len, n);   // the echo, unpacked
        // The reply buffer belongs to the caller once Request has returned, and is an array.
        delete[] reply;
    }
    std::lock_guard<std::mutex> g(proto_.lock);
    // Looks at the last two recorded messages, the 10-byte request and then the 11-byte one. A
    // poll recorded in between would shift these indexes.
    size_t last = proto_.types.size() - 1;
    EXPECT_EQ(proto_.rawPayloadSizes[last - 1], 10u);   // as it stands
    EXPECT_NE(proto_.rawPayloadSizes[last], 11u);       // a zip
    EXPECT_EQ(proto_.payloads[last], std::vector<BYTE>(11, 'a'));
    std::vector<BYTE> built = c.BuildMessage(15584, reinterpret_cast<const BYTE*>("aaaaaaaaaaa"), 11);
    // BuildMessage returns the header as well, so the zip data starts at 24, where the letters PK
    // mark a zip entry.
    EXPECT_EQ(built[24], 'P');
    EXPECT_EQ(built[25], 'K');
}

TEST_F(HttpTest, AnswerThatIsNoMessage) {
    CTHttpClient c(https_->Url().c_str());
    ASSERT_TRUE(c.IsConnected());
    std::string page = "<html><body>Service unavailable</body></html>";
    // Longer than the 2047 characters the error text quotes, so the cut is tested as well.
    page.resize(3000, 'x');
    proto_.onData = [&](const std::vector<BYTE>&) { return Text(page); };
    int n = 3;
    BYTE* reply = nullptr;
    // A failed request can still hand over a buffer: here it holds the error text, n is its
    // length, and the caller must free it as usual.
    EXPECT_FALSE(c.Request("abc", n, &reply));
    ASSERT_NE(reply, nullptr);
    std::string text(reinterpret_cast<char*>(reply), size_t(n));
    delete[] reply;
    EXPECT_EQ(text, "Error in communication with Server\n'" + page.substr(0, 2047) + "'");
}

TEST_F(HttpTest, TooLargeAnswerToARequestWithoutReply) {
    CTHttpClient c(https_->Url().c_str());
    ASSERT_TRUE(c.IsConnected());
    // Replaced only after connecting, so the introduction was still answered by proto_ and just
    // the request meets this answer.
    https_->handler = [](const comtest::HttpsServer::Request&) {
        std::string s = "HTTP Error 404.13 - Not Found";
        // Same text, two lengths: padded to 101 bytes it is reported as ErrTooLarge, while at 100
        // bytes below the request counts as sent.
        s.resize(101, ' ');
        return Text(s);
    };
    int n = 3;
    EXPECT_FALSE(c.Request("abc", n, nullptr));
    EXPECT_EQ(c.GetLastError(), CTHttpClient::ErrTooLarge);
    https_->handler = [](const comtest::HttpsServer::Request&) {
        std::string s = "HTTP Error 404.13 - Not Found";
        s.resize(100, ' ');
        return Text(s);
    };
    // Request takes the length by reference and may have changed it, so it is set again.
    n = 3;
    EXPECT_TRUE(c.Request("abc", n, nullptr));
}

TEST_F(HttpTest, PollThreadDeliversPushedDataAndCloses) {
    struct Listener : CTHttpClient {
        using CTHttpClient::CTHttpClient;
        // Runs while the members and the OnReceive override of Listener still exist. In the base
        // destructor both would be gone, and a callback from the poll thread would come too late.
        ~Listener() override { Shutdown(); }
        std::atomic<int> got{0};
        std::vector<BYTE> data;
        void OnReceive(const BYTE* p, int n) override {
            // Stored before the counter goes up: the test waits for the atomic counter and reads
            // data only afterwards, so it sees the complete bytes.
            data.assign(p, p + n);
            ++got;
        }
    };
    {
        // Filled before the client exists, so an early poll already finds it.
        std::lock_guard<std::mutex> g(proto_.lock);
        proto_.pushed = Text("pushed!");
    }
    Listener c(https_->Url().c_str(), 50);
    ASSERT_TRUE(c.IsConnected());
    // Waits 3 seconds at most, 300 rounds of 10 ms, and leaves as soon as the data has come.
    for (int i = 0; i < 300 && !c.got; ++i) Sleep(10);
    EXPECT_EQ(c.got.load(), 1);
    EXPECT_EQ(c.data, Text("pushed!"));
    EXPECT_GE(proto_.Count(15581), 1u);
    ULONGLONG start = GetTickCount64();
    c.Close();
    // Bounds the time Close may take while the poll thread is running.
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST_F(HttpTest, GoodbyeAnswerToAPollClosesFromThePollThread) {
    struct Listener : CTHttpClient {
        using CTHttpClient::CTHttpClient;
        ~Listener() override { Shutdown(); }
        std::atomic<bool> closed{false};
        void OnClosed() override { closed = true; }
    };
    Listener c(https_->Url().c_str(), 50);
    ASSERT_TRUE(c.IsConnected());
    // From here on a poll is answered with the goodbye 15582, while other messages still go to
    // proto_.
    https_->handler = [this](const comtest::HttpsServer::Request& r) {
        int type = 0;
        if (r.body.size() >= 4) memcpy(&type, r.body.data(), 4);
        return type == 15581 ? Message(15582, {}) : proto_.Handle(r);
    };
    for (int i = 0; i < 300 && !c.closed; ++i) Sleep(10);
    EXPECT_TRUE(c.closed);
    // OnClosed may run before the client has given up its connected state, so that state gets a
    // wait of its own, up to one second.
    for (int i = 0; i < 100 && c.IsConnected(); ++i) Sleep(10);
    EXPECT_FALSE(c.IsConnected());
    ULONGLONG start = GetTickCount64();
    c.Close();   // joins the thread that closed itself
    EXPECT_LT(GetTickCount64() - start, 2000u);
}

TEST_F(HttpTest, ComClientChunksOnlyAboveTheHttpThreshold) {
    CTComClient c(Config().c_str(), 10000, TRUE, nullptr, 0, nullptr, TRUE);
    ASSERT_TRUE(c.IsConnected()) << c.GetLastError() << " " << c.GetTransportError();
    ASSERT_TRUE(c.IsChunked());
    // Exactly the limit goes out as one message; a single byte more makes the client split it.
    for (int size : {1000000, 1000001}) {
        std::vector<BYTE> data(size_t(size), 0x41);
        // Counts both types, as a chunked request may use either, and takes the difference so that
        // messages sent earlier do not matter.
        size_t before = proto_.Count(15584) + proto_.Count(15583);
        int n = size;
        ASSERT_TRUE(c.Request(data.data(), n, nullptr)) << size;
        size_t sent = proto_.Count(15584) + proto_.Count(15583) - before;
        EXPECT_EQ(sent, size == 1000000 ? 1u : 5u) << size;   // start, 3 x 300000, 100001
    }
    // Without a site attribute there is nothing to connect to, which is reported as a
    // configuration error.
    CTComClient noSite("<CTCom type=\"Http\"/>");
    EXPECT_EQ(noSite.GetLastError(), CTComClient::ErrConfig);
}

TEST_F(HttpTest, UnreachableServer) {
    // Copied before the server goes away; its port then has no listener and the connection is
    // refused.
    int port = https_->port;
    https_.reset();
    CString url;
    url.Format("https://127.0.0.1:%d/x", port);
    CTHttpClient c(url);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(c.GetLastError(), CTHttpClient::ErrUnreachable);
}

// ---------------------------------------------------------------------------
// Update check

namespace {

// Puts two zero bytes before the XML, in the place where a request carries its 16-bit code. They
// are appended through a sized string because a literal would end at the first zero.
std::vector<BYTE> Answer(const std::string& attrs) {
    std::string xml = "<?xml version=\"1.0\"?>\r\n<productinfo " + attrs + "/>";
    std::string all(2, '\0');
    all += xml;
    return std::vector<BYTE>(all.begin(), all.end());
}

}  // namespace

TEST(UpdateCheck, RequestPayload) {
    CUpdateCheck u(404, 1, "https://h/ChkVer/ChkVer.dll");
    std::vector<BYTE> r = u.BuildRequest(2026, 12, 16);
    ASSERT_GT(r.size(), 2u);
    // Low byte first: 35794 is 0x8BD2, so the payload starts with 0xD2, 0x8B.
    EXPECT_EQ(r[0] | (r[1] << 8), 35794);
    std::string text(r.begin() + 2, r.end());
    // rfind with position 0 can match only at the start, so this checks that the XML follows the
    // two code bytes directly.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("?>\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '\0');   // no terminating zero byte
    CTXml xml;
    ASSERT_TRUE(xml.SetDoc(text.c_str()));
    ASSERT_TRUE(xml.FindElem("product"));
    const char* expect[][2] = {{"code", "404"}, {"lang", "1"}, {"majv", "7"}, {"minv", "0"}, {"majbv", "17317"},
                               {"minbv", "1"}, {"year", "2026"}, {"month", "12"}, {"day", "16"}};
    for (auto& e : expect) EXPECT_EQ(xml.GetAttrib(e[0]), e[1]) << e[0];
}

TEST(UpdateCheck, AnswersAndTheirTexts) {
    CUpdateCheck u(404, 1, "https://updates.example.test/ChkVer/ChkVer.dll");
    // Answer is called twice, for the pointer and for the size. Both temporaries live until the
    // end of the full expression, so the pointer stays valid during the call.
    u.ReadAnswer(Answer("newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" "
                        "link=\"https://updates.example.test/get/mv71.exe\"")
                     .data(),
                 int(Answer("newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" "
                            "link=\"https://updates.example.test/get/mv71.exe\"")
                         .size()));
    EXPECT_EQ(u.m_strMessage, "There is a new version, 7.1 (Build:17400.2),\r\n and you can download it here:");
    EXPECT_TRUE(u.m_bShowLink);
    EXPECT_EQ(u.m_strLink, "https://updates.example.test/get/mv71.exe");

    struct Case {
        std::string attrs;
        const char* message;
    };
    const Case cases[] = {
        {"newrel=\"0\"", "You already have the latest version."},
        {"error=\"1\" link=\"Service closed for maintenance\"", "Service closed for maintenance"},
        {"", "You already have the latest version."},
    };
    // The same object is used on purpose: the link flag set by the first answer must be cleared by
    // each of these.
    for (const Case& c : cases) {
        auto a = Answer(c.attrs);
        u.ReadAnswer(a.data(), int(a.size()));
        EXPECT_EQ(u.m_strMessage, c.message) << c.attrs;
        EXPECT_FALSE(u.m_bShowLink);
    }
    // Well-formed XML after the two bytes, but with another root element than productinfo; it is
    // treated like an answer without news.
    std::vector<BYTE> noInfo = {0, 0, '<', 'x', '/', '>'};
    u.ReadAnswer(noInfo.data(), int(noInfo.size()));
    EXPECT_EQ(u.m_strMessage, "You already have the latest version.");
    // A local file name in the answer is never read.
    std::string name("\0\0/etc/hostname", 15);
    // Fifteen bytes: two zeros and the 13 characters of the path. The length has to be given, or
    // the string would end at once.
    std::vector<BYTE> path(name.begin(), name.end());
    u.ReadAnswer(path.data(), int(path.size()));
    EXPECT_EQ(u.m_strMessage, "You already have the latest version.");
}

TEST(UpdateCheck, DownloadLinkOnlyOverHttpsOnTheUpdateHost) {
    CUpdateCheck u(404, 1, "https://updates.example.test/ChkVer/ChkVer.dll");
    // The host must match as a whole, in either letter case. A longer host name, the name placed
    // before an @ or in the path, another scheme and a port the site does not have are all
    // refused.
    const std::pair<const char*, bool> links[] = {
        {"https://updates.example.test/get/x.exe", true},
        {"https://UPDATES.example.test/get/x.exe", true},
        {"https://updates.example.test", true},
        {"http://updates.example.test/get/x.exe", false},
        {"https://updates.example.test.evil.test/x.exe", false},
        {"https://updates.example.test@evil.test/x.exe", false},
        {"https://evil.test/updates.example.test/x.exe", false},
        {"https://updates.example.test:8443/x.exe", false},
        {"ftp://updates.example.test/x.exe", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (auto& [link, allowed] : links) EXPECT_EQ(u.IsAllowedLink(link), allowed ? TRUE : FALSE) << link;
    // A newer version with a link that is not allowed: the link is dropped altogether, not just
    // hidden.
    auto a = Answer("newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"1\" minbv=\"2\" link=\"http://updates.example.test/x\"");
    u.ReadAnswer(a.data(), int(a.size()));
    EXPECT_FALSE(u.m_bShowLink);
    EXPECT_TRUE(u.m_strLink.IsEmpty());
}

TEST_F(HttpTest, UpdateCheckEndToEnd) {
    // Carries the port of the test server, because a link is allowed only with the same host and
    // port as the site.
    std::string link = "https://127.0.0.1:" + std::to_string(https_->port) + "/downloads/mv71.exe";
    // Runs on the server thread and holds link by reference, so link must live as long as this
    // handler is in use.
    proto_.onData = [&](const std::vector<BYTE>& request) {
        EXPECT_EQ(request[0] | (request[1] << 8), 35794);
        return Message(15584, Answer("newrel=\"1\" majv=\"7\" minv=\"1\" majbv=\"17400\" minbv=\"2\" link=\"" + link +
                                     "\""));
    };
    CUpdateCheck u(404, 1, https_->Url().c_str());
    std::vector<std::string> shown;
    ASSERT_TRUE(u.Run([&](const CString& t) { shown.push_back(t.GetString()); }));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Connecting to Server...");
    EXPECT_EQ(shown[1], "Server connected, checking version...");
    EXPECT_EQ(shown[2], "There is a new version, 7.1 (Build:17400.2),\r\n and you can download it here:");
    EXPECT_TRUE(u.m_bShowLink);
    EXPECT_EQ(u.m_strLink, link.c_str());
    // Neither a user name nor a machine identity went out.
    ASSERT_EQ(proto_.intro.size(), 280u);
    // Bytes 0 to 15 and 20 to 279 must be zero, which makes 16 + 260. Only the four flag bytes at
    // 16 may hold anything.
    EXPECT_EQ(std::count(proto_.intro.begin(), proto_.intro.begin() + 16, 0), 16);
    EXPECT_EQ(std::count(proto_.intro.begin() + 20, proto_.intro.end(), 0), 260);
    EXPECT_GE(proto_.Count(15582), 1u);   // goodbye when done

    proto_.onData = [&](const std::vector<BYTE>&) { return Message(15584, Answer("newrel=\"0\"")); };
    // A second run on the same object, without a callback; it must replace the message and the
    // link flag left by the first.
    ASSERT_TRUE(u.Run());
    EXPECT_EQ(u.m_strMessage, "You already have the latest version.");
    EXPECT_FALSE(u.m_bShowLink);

    // Only the data answer is broken. The introduction still succeeds, so the failure shows up as
    // a sending error and not as a missing connection.
    proto_.onData = [&](const std::vector<BYTE>&) { return Text("<html>500</html>"); };
    EXPECT_FALSE(u.Run());
    EXPECT_EQ(u.m_strMessage, "Can't send product info to server.");
}

TEST_F(HttpTest, UpdateCheckWithoutServerOrHttps) {
    int port = https_->port;
    https_.reset();
    CString url;
    url.Format("https://127.0.0.1:%d/ChkVer/ChkVer.dll", port);
    std::vector<std::string> shown;
    CUpdateCheck u(404, 1, url);
    EXPECT_FALSE(u.Run([&](const CString& t) { shown.push_back(t.GetString()); }));
    EXPECT_EQ(shown, (std::vector<std::string>{"Connecting to Server...", "No connection with server."}));
    CUpdateCheck plain(404, 1, "http://127.0.0.1:1/ChkVer/ChkVer.dll");
    EXPECT_FALSE(plain.Run());
    // The same text as for a stopped server; a user cannot tell the two cases apart.
    EXPECT_EQ(plain.m_strMessage, "No connection with server.");
    EXPECT_EQ(CUpdateCheck::DefaultSite(), CString("https://") + CUpdateCheck::kDefaultHost + "/ChkVer/ChkVer.dll");
}
