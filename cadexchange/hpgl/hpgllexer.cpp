// The HP-GL lexer: separators and terminators, numbers in fixed point (the
// value x 1000), mnemonics and the table that maps them to handlers, and the
// recovery after unknown or malformed input. Diagnostics have no effect and
// are not kept.
#include <cctype>

#include "cadexchange/hpgl/hpgl_impl.h"

namespace morvalen::hpgl {

namespace {

// Handler numbers. 0: unknown instruction (also the ignored BP, DC, DP, IM,
// VS); 1: the output instructions, which answer nothing and read nothing.
enum Handler : int {
    kUnknown = 0, kOutput, kAA, kAR, kBZ, kCA, kCS, kCI, kCP, kDF, kDI, kDR, kDT, kEA, kEP, kER, kEW, kFP, kFT, kIN,
    kIP, kIR, kIW, kLB, kLO, kLT, kMC, kNR, kPA, kPC, kPD, kPE, kPG, kPM, kPR, kPS, kPU, kPW, kRA, kRO, kRR, kSA,
    kSC, kSI, kSL, kSM, kSP, kSR, kSS, kTL, kTR, kUC, kUL, kWG, kWU, kXT, kYT,
};
// Ties the list to kHandlerCount in the header: an enumerator put in before kYT does not compile
// until that constant is raised as well.
static_assert(kYT + 1 == kHandlerCount);

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsTerminator(int c) { return c == ';' || c == '\n' || c == '\r'; }
// Line ends belong to both sets, so SkipSeparators passes over them too; ";" is the one terminator
// it stops at.
bool IsSeparator(int c) { return c == '\n' || c == '\r' || c == ' ' || c == '!' || c == ','; }

// The second letters of each first letter, with their handlers.
struct Letters {
    // Indexed by first letter from 'A', so the names in the table have to be upper case. Letters
    // that start no mnemonic, such as G, keep an empty list, which NextMnemonic tests.
    std::vector<std::pair<char, int>> list[26];
    Letters() {
        for (const Mnemonic& m : MnemonicTable()) list[m.name[0] - 'A'].push_back({m.name[1], m.handler});
    }
};
const Letters& LetterTable() {
    // Built on first use, which also makes sure that MnemonicTable's own static exists by then.
    static const Letters t;
    return t;
}

}  // namespace

const std::vector<Mnemonic>& MnemonicTable() {
    static const std::vector<Mnemonic> t = {
        {"AA", kAA}, {"AR", kAR}, {"BP", kUnknown}, {"BZ", kBZ}, {"CA", kCA}, {"CI", kCI}, {"CP", kCP},
        {"CS", kCS}, {"DC", kUnknown}, {"DF", kDF}, {"DI", kDI}, {"DP", kUnknown}, {"DR", kDR}, {"DT", kDT},
        {"EA", kEA}, {"EP", kEP}, {"ER", kER}, {"EW", kEW}, {"FP", kFP}, {"FT", kFT}, {"IM", kUnknown},
        {"IN", kIN}, {"IP", kIP}, {"IR", kIR}, {"IW", kIW}, {"LB", kLB}, {"LO", kLO}, {"LT", kLT}, {"MC", kMC},
        {"NR", kNR}, {"OA", kOutput}, {"OC", kOutput}, {"OD", kOutput}, {"OE", kOutput}, {"OF", kOutput},
        {"OH", kOutput}, {"OI", kOutput}, {"OO", kOutput}, {"OP", kOutput}, {"OS", kOutput}, {"OW", kOutput},
        {"PA", kPA}, {"PC", kPC}, {"PD", kPD}, {"PE", kPE}, {"PG", kPG}, {"PM", kPM}, {"PR", kPR}, {"PS", kPS},
        {"PU", kPU}, {"PW", kPW}, {"RA", kRA}, {"RO", kRO}, {"RR", kRR}, {"SA", kSA}, {"SC", kSC}, {"SI", kSI},
        {"SL", kSL}, {"SM", kSM}, {"SP", kSP}, {"SR", kSR}, {"SS", kSS}, {"TL", kTL}, {"TR", kTR}, {"UC", kUC},
        {"UL", kUL}, {"VS", kUnknown}, {"WG", kWG}, {"WU", kWU}, {"XT", kXT}, {"YT", kYT},
    };
    return t;
}

// Hands out the lookahead la_ and refills it from ReadByte, so la_ is the next character not yet
// consumed. A value of -1 means the end of the data.
int Converter::GetChar() {
    if (la_ == -1) {
        la_ = ReadByte();
        if (la_ == -1) return -1;
    }
    int c = la_;
    la_ = ReadByte();
    return c;
}

void Converter::SkipSeparators() {
    while (IsSeparator(la_)) GetChar();
}

void Converter::SkipTerminators() {
    while (IsTerminator(la_)) {
        GetChar();
        SkipSeparators();
    }
}

// Looks at the next character without taking it. The handlers ask this before a parameter to tell
// an omitted one from one to be read.
bool Converter::ParameterFollows() { return IsDigit(la_) || la_ == '+' || la_ == '-' || la_ == '.'; }

// Takes two letters in either case, with separators allowed between them ("p u" is PU), and
// returns the handler number.
int Converter::NextMnemonic() {
    int c1 = GetChar();
    mnemonic_[0] = static_cast<char>(c1);
    // The second character stays 0 until one has really been consumed; Dispatch goes by that when
    // it decides whether to give a character back.
    mnemonic_[1] = mnemonic_[2] = 0;
    if (!IsLetter(c1)) return kUnknown;
    const auto& list = LetterTable().list[std::toupper(c1) - 'A'];
    if (list.empty()) return kUnknown;
    SkipSeparators();
    int c2 = GetChar();
    if (c2 < 0) return kUnknown;
    mnemonic_[1] = static_cast<char>(c2);
    if (!IsLetter(c2)) return kUnknown;
    char u = static_cast<char>(std::toupper(c2));
    for (const auto& [second, handler] : list) {
        if (second == u) {
            // Handlers start with la_ on the first character after the separators, so they can
            // test for a parameter directly.
            SkipSeparators();
            return handler;
        }
    }
    return kUnknown;
}

// Reads a number as value x 1000: "12.5" collects 125 with one decimal and is padded to 12500,
// "-.25" gives -250. On failure v is not written, but the characters read so far are gone.
bool Converter::ReadNumber(int64_t& v) {
    bool negative = false;
    if (la_ == '+' || la_ == '-') {
        negative = la_ == '-';
        GetChar();
    }
    if (!IsDigit(la_) && la_ != '.') return false;  // "Number expected."
    int64_t value = 0;
    int digits = 0;
    // Line ends and "!" between the integer digits are dropped, so a number broken across lines
    // joins up: "12", line end, "34" is 1234.
    while (true) {
        while (la_ == '\n' || la_ == '\r' || la_ == '!') GetChar();
        if (!IsDigit(la_)) break;
        // Six integer digits keep the result below 1000000000. Leading zeros count as digits too.
        if (digits == 6) return false;  // "Number out of range."
        value = value * 10 + (la_ - '0');
        ++digits;
        GetChar();
        // A lone 0 broken by a line end starts the decimals.
        if (value == 0 && la_ == '\r' && digits == 1) la_ = '.';
    }
    int decimals = 0;
    if (la_ == '.') {
        GetChar();
        while (la_ == '.') GetChar();
        while (IsDigit(la_)) {
            // Decimals after the third are consumed but cut, not rounded: 1.2349 becomes 1234.
            if (decimals < 3) {
                value = value * 10 + (la_ - '0');
                ++decimals;
            }  // further decimals: "Extra decimal places skipped."
            GetChar();
        }
    }
    // Leaves la_ on the next parameter, so a following ParameterFollows sees it without regard to
    // commas or blanks.
    SkipSeparators();
    for (int i = decimals; i < 3; ++i) value *= 10;
    v = negative ? -value : value;
    return true;
}

bool Converter::ReadInteger(int64_t& v) {
    int64_t n;
    if (!ReadNumber(n)) return false;
    int64_t cut = n / 1000 * 1000;
    if (cut < 0 && cut != n) cut -= 1000;
    v = cut;
    return true;
}

// When the second number is missing x has already been written, so callers use the pair just when
// this returns true.
bool Converter::ReadPair(int64_t& x, int64_t& y) {
    if (!ReadNumber(x)) return false;
    if (!ParameterFollows()) return false;  // "Uneven number of coordinates."
    return ReadNumber(y);
}

void Converter::EndInstruction() {
    // "Extra parameters ignored"
    while (!IsTerminator(la_) && !IsLetter(la_) && la_ != -1) GetChar();
    // A letter ends an instruction as well as a terminator does: in "PU10,10PD" nothing is
    // consumed here and P stays in la_ for NextMnemonic.
    while (IsTerminator(la_)) {
        GetChar();
        SkipSeparators();
    }
}

void Converter::RunInstructions() {
    SkipSeparators();
    while (la_ != -1 && !failed_) Dispatch(NextMnemonic());
}

void Converter::Dispatch(int handler) {
    switch (handler) {
    case kUnknown:
        // "Useless command skipped.": a stray letter before a real mnemonic
        // loses only itself; the second character is read again.
        if (mnemonic_[1] != 0) {
            // For "XPU" the pair XP is unknown, with U in la_. U goes to the pushback slot and P
            // back into la_, so the next mnemonic read is PU.
            pushback_ = la_;
            hasPushback_ = true;
            la_ = static_cast<unsigned char>(mnemonic_[1]);
        }
        EndInstruction();
        return;
    // A ";" left behind here is read by NextMnemonic as an unknown character and skipped by
    // EndInstruction.
    case kOutput: return;  // nothing is answered; what follows is the next instruction
    case kCA: case kCS: case kSA: case kSL: case kSS: case kUC:  // "Command not implemented."
    case kXT: case kYT: EndInstruction(); return;
    // NR ends the page just as PG does. EndPage ignores a page without drawing, so several in a
    // row leave no empty files.
    case kNR:
    case kPG:
        EndPage();
        EndInstruction();
        return;
    case kAA: DoAA(); return;
    case kAR: DoAR(); return;
    case kBZ: DoBZ(); return;
    case kCI: DoCI(); return;
    case kCP: DoCP(); return;
    case kDF: DoDF(); return;
    case kDI: DoDI(); return;
    case kDR: DoDR(); return;
    case kDT: DoDT(); return;
    case kEA: Rectangle(false, false); return;
    case kEP: DoEP(); return;
    case kER: Rectangle(true, false); return;
    case kEW: Wedge(false); return;
    case kFP: DoFP(); return;
    case kFT: DoFT(); return;
    case kIN: DoIN(); return;
    case kIP: DoIP(); return;
    case kIR: DoIR(); return;
    case kIW: DoIW(); return;
    case kLB: DoLB(); return;
    case kLO: DoLO(); return;
    case kLT: DoLT(); return;
    case kMC: DoMC(); return;
    case kPA: DoPA(); return;
    case kPC: DoPC(); return;
    case kPD: DoPD(); return;
    case kPE: DoPE(); return;
    case kPM: DoPM(); return;
    case kPR: DoPR(); return;
    case kPS: DoPS(); return;
    case kPU: DoPU(); return;
    case kPW: DoPW(); return;
    case kRA: Rectangle(false, true); return;
    case kRO: DoRO(); return;
    case kRR: Rectangle(true, true); return;
    case kSC: DoSC(); return;
    case kSI: DoSI(); return;
    case kSM: DoSM(); return;
    case kSP: DoSP(); return;
    case kSR: DoSR(); return;
    case kTL: DoTL(); return;
    case kTR: DoTR(); return;
    case kUL: DoUL(); return;
    case kWG: Wedge(true); return;
    case kWU: DoWU(); return;
    default: EndInstruction(); return;
    }
}

void Converter::DoSM() {
    symbolChar_ = 0;
    // The character is taken as it stands, even a digit or a letter; without one the symbol is set
    // to 0.
    if (!IsTerminator(la_) && la_ != -1) symbolChar_ = GetChar();
    EndInstruction();
}

void Converter::DoTL() {
    int64_t v;
    if (ParameterFollows() && ReadNumber(v)) {
        // Percentages x 1000. TL 1 gives 1000 and 0, as a missing second value means no tick on
        // that side; TL alone gives 500, or 0.5, for both.
        tickPlus_ = v;
        tickMinus_ = ParameterFollows() && ReadNumber(v) ? v : 0;
    } else {
        tickPlus_ = tickMinus_ = 500;
    }
    EndInstruction();
}

}  // namespace morvalen::hpgl
