// Writes the hostile inputs of a fuzz target that are too large to keep in
// its corpus folder: morvalen_fuzz_large TARGET FOLDER. The build runs it for
// the targets declared with LARGE, and their replay feeds the folder after
// the corpus.
//   dxf            100 000 layers, each named by an entity of its own
//   hpgl           a label of 10 MB that never meets its terminator
//   document_read  containers of 1 MB whose entry inflates to 1 GiB, one
//                  declaring that size and one declaring 1 KiB
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string ManyLayers(int count) {
    std::string s = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n" + std::to_string(count) + "\n";
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "Layer%06d", i);
        s += std::string("0\nLAYER\n2\n") + name + "\n70\n0\n62\n" + std::to_string(1 + i % 255) + "\n6\nCONTINUOUS\n";
    }
    s += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    // Each entity names a layer, the last ones first.
    for (int i = count - 1; i >= 0; --i) {
        std::snprintf(name, sizeof name, "Layer%06d", i);
        s += std::string("0\nLINE\n8\n") + name + "\n10\n" + std::to_string(i) + "\n20\n0\n11\n" + std::to_string(i) +
             "\n21\n10\n";
    }
    return s + "0\nENDSEC\n0\nEOF\n";
}

std::string UnterminatedLabel(size_t bytes) {
    std::string s = "IN;SP1;PA100,100;LB";
    for (size_t i = 0; i < bytes; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// A zip of the one entry "doc.qzj": 1 GiB of blanks deflated into about 1 MB
// (one deflated MiB repeated, each ending in a full flush), declaring
// `declared` bytes.
std::string InflatingToAGibibyte(uint32_t declared) {
    constexpr uInt kChunk = 1u << 20;
    const std::string blanks(kChunk, ' ');
    std::string block(kChunk, '\0'), last(64, '\0');
    z_stream zs{};
    if (deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(blanks.data()));
    zs.avail_in = kChunk;
    zs.next_out = reinterpret_cast<Bytef*>(block.data());
    zs.avail_out = kChunk;
    deflate(&zs, Z_FULL_FLUSH);
    block.resize(kChunk - zs.avail_out);
    zs.next_out = reinterpret_cast<Bytef*>(last.data());
    zs.avail_out = static_cast<uInt>(last.size());
    deflate(&zs, Z_FINISH);
    last.resize(last.size() - zs.avail_out);
    deflateEnd(&zs);
    uLong crc = crc32(0, nullptr, 0);
    for (int i = 0; i < 1024; ++i) crc = crc32(crc, reinterpret_cast<const Bytef*>(blanks.data()), kChunk);
    std::string data;
    for (int i = 0; i < 1024; ++i) data += block;
    data += last;

    auto u16 = [](std::string& s, uint32_t v) { s.push_back(char(v & 255)), s.push_back(char(v >> 8 & 255)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    const std::string name = "doc.qzj";
    auto common = [&](std::string& s) {
        u16(s, 20), u16(s, 0), u16(s, 8), u16(s, 0), u16(s, 0x21); // version, flags, deflated, time, date
        u32(s, uint32_t(crc)), u32(s, uint32_t(data.size())), u32(s, declared);
        u16(s, uint16_t(name.size())), u16(s, 0);
    };
    std::string zip = std::string("PK\x03\x04", 4);
    common(zip);
    zip += name + data;
    const size_t cd = zip.size();
    zip += std::string("PK\x01\x02", 4);
    u16(zip, 20);
    common(zip);
    u16(zip, 0), u16(zip, 0), u16(zip, 0), u32(zip, 0), u32(zip, 0); // comment, disk, attributes, offset
    zip += name;
    const size_t cdSize = zip.size() - cd;
    zip += std::string("PK\x05\x06", 4);
    u16(zip, 0), u16(zip, 0), u16(zip, 1), u16(zip, 1), u32(zip, uint32_t(cdSize)), u32(zip, uint32_t(cd)), u16(zip, 0);
    return zip;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET FOLDER\n", argv[0]);
        return 2;
    }
    const std::string target = argv[1];
    const std::filesystem::path dir = argv[2];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    if (target == "dxf") {
        ok = Write(dir / "layers_100000.dxf", ManyLayers(100000));
    } else if (target == "hpgl") {
        ok = Write(dir / "label_10mb_unterminated.plt", UnterminatedLabel(10u << 20));
    } else if (target == "document_read") {
        ok = Write(dir / "inflates_to_1gib.qzj", InflatingToAGibibyte(1u << 30)) &&
             Write(dir / "inflates_to_1gib_declaring_1kib.qzj", InflatingToAGibibyte(1024));
    } else {
        std::fprintf(stderr, "%s: no large inputs for %s\n", argv[0], argv[1]);
        return 2;
    }
    if (!ok) std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], argv[2]);
    return ok ? 0 : 1;
}
