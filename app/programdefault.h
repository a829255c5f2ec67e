// The program settings: the values of the profile section "ProgramDefault"
// (under "Software\Qentara\Morvalen 7" of the settings store), one member
// each. Constructing a CDefault loads them, destroying it saves them, and the
// value "Changed" lets several running instances agree that only one of them
// saves at exit. The application owns the one CDefault of the program.
//
// Stored forms: the int members are DWORD values, the CString members string
// values; "PWscale1" and "PWscale2" are stored as thousandths (2500 is 2.5);
// "WaterMarks" is a binary value (an XML text with its terminating zero).
// Path defaults are the program's folder plus a relative name and end in '/'.
#pragma once

#include "afxstr.h"
#include "wintypes.h"

#include <memory>
#include <vector>

class CSettingsBatch;
class CSettingsStore;

class CDefault {
public:
    // Load, then "Changed" = 0 (this run has not saved yet).
    CDefault();
    // Unless "Changed" is 1 already (another instance saved at its exit), saves
    // every value and sets "Changed" = 1. The test of "Changed" and the save
    // are one step under the store's lock, so two instances ending at once
    // cannot both save.
    virtual ~CDefault();
    CDefault(const CDefault&) = delete;
    CDefault& operator=(const CDefault&) = delete;

    // Reads every value; a missing value (or one of another type) takes its
    // default. "AntiAliasing" is not read but set to 4, the region box to 0.
    void Load();
    // Writes every saved value as one change of the store (one rewrite of the
    // file); "AutoCrop", "InitialTool", "DisableFunctions" and "DevPanels" are
    // never written, "Unit" other than "mm" is first replaced by "inch"
    // (string 17816). TRUE when written. Used by the dialogs that edit
    // settings besides the destructor.
    BOOL Save();

    // The value of a key as the program holds it now (a "PWscale" value as
    // its scale); FALSE (value untouched) for a key of another type or none.
    BOOL GetValue(const char* key, int& value) const;
    BOOL GetValue(const char* key, double& value) const;
    BOOL GetValue(const char* key, CString& value) const;
    // Sets a value by its key (written with the other settings); FALSE when
    // the key has no value of that type.
    BOOL SetValue(const char* key, int value);
    BOOL SetValue(const char* key, double value);   // a scale
    BOOL SetValue(const char* key, const CString& value);

    // The key of the section: the application's registry path + "ProgramDefault".
    static CString GetSectionKey();
    // The default "Linetypes" text (three line types from strings 15 to 17).
    static CString GetDefaultLinetypes();
    // The default "WaterMarks" bytes: 113 characters of XML and a zero.
    static std::vector<BYTE> GetDefaultWaterMarks();
    // A stored "PWscale" value (thousandths, unsigned) as a scale, and back:
    // the scale times 1000, truncated, between 0 and 4294967295. Stored values
    // come back unchanged (1001 reads 1.001 and is written as 1001).
    static double ScaleFromStored(DWORD nStored);
    static DWORD ScaleToStored(double dScale);

    // The values in load order; their defaults are in the table of
    // programdefault.cpp, which Load applies.
    int m_nAutoMark;
    int m_nObjectInfo;
    CString m_strLinetypes;
    CString m_strPaperPath;
    CString m_strSymbolPath;
    CString m_strFileBrowserPath;
    CString m_strFileBrowserFilter;
    int m_nFileBrowserSel;
    int m_nFileBrowserSingle;
    int m_nFileBrowserTime;
    int m_nAssocInited;
    CString m_strProgVersion;
    CString m_strSetting;
    int m_nSnapAperture;
    int m_nVectorSnap;
    int m_nRasterSnap;
    int m_nPolyline;
    int m_nEraseToolPixel;
    int m_nLineToolPixel;
    int m_nPenToolPixel;
    CString m_strSHXLib;
    CString m_strUnit;
    int m_nDefUnit;
    CString m_strFont;
    int m_nFontSize;
    int m_nFontItalic;
    int m_nFontWeight;
    int m_nDWGUnits;
    int m_nScanner;
    int m_nScannerType;
    CString m_strScannerProgram;   // "ScannerProgram": path of an external scanner program
    CString m_strOCRDefNet;
    int m_nOCRScanMin;
    int m_nOCRScanMax;
    int m_nOCRScanSingel;
    int m_nOCRScanAlg;
    int m_nOCRNetAlg;
    int m_nOCRTollerans;
    int m_nShowPreview;
    int m_nHpglbw;
    int m_nShowLVQ;
    int m_nAskForXref;
    int m_nAskForSHX;
    int m_nDarkDWG;
    int m_nBwDWG;
    int m_nShowOnlyPlotLayers;
    int m_nThickLinesDWG;
    int m_nUseSHXLib;
    int m_nUseLVQLib;
    CString m_strLvqLib;
    int m_nCurLinewidth;
    int m_nPWbPaperHead;
    int m_nPWbFileName;
    int m_nPWbTime;
    int m_nPWbScale;
    int m_nPWbText;
    CString m_strPWstrText;
    int m_nPWiWhat;
    int m_nPWbFit;
    double m_dPWscale1;
    double m_dPWscale2;
    int m_nPWmUsePenwidth;   // "PWm_bUsePenwidth"
    int m_nPWmPenBW;         // "PWm_PenBW"
    int m_nPWmXPos;          // "PWm_XPos"
    int m_nPWmYPos;          // "PWm_YPos"
    int m_nPWmPages;         // "PWm_Pages"
    int m_nPWnoMargins;
    int m_nPrintFast;        // "Print_Fast"
    int m_nWatermarkBehavior;
    int m_nPrintWaterMark;
    std::vector<BYTE> m_aWaterMarks;   // "WaterMarks"
    CString m_strPWRname;
    CString m_strPWRdesc;
    int m_nPWRsize;
    int m_nPWRformat;
    int m_nPWRdpi;
    int m_nPWRcolor;
    int m_nPWRopen;
    int m_nPWRmulti;
    CString m_strDWGLayerDescFile;
    int m_nPdfAuto;
    int m_nPdfXSize;
    int m_nPdfYSize;
    int m_nPdfDpi;
    int m_nPdfColor;
    int m_nPdfAll;
    int m_nPdfMargin;
    int m_nPdfOrigin;
    int m_nFilled;
    // Read, never written: edited by hand in the store.
    int m_nAutoCrop;
    int m_nInitialTool;
    int m_nDisableFunctions;
    int m_nDevPanels;
    // Not read (4 at every load), written.
    int m_nAntiAliasing;
    // The region box of the document, as fractions of the raster size; not stored.
    double m_dRegionLeft, m_dRegionTop, m_dRegionRight, m_dRegionBottom;

private:
    void AddSavedValues(CSettingsBatch& batch);

    std::shared_ptr<CSettingsStore> m_pStore;
    CString m_strKey;
};

// The full path of a file in the program's folder: the folder of the running
// program with its trailing '/', then the relative name ('\' becomes '/').
CString GetProgramFilePath(LPCTSTR pszRelative);
