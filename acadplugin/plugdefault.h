// The plug-in's settings: 22 values of the profile section "ProgramDefault",
// read when the plug-in initialises and written back when it unloads, both
// inside a CTempMFC scope (so under "Software\Qentara\MVACAD6"). Only
// "m_ShowToolbar" is used (the toolbar shown or hidden at its creation,
// changed by the settings dialog) and "FlatToolbar" carried into that dialog;
// the others are kept as they were read. Missing values take their defaults.
#pragma once

#include <string>
#include <vector>

#include "afxstr.h"

class CDefault {
public:
    static constexpr const char* kSection = "ProgramDefault";
    struct Value {
        const char* key;
        bool text;
        int number;     // the integer, or the default of one
        CString string; // the text, or the default of one
    };

    // Reads every value in table order; "OCRDefNet" defaults to moduleFolder
    // (ending with '/') followed by "DefNet.ndb".
    explicit CDefault(const CString& moduleFolder);
    // Writes every value back in table order (texts as strings, numbers as
    // integers); nothing without an application object.
    ~CDefault();
    CDefault(const CDefault&) = delete;
    CDefault& operator=(const CDefault&) = delete;

    const std::vector<Value>& Values() const { return m_values; }
    int ShowToolbar() const;
    void SetShowToolbar(int show);
    int FlatToolbar() const;

private:
    Value* Find(const char* key);
    const Value* Find(const char* key) const;
    std::vector<Value> m_values;
};
