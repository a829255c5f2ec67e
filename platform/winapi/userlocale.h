// The user's number format: decimal and thousands separators, the list
// separator, and numbers formatted with them.
//
// Source. The separators come from the user's LC_NUMERIC (LC_ALL, then
// LC_NUMERIC, then LANG, as POSIX orders them), read once through newlocale
// and nl_langinfo_l; a locale that cannot be loaded counts as "C". The
// process locale is never switched: the C library's printf and strtod keep
// '.' for every file the program writes or reads, whatever the user's locale.
// LOCALE_SLIST, which POSIX lacks, is ';' when the decimal separator is ','
// and ',' otherwise.
//
// Locales. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT (and 0) name the
// user's format; LOCALE_INVARIANT is '.', ',' and ','. Any other LCID fails
// with ERROR_INVALID_PARAMETER.
//
// Tests. ScopedLocaleOverride puts given separators in place of the user's
// for its lifetime (the invariant locale stays as it is).
#pragma once

#include "wintypes.h"
#include "platform/winapi/hostslot.h"

#include <string>

using LCID = DWORD;
using LCTYPE = DWORD;

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_INVARIANT 0x007f
#define LOCALE_NOUSEROVERRIDE 0x80000000
#define LOCALE_SLIST 0x0000000C
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

// A number format for GetNumberFormat.
// NumDigits: decimals (at most 9). LeadingZero: 1 writes "0.5", 0 ".5".
// Grouping: the group sizes from the decimal separator leftwards as decimal
// digits, 0..9 or e.g. 32 (three, then twos); a last size other than 0
// repeats, so 3 groups by three throughout and 30 forms one group only.
// NegativeOrder 0..4: "(1.1)", "-1.1", "- 1.1", "1.1-", "1.1 -".
struct NUMBERFMT {
    UINT NumDigits;
    UINT LeadingZero;
    UINT Grouping;
    LPSTR lpDecimalSep;
    LPSTR lpThousandSep;
    UINT NegativeOrder;
};

// The text of one locale item, with its terminating zero, into lpLCData.
// Returns the characters written including the zero; cchData 0 returns the
// size needed; a buffer too small gives 0 and ERROR_INSUFFICIENT_BUFFER; an
// item other than the three above gives 0 and ERROR_INVALID_FLAGS.
int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);

// Formats lpValue, a decimal number in the C form ("-1234.5678": an optional
// '-', digits, an optional '.' and digits; at least one digit), rounded half
// away from zero to the decimals. Without lpFormat: the locale's separators,
// 2 decimals, a leading zero, groups of 3 and negative order 1. A zero after
// rounding has no sign. Returns and fails as GetLocaleInfo; an ill-formed
// value or format gives ERROR_INVALID_PARAMETER, flags with lpFormat
// ERROR_INVALID_FLAGS.
int GetNumberFormat(LCID Locale, DWORD dwFlags, LPCSTR lpValue, const NUMBERFMT* lpFormat, LPSTR lpNumberStr,
                    int cchNumber);

// The separators of a number format.
struct MorvalenNumberSeparators {
    std::string decimal;    // never empty
    std::string thousand;   // may be empty (the "C" locale has none)
    std::string list;       // empty: by the decimal separator (see LOCALE_SLIST above); a test may set one
};

// The separators of the named locale ("" for the one the environment names);
// FALSE, leaving *pOut alone, when the locale cannot be loaded.
BOOL MorvalenNumberSeparatorsOf(const char* localeName, MorvalenNumberSeparators* pOut);
// The user's separators (or the test override).
MorvalenNumberSeparators MorvalenUserNumberSeparators();

// Puts separators in place of the user's (null: the user's again); returns
// the previous override. The object must outlive its registration.
const MorvalenNumberSeparators* MorvalenSetLocaleOverride(const MorvalenNumberSeparators* pSeparators);
using ScopedLocaleOverride = CScopedSetter<const MorvalenNumberSeparators*, &MorvalenSetLocaleOverride>;

// Typed text in the user's format made readable by strtod: every thousands
// separator removed, then the first decimal separator replaced by '.'.
std::string MorvalenUserNumberToC(const char* text);
