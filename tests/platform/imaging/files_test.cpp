// File filters of the imaging kit: round trips through every writer, the
// information record, callbacks, memory and offset loading, and refusals.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "tests/platform/imaging/imgtest_util.h"

namespace {

std::string TempDir() {
    char tmpl[] = "/tmp/mvimgXXXXXX";
    const char* d = mkdtemp(tmpl);
    return d ? d : "/tmp";
}

std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

// A page with a recognisable picture: random palette pages, gradients for deep pages.
void Picture(ImgPage& pg, int w, int h, int bpp, unsigned seed) {
    MakePage(pg, w, h, bpp);
    if (bpp == 8 || bpp == 4) {
        RGBQUAD pal[256];
        for (int i = 0; i < (1 << bpp); ++i) pal[i] = RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 11), 0};
        pg.SetPalette(pal, 1 << bpp);
    }
    Scramble(pg, seed);
    pg.SetResolution(300, 300);
}

struct RoundTrip {
    int format;
    int bpp;
    int pages;
};

class FileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FileRoundTrip, PixelsAndPalettesSurvive) {
    const RoundTrip c = GetParam();
    ImgPageList list;
    for (int i = 0; i < c.pages; ++i) {
        auto pg = std::make_unique<ImgPage>();
        Picture(*pg, 61 + i * 3, 37 + i, c.bpp, unsigned(c.format * 10 + i));
        ASSERT_GE(list.Insert(std::move(pg)), 0);
    }
    std::vector<BYTE> bytes;
    ASSERT_EQ(ImgSaveMemory(bytes, list, c.format, 0, 0), IMG_SUCCESS) << ImgGetLastError();
    ImgFileInfo info;
    ASSERT_EQ(ImgGetMemoryInfo(bytes.data(), bytes.size(), &info), IMG_SUCCESS) << ImgGetLastError();
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.pages, c.pages);
    EXPECT_EQ(info.width, 61);
    EXPECT_EQ(info.height, 37);
    ImgPageList back;
    ASSERT_EQ(ImgLoadMemory(bytes.data(), bytes.size(), back), IMG_SUCCESS) << ImgGetLastError();
    ASSERT_EQ(back.Count(), c.pages);
    for (int i = 0; i < c.pages; ++i) {
        const ImgPage& a = *list.Get(i);
        const ImgPage& b = *back.Get(i);
        ASSERT_EQ(b.Width(), a.Width());
        ASSERT_EQ(b.Height(), a.Height());
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) {
                COLORREF ca = a.GetPixelColor(x, y), cb = b.GetPixelColor(x, y);
                if (ca & IMG_PALETTE_INDEX) ca = RGB(a.Palette()[ca & 0xFF].rgbRed, a.Palette()[ca & 0xFF].rgbGreen, a.Palette()[ca & 0xFF].rgbBlue);
                if (cb & IMG_PALETTE_INDEX) cb = RGB(b.Palette()[cb & 0xFF].rgbRed, b.Palette()[cb & 0xFF].rgbGreen, b.Palette()[cb & 0xFF].rgbBlue);
                ASSERT_EQ(ca, cb) << "page " << i << " pixel " << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FileRoundTrip,
                         ::testing::Values(RoundTrip{29, 1, 3}, RoundTrip{28, 1, 1}, RoundTrip{27, 1, 1},
                                           RoundTrip{25, 1, 1}, RoundTrip{3, 8, 2}, RoundTrip{17, 24, 2},
                                           RoundTrip{87, 4, 1}, RoundTrip{IMG_FMT_TIF_DEFLATE, 24, 1},
                                           RoundTrip{86, 24, 1}, RoundTrip{75, 24, 1}, RoundTrip{75, 8, 1},
                                           RoundTrip{75, 1, 1}, RoundTrip{75, 4, 1}, RoundTrip{1, 4, 1},
                                           RoundTrip{1, 8, 1}, RoundTrip{1, 1, 1}, RoundTrip{1, 24, 2},
                                           RoundTrip{6, 8, 1}, RoundTrip{6, 24, 1}, RoundTrip{6, 1, 1},
                                           RoundTrip{6, 32, 1}, RoundTrip{84, 8, 1}, RoundTrip{84, 4, 1},
                                           RoundTrip{14, 8, 1}, RoundTrip{74, 4, 1}, RoundTrip{2, 8, 2},
                                           RoundTrip{103, 1, 1}, RoundTrip{102, 1, 1}, RoundTrip{107, 24, 1},
                                           RoundTrip{106, 24, 1}, RoundTrip{4, 8, 1}, RoundTrip{262, 24, 1},
                                           RoundTrip{262, 8, 1}, RoundTrip{4, 32, 1}),
                         [](const auto& i) {
                             return "f" + std::to_string(i.param.format) + "_b" + std::to_string(i.param.bpp);
                         });

TEST(ImgFiles, JpegKeepsSizeAndComesCloseToThePicture) {
    for (int format : {10, 21, 23, 98, 11}) {
        ImgPageList list;
        auto pg = std::make_unique<ImgPage>();
        MakePage(*pg, 64, 48, 24);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) pg->PutPixelColor(x, y, RGB(x * 4, y * 5, 128));
        list.Insert(std::move(pg));
        std::vector<BYTE> bytes;
        ASSERT_EQ(ImgSaveMemory(bytes, list, format, 0, 0), IMG_SUCCESS) << format << ImgGetLastError();
        ImgFileInfo info;
        ASSERT_EQ(ImgGetMemoryInfo(bytes.data(), bytes.size(), &info), IMG_SUCCESS);
        EXPECT_EQ(info.format, format);
        ImgPage back;
        ASSERT_EQ(ImgLoadMemoryPage(bytes.data(), bytes.size(), 0, back), IMG_SUCCESS) << ImgGetLastError();
        COLORREF c = back.GetPixelColor(32, 24);
        EXPECT_NEAR(GetRValue(c), 128, 12);
        EXPECT_NEAR(GetGValue(c), 120, 12);
        EXPECT_NEAR(GetBValue(c), 128, 12);
    }
}

// Binary and text PNM samples scale by 255 / maximum, values above the maximum
// count as the maximum; P6 keeps red, green and blue in their places.
TEST(ImgFiles, PnmSamplesScaleByTheirMaximum) {
    struct Case {
        const char* head;
        int maxval;
        bool colour, text;
    } cases[] = {{"P5", 255, false, false}, {"P5", 100, false, false}, {"P5", 1000, false, false},
                 {"P6", 255, true, false},  {"P6", 7, true, false},     {"P6", 65535, true, false},
                 {"P2", 255, false, true},  {"P3", 100, true, true}};
    const int w = 5, h = 3;
    for (const Case& c : cases) {
        const int samples = c.colour ? 3 : 1, wide = c.maxval > 255 ? 2 : 1;
        std::vector<long> values;
        for (int i = 0; i < w * h * samples; ++i) values.push_back(long((i * 37 + 11) % (c.maxval + 20)));
        std::string file = std::string(c.head) + "\n# a comment\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                           std::to_string(c.maxval) + "\n";
        for (long v : values) {
            if (c.text) {
                file += std::to_string(std::min<long>(v, 65535)) + " ";
            } else {
                if (wide == 2) file += char((v >> 8) & 0xFF);
                file += char(wide == 2 ? v & 0xFF : std::min<long>(v, 255));
            }
        }
        ImgPage pg;
        ASSERT_EQ(ImgLoadMemoryPage(reinterpret_cast<const BYTE*>(file.data()), file.size(), 0, pg), IMG_SUCCESS)
            << c.head << " " << c.maxval;
        ASSERT_EQ(pg.BitsPerPixel(), c.colour ? 24 : 8);
        auto scaled = [&](long v) {
            if (!c.text && wide == 1) v = std::min<long>(v, 255);
            return BYTE(std::min<long>(v, c.maxval) * 255 / c.maxval);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t((y * w + x) * samples);
                const BYTE* px = pg.RowPtr(y) + size_t(x) * size_t(samples);
                if (c.colour) {
                    EXPECT_EQ(px[2], scaled(values[i])) << c.head << " " << c.maxval << " red " << x << ", " << y;
                    EXPECT_EQ(px[1], scaled(values[i + 1])) << c.head << " " << c.maxval << " green";
                    EXPECT_EQ(px[0], scaled(values[i + 2])) << c.head << " " << c.maxval << " blue";
                } else {
                    EXPECT_EQ(px[0], scaled(values[i])) << c.head << " " << c.maxval << " at " << x << ", " << y;
                }
            }
    }
}

TEST(ImgFiles, UnknownFormatsAndUnwritableCodes) {
    const BYTE junk[64] = {1, 2, 3, 4, 5};
    ImgFileInfo info;
    EXPECT_EQ(ImgGetMemoryInfo(junk, sizeof junk, &info), IMG_ERR_FILE_FORMAT);
    ImgPageList list;
    EXPECT_EQ(ImgLoadMemory(junk, sizeof junk, list), IMG_ERR_FILE_FORMAT);
    EXPECT_EQ(list.Count(), 0);
    auto pg = std::make_unique<ImgPage>();
    MakePage(*pg, 8, 8, 8);
    list.Insert(std::move(pg));
    std::vector<BYTE> out;
    for (int code : {76, 308, 171, 166, 999, 50, 129, 5}) {
        EXPECT_EQ(ImgSaveMemory(out, list, code, 0, 0), IMG_ERR_FILE_FORMAT) << code;
        EXPECT_FALSE(ImgGetLastError().empty());
    }
}

TEST(ImgFiles, CallbackSeesChunksAndCanAbort) {
    ImgPageList list;
    auto pg = std::make_unique<ImgPage>();
    Picture(*pg, 100, 300, 8, 5);
    list.Insert(std::move(pg));
    std::vector<BYTE> bytes;
    ASSERT_EQ(ImgSaveMemory(bytes, list, 17, 0, 0), IMG_SUCCESS);
    int rows = 0, last = -1;
    ImgPageList back;
    ASSERT_EQ(ImgLoadMemory(bytes.data(), bytes.size(), back,
                            [&](ImgPage& p, int index, int first, int n) {
                                EXPECT_EQ(index, 0);
                                EXPECT_EQ(first, last + 1);
                                last = first + n - 1;
                                rows += n;
                                EXPECT_EQ(p.Height(), 300);
                                return IMG_SUCCESS;
                            }),
              IMG_SUCCESS);
    EXPECT_EQ(rows, 300);
    ImgPageList aborted;
    EXPECT_EQ(ImgLoadMemory(bytes.data(), bytes.size(), aborted,
                            [](ImgPage&, int, int first, int) { return first > 0 ? IMG_ERR_USER_ABORT : IMG_SUCCESS; }),
              IMG_ERR_USER_ABORT);
    EXPECT_EQ(aborted.Count(), 0);
    int (*none)(ImgPage&, int, int, int) = nullptr;   // no function: the load runs without a callback
    ImgPageList plain;
    EXPECT_EQ(ImgLoadMemory(bytes.data(), bytes.size(), plain, none), IMG_SUCCESS);
    EXPECT_EQ(plain.Count(), 1);
}

// A callback keeps its own copy of the function object: alive while the
// callback it was moved to is, freed once; a null function is no callback.
TEST(ImgFiles, CallbackOwnsItsFunctionObject) {
    auto token = std::make_shared<int>(0);
    ImgPage page;
    {
        ImgLoadCallback cb = [token](ImgPage&, int, int, int) { return ++*token; };
        EXPECT_EQ(token.use_count(), 2);
        ImgLoadCallback moved = std::move(cb);
        EXPECT_FALSE(cb);
        ASSERT_TRUE(moved);
        EXPECT_EQ(token.use_count(), 2);
        EXPECT_EQ(moved(page, 0, 0, 1), 1);
        EXPECT_EQ(moved(page, 0, 1, 1), 2);
        moved = [](ImgPage&, int, int, int) { return 7; };
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_EQ(moved(page, 0, 0, 1), 7);
        cb = [token](ImgPage&, int, int, int) { return 0; };
    }
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(ImgLoadCallback(static_cast<int (*)(ImgPage&, int, int, int)>(nullptr)));
    EXPECT_FALSE(ImgLoadCallback(nullptr));
}

TEST(ImgFiles, FileAtOffsetAndSinglePages) {
    const std::string dir = TempDir();
    ImgPageList list;
    for (int i = 0; i < 3; ++i) {
        auto pg = std::make_unique<ImgPage>();
        Picture(*pg, 20 + i, 10, 1, unsigned(i));
        list.Insert(std::move(pg));
    }
    std::vector<BYTE> bytes;
    ASSERT_EQ(ImgSaveMemory(bytes, list, 29, 0, 0), IMG_SUCCESS);
    std::vector<BYTE> withPrefix(100 + bytes.size(), 0xAB);
    std::memcpy(withPrefix.data() + 100, bytes.data(), bytes.size());
    const std::string path = dir + "/off.bin";
    ASSERT_EQ(ImgWriteFileAtomic(path.c_str(), withPrefix.data(), withPrefix.size()), IMG_SUCCESS);
    ImgFileInfo info;
    ASSERT_EQ(ImgGetFileInfo(path.c_str(), &info, 100), IMG_SUCCESS);
    EXPECT_EQ(info.pages, 3);
    ImgPage page;
    ASSERT_EQ(ImgLoadFilePage(path.c_str(), 100, 2, page), IMG_SUCCESS) << ImgGetLastError();
    EXPECT_TRUE(SamePixels(page, *list.Get(2)));
    EXPECT_EQ(ImgLoadFilePage(path.c_str(), 100, 3, page), IMG_ERR_INV_RANGE);
    EXPECT_EQ(ImgGetFileInfo(path.c_str(), &info, 1 << 20), IMG_ERR_FILE_READ);
    EXPECT_EQ(ImgGetFileInfo((dir + "/missing").c_str(), &info), IMG_ERR_FILE_NOT_FOUND);
}

TEST(ImgFiles, PagesAboveTheCapAreRefused) {
    ImgPageList list;
    auto pg = std::make_unique<ImgPage>();
    Picture(*pg, 400, 400, 24, 3);
    list.Insert(std::move(pg));
    for (int format : {75, 17, 6, 1, 107, 4, 10}) {
        std::vector<BYTE> bytes;
        ASSERT_EQ(ImgSaveMemory(bytes, list, format, 0, 0), IMG_SUCCESS);
        const uint64_t old = ImgGetMaxPageBytes();
        ImgSetMaxPageBytes(100000);
        ImgPageList back;
        EXPECT_EQ(ImgLoadMemory(bytes.data(), bytes.size(), back), IMG_ERR_NO_MEMORY) << format;
        EXPECT_NE(ImgGetLastError().find("limit"), std::string::npos) << format << ": " << ImgGetLastError();
        ImgSetMaxPageBytes(old);
    }
}

TEST(ImgFiles, CutFilesFailCleanly) {
    ImgPageList list;
    auto pg = std::make_unique<ImgPage>();
    Picture(*pg, 50, 40, 8, 9);
    list.Insert(std::move(pg));
    for (int format : {29, 3, 17, 75, 10, 2, 6, 84, 1, 105, 106, 4, 262}) {
        std::vector<BYTE> bytes;
        ASSERT_EQ(ImgSaveMemory(bytes, list, format, format == 29 ? 1 : 0, 0), IMG_SUCCESS) << format;
        for (size_t cut : {bytes.size() / 2, bytes.size() / 4, size_t(20)}) {
            ImgPageList back;
            const int rc = ImgLoadMemory(bytes.data(), cut, back);
            EXPECT_LT(rc, 0) << format << " cut at " << cut;
            EXPECT_EQ(back.Count(), 0);
        }
    }
}

TEST(ImgFiles, AtomicWriteKeepsTheOldFileWhenTheDiskFills) {
    const std::string dir = TempDir();
    const std::string path = dir + "/keep.bin";
    const std::vector<BYTE> old(1000, 0x11);
    ASSERT_EQ(ImgWriteFileAtomic(path.c_str(), old.data(), old.size()), IMG_SUCCESS);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::vector<BYTE> big(100000, 0x22);
        int rc = ImgWriteFileAtomic(path.c_str(), big.data(), big.size());
        _exit(rc == IMG_ERR_FILE_WRITE ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadAll(path), old);
    // Nothing but the file is left in the folder.
    std::string cmd = "ls -A " + dir + " | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    int n = 0;
    ASSERT_EQ(fscanf(p, "%d", &n), 1);
    pclose(p);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ImgWriteFileAtomic((dir + "/no/such/folder/x").c_str(), old.data(), old.size()), IMG_ERR_FILE_OPEN);
}

TEST(ImgFiles, OnlyRegularFilesAreReadAndAShortenedFileCannotHurt) {
    const std::string dir = TempDir();
    const std::string fifo = dir + "/pipe.tif", folder = dir + "/folder.tif";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
        EXPECT_EQ(InChild([&] {
                      ImgFileInfo info;
                      ImgPageList pages;
                      ImgPage page;
                      auto refused = [] {
                          return ImgGetLastError().find("is not a regular file") != std::string::npos;
                      };
                      const bool ok = ImgGetFileInfo(path.c_str(), &info) == IMG_ERR_FILE_OPEN && refused() &&
                                      ImgLoadFile(path.c_str(), pages) == IMG_ERR_FILE_OPEN && refused() &&
                                      ImgLoadFilePage(path.c_str(), 0, 0, page) == IMG_ERR_FILE_OPEN && refused();
                      return ok ? 0 : 1;
                  }),
                  0)
            << path;
    }
    // Another process empties the file while its pages load: the load goes on
    // with the bytes it read.
    ImgPageList list;
    for (unsigned i = 0; i < 3; ++i) {
        auto pg = std::make_unique<ImgPage>();
        Picture(*pg, 400, 300, 8, 40 + i);
        list.Insert(std::move(pg));
    }
    const std::string path = dir + "/three.tif";
    ASSERT_EQ(ImgSaveFile(path.c_str(), list, 3, 0, 0), IMG_SUCCESS);
    EXPECT_EQ(InChild([&] {
                  ImgPageList back;
                  const int rc = ImgLoadFile(path.c_str(), back, [&](ImgPage&, int, int, int) {
                      truncate(path.c_str(), 0);
                      return IMG_SUCCESS;
                  });
                  return rc == IMG_SUCCESS && back.Count() == 3 && SamePixels(*back.Get(2), *list.Get(2)) ? 0 : 1;
              }),
              0);
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace

namespace {

TEST(ImgFiles, GreyWritersUseGreyLevelsNotPaletteIndices) {
    // A grey page whose palette runs from white to black: index 0 is white.
    ImgPageList list;
    auto pg = std::make_unique<ImgPage>();
    ASSERT_EQ(pg->Create(16, 16, 8), IMG_SUCCESS);
    RGBQUAD pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = RGBQUAD{BYTE(255 - i), BYTE(255 - i), BYTE(255 - i), 0};
    pg->SetPalette(pal, 256);
    pg->Fill(IMG_PALETTE_INDEX | 0);
    list.Insert(std::move(pg));
    for (int format : {10, 11, 105, 104}) {
        std::vector<BYTE> bytes;
        ASSERT_EQ(ImgSaveMemory(bytes, list, format, 0, 0), IMG_SUCCESS) << format;
        ImgPage back;
        ASSERT_EQ(ImgLoadMemoryPage(bytes.data(), bytes.size(), 0, back), IMG_SUCCESS) << format;
        const COLORREF c = back.GetPixelColor(8, 8);
        const int v = (c & IMG_PALETTE_INDEX) ? back.Palette()[c & 0xFF].rgbRed : GetRValue(c);
        EXPECT_GT(v, 245) << format;
    }
}

}  // namespace
