// Feeds arbitrary text to the command language: cutting and reading never
// fail other than by their result, every piece keeps its leading '#', the
// pieces join back to the text, and the Open command made of an argument
// reads back that argument.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ddecommand.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    if (!SplitDdeText(text, pieces)) {
        Check(pieces.empty());
        return 0;
    }
    std::string joined;
    for (const std::string& p : pieces) {
        Check(p.size() >= 4 && p[0] == '#');
        joined += p;
    }
    Check(joined == text);
    for (const std::string& p : pieces) {
        CDdeCommand command;
        if (!ParseDdePiece(p, command)) continue;
        Check(!command.args.empty());
        DdeNumber(command.args, 0);
        for (const std::string& a : command.args) {
            if (a.find('\0') != std::string::npos) continue;
            std::vector<std::string> again;
            Check(SplitDdeText(DdeOpenCommand(a), again) && again.size() == 1);
            CDdeCommand open;
            Check(ParseDdePiece(again[0], open) && open.name == "Open" && open.args.size() == 1 && open.args[0] == a);
        }
    }
    return 0;
}
