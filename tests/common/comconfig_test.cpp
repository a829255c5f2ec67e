/*
 * Checks how CTComConfig turns an XML text into transport settings, and what its fields hold when
 * the text is refused. Most tests pass the text straight to Load and then read the public fields.
 * The last one goes through a real file, where the constructor loads, Save writes and Load with an
 * empty text reads the file again. Several tests reuse one object for successive loads, so the
 * order of their calls matters.
 */
#include "common/comconfig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/sysutil.h"
#include "winapi.h"

TEST(ComConfig, TransportsAndTheirValidity) {
    struct Case {
        const char* text;
        bool valid;
        int transport;
        const char* address;
        const char* port;
        const char* pipe;
    };
    const Case cases[] = {
        {"<CTCom type=\"IP\" port=\"0\"/>", false, 0, "", "", ""},
        {"<CTCom type=\"IP\" port=\"65536\"/>", false, 0, "", "", ""},
        {"<CTCom type=\"IP\" port=\"\"/>", false, 0, "", "", ""},
        {"<CTCom type=\"IP\" port=\"5000\"/>", true, 0, "localhost", "5000", ""},
        {"<CTCom type=\"IP\" port=\"65537\" address=\"10.0.0.1\"/>", true, 0, "10.0.0.1", "65537", ""},
        {"<CTCom type=\"Http\"/>", false, 1, "", "", ""},
        {"<CTCom type=\"Http\" site=\"https://h/ChkVer/ChkVer.dll\"/>", true, 1, "https://h/ChkVer/ChkVer.dll", "", ""},
        {"<CTCom type=\"Pipe\"/>", true, 2, ".", "", "CTComServer"},
        {"<CTCom type=\"Pipe\" machine=\"box\" name=\"P1\"/>", true, 2, "box", "", "P1"},
        {"<CTCom type=\"ip\" port=\"5000\"/>", false, 0, "", "", ""},
        {"<Other type=\"IP\" port=\"5000\"/>", false, 0, "", "", ""},
        {"not xml at all", false, 0, "", "", ""},
    };
    // A new object for each row keeps values of an earlier row out of the results. The timeout of
    // 90000 and log level of 1 are expected after refused texts too.
    for (const Case& c : cases) {
        CTComConfig cfg;
        EXPECT_EQ(cfg.Load(c.text), c.valid ? TRUE : FALSE) << c.text;
        EXPECT_EQ(cfg.m_nTransport, c.transport) << c.text;
        EXPECT_STREQ(cfg.m_szAddress, c.address) << c.text;
        EXPECT_STREQ(cfg.m_szPort, c.port) << c.text;
        EXPECT_STREQ(cfg.m_szPipeName, c.pipe) << c.text;
        EXPECT_EQ(cfg.m_nTimeout, 90000);
        EXPECT_EQ(cfg.m_nLogLevel, 1);
    }
}

// A refused type leaves the transport number alone, but the pipe name from the first load is
// already emptied.
TEST(ComConfig, UnknownTypeKeepsThePreviousTransport) {
    CTComConfig cfg;
    ASSERT_TRUE(cfg.Load("<CTCom type=\"Pipe\"/>"));
    EXPECT_FALSE(cfg.Load("<CTCom type=\"Serial\"/>"));
    EXPECT_EQ(cfg.m_nTransport, CTComConfig::TransportPipe);
    EXPECT_STREQ(cfg.m_szPipeName, "");
}

TEST(ComConfig, GeneralValues) {
    CTComConfig cfg;
    // The relative folder is resolved against the module's folder and gains a closing slash.
    cfg.Load("<CTCom type=\"IP\" port=\"1\" logdir=\"./logs\" loglevel=\"3\" timeout=\"1234\" network=\"a#b#c\"/>");
    EXPECT_EQ(CString(cfg.m_szLogFolder), GetModuleFolderFile("./logs/"));
    EXPECT_EQ(cfg.m_nLogLevel, 3);
    EXPECT_EQ(cfg.m_nTimeout, 1234);
    EXPECT_STREQ(cfg.m_szNetwork1, "a");
    EXPECT_STREQ(cfg.m_szNetwork2, "b");
    EXPECT_STREQ(cfg.m_szNetwork3, "c");
    // One separator is not enough to fill the network fields: "#x" leaves all three empty and
    // clears a, b and c from the load before.
    cfg.Load("<CTCom type=\"IP\" port=\"1\" logdir=\"/var/log/x/\" network=\"#x\"/>");
    EXPECT_STREQ(cfg.m_szLogFolder, "/var/log/x/");
    EXPECT_STREQ(cfg.m_szNetwork1, "");
    EXPECT_STREQ(cfg.m_szNetwork2, "");
    EXPECT_STREQ(cfg.m_szNetwork3, "");
    // Without any "#" the whole value goes into the third field.
    cfg.Load("<CTCom type=\"IP\" port=\"1\" network=\"plain\"/>");
    EXPECT_STREQ(cfg.m_szNetwork1, "");
    EXPECT_STREQ(cfg.m_szNetwork3, "plain");
    // Without logdir the log folder is the temporary folder.
    char temp[MAX_PATH + 1];
    GetTempPath(sizeof temp, temp);
    EXPECT_STREQ(cfg.m_szLogFolder, temp);
    EXPECT_NE(cfg.GetText().Find("network=\"plain\""), -1);
}

TEST(ComConfig, LongValuesAreCutToTheirField) {
    std::string name(100, 'p');
    CTComConfig cfg;
    cfg.Load(("<CTCom type=\"Pipe\" name=\"" + name + "\"/>").c_str());
    EXPECT_EQ(strlen(cfg.m_szPipeName), 63u);
    char small[4];
    // The text has five bytes and the buffer four: "a" and one whole two-byte character take
    // three, the terminator the last.
    CTComConfig::CopyField(small, sizeof small, "a\xC3\xA4\xC3\xA4");   // a, two 2-byte characters
    EXPECT_STREQ(small, "a\xC3\xA4");
}

TEST(ComConfig, FileLoadAndSave) {
    std::string path = "/tmp/comconfig_test_" + std::to_string(getpid()) + ".xml";
    {
        // The inner block closes the stream, so the text is on disk before the constructor reads
        // it.
        std::ofstream f(path);
        f << "<CTCom type=\"IP\" port=\"7000\" address=\"127.0.0.1\"/>";
    }
    CTComConfig cfg(path.c_str());
    EXPECT_TRUE(cfg.m_bValid);
    EXPECT_STREQ(cfg.m_szPort, "7000");
    EXPECT_NE(cfg.GetText().Find("7000"), -1);
    EXPECT_TRUE(cfg.Save("<CTCom type=\"Pipe\"/>"));
    // Only the file can supply the Pipe transport here, which proves that Save wrote it.
    EXPECT_TRUE(cfg.Load(""));
    EXPECT_EQ(cfg.m_nTransport, CTComConfig::TransportPipe);
    unlink(path.c_str());

    // With no path given there is nothing to read or write, so both calls fail.
    CTComConfig none;
    EXPECT_FALSE(none.Load(""));
    EXPECT_FALSE(none.Save("x"));
    CTComConfig missing("/nonexistent/dir/cfg.xml");
    EXPECT_FALSE(missing.m_bValid);
    EXPECT_FALSE(missing.Save("x"));
}
