// The command language other programs send to the running program: one or
// more commands, each '#', a name and an argument list in parentheses, the
// arguments separated by ';', e.g. #Open("/a/b.tif")#Print("/a/b.tif";0).
//
// Quoted text is literal: '#', '(', ')' and ';' inside double quotes never
// cut, and inside quotes \" stands for a quote and \\ for a backslash. An
// argument that is wholly one quoted stretch loses its quotes. Unquoted
// arguments keep the older protected spelling, in which '|', '<' and '>'
// stand for '#', '(' and ')'.
#pragma once

#include <string>
#include <vector>

#include "afxstr.h"

// The longest command text the program takes, with its terminating zero.
constexpr size_t kDdeMaxCommand = 520;

// One command of a text: its name and its arguments (an empty list gives one
// empty argument).
struct CDdeCommand {
    std::string name;
    std::vector<std::string> args;
};

// Cuts a text into its pieces, each with its leading '#'. FALSE for an empty
// text, one that does not start with '#', one of 3 characters or fewer, or
// one with a piece shorter than 4 characters: then nothing may run.
bool SplitDdeText(const std::string& text, std::vector<std::string>& pieces);

// Reads one piece: FALSE when it has no '(' or its first ')' (outside
// quotes) is not its last character.
bool ParseDdePiece(const std::string& piece, CDdeCommand& command);

// The older protection undone: every '|' becomes '#', '<' '(' and '>' ')'.
void UnprotectDdeText(CString& text);

// A number argument: read in the C locale; absent, empty, unreadable or
// non-finite counts 0.
double DdeNumber(const std::vector<std::string>& args, size_t index);
int DdeInteger(const std::vector<std::string>& args, size_t index);
// A text argument, "" when absent.
std::string DdeText(const std::vector<std::string>& args, size_t index);

// "#Open("path")" with the path's quotes and backslashes escaped, so that
// the command reads back the same path.
std::string DdeOpenCommand(const std::string& path);

// The open verb of the desktop entry ("-dde" before the files): each file,
// made absolute, is offered as an Open command to the running program of the
// service. The files that program did not accept (no program, "rejected", no
// answer, or a command of 520 characters or more) are left for this process
// to open itself. Once it answers "busy" (a dialog is up there) it runs and
// takes nothing now: that file and the ones after it are busy, not offered,
// and no second program should open them. timeoutMs bounds each offer.
struct CDdeOffer {
    std::vector<std::string> left, busy;
};
CDdeOffer OfferFilesToRunningProgram(const std::string& service, const std::vector<std::string>& files,
                                     unsigned timeoutMs);
