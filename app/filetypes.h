// The dialog "Associations" (template 512): which file extensions the
// desktop opens with the program. Each registered extension has its values
// in the settings store under HKEY_CURRENT_USER "Software\Classes" (ProgID
// "Morvalen.7." + ext) and its desktop form: the extension's MIME type is
// listed in the program's desktop entry and made the type's default in
// mimeapps.list. What the program registered ("MyExtensions") and what it
// replaced ("PrevApplications", a ProgID, or "xdg:" + the desktop id of the
// type's former default) are kept in the program settings.
//
// Start-up runs it once: on the first start it shows the five proposed
// extensions; later it only checks whether another program has taken over
// extensions the program registered and offers to take them back.
#pragma once

#include "afxcoll.h"
#include "common/dialogs/dlgcolor.h"

class CDefault;

class CDFileTypes : public CProgramDialog {
    DECLARE_DYNAMIC(CDFileTypes)
public:
    enum { IDD = 512 };
    static constexpr int IDC_LIST = 1255, IDC_PROGRAM = 1295, IDC_EXTENSION = 1203, IDC_DESCRIPTION = 1141,
                         IDC_ADD = 1257, IDC_DELETE = 1258;
    static AFX_DLGTEMPLATE Template();

    // pSettings: the program settings ("AssocInited" is read and saved; not
    // owned, may be null in which case it counts as 0 and is not saved).
    explicit CDFileTypes(CDefault* pSettings, CWnd* pParent = nullptr);

    // Start-up's check mode (set when "AssocInited" is non-zero).
    BOOL m_bCheckOnly = FALSE;
    // The program's command of the store's verbs (default: the running
    // program's full file name).
    CString m_strProgram;

    // The sixteen values of one extension in the store, and its desktop form;
    // always TRUE.
    BOOL RegisterExtension(const CString& ext, const CString& desc);
    // The map stored as the binary value name of "ProgramDefault": FALSE
    // (map empty) when the value is missing or does not read.
    static BOOL LoadMap(CMapStringToString& map, LPCTSTR name);
    static BOOL SaveMap(const CMapStringToString& map, LPCTSTR name);
    // The archive form of a map (count, then key and value strings), and back;
    // FALSE for bytes that are not a whole map.
    static std::vector<BYTE> MapToBytes(const CMapStringToString& map);
    static BOOL MapFromBytes(const BYTE* data, size_t size, CMapStringToString& map);

    // The merged view of the classes: the store's default value of ".ext",
    // else "xdg:" + the desktop id of the default application of the
    // extension's type. Empty when neither.
    static CString MergedProgId(const CString& ext);
    // An extension the dialog does not know: the description of its ProgID
    // in the store, else its type's comment.
    static CString MergedDescription(const CString& ext);
    // TRUE when the store's ".ext" names the program's ProgID and the XDG
    // default of the extension's type is the program's desktop entry.
    static BOOL IsRegistered(const CString& ext);

    CMapStringToString m_known, m_list, m_registered;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnDelete();
    afx_msg void OnDescriptionChange();
    afx_msg void OnExtensionChange();
    afx_msg void OnListSelChange();
    DECLARE_MESSAGE_MAP()

private:
    CDefault* m_pSettings;
    CString ExtensionText();
    void EnableAddDelete(BOOL bAdd, BOOL bDelete);
    void RemoveRegistration(const CString& ext, const CString& prevProgId);
};

// The file-type table, the proposed extensions of the first start and the
// product strings.
constexpr const char* kAssocProgIdPrefix = "Morvalen.7.";
constexpr const char* kAssocDdeApplication = "MVV7";
constexpr const char* kAssocProduct = "Morvalen";
