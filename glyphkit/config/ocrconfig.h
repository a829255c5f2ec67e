// COCRConfig: lists and chooses glyphkit's scanner and net algorithms. The
// choice is kept in the host's profile, section "Glyph kit" ("Scanner
// algorithm" for CScan, "Net algorithm" for CNet, both used when the caller
// passes -1). Values read from the profile are not range-checked here; CScan
// and CNet report an unknown algorithm themselves.
#pragma once

#include "afx.h"
#include "glyphkit/glyphkit_api.h"

class GLYPHKIT_API COCRConfig : public CObject {
public:
    COCRConfig();
    ~COCRConfig() override;

    // Writes n (0..5) as "Net algorithm"; the profile write's result, 0 for
    // any other n (nothing written).
    int SetNetAlgorithm(int n);
    int GetNetAlgorithm();
    int GetNetAlgorithmCount();  // 6
    CString GetNetAlgorithmName(int n);

    // Writes n (0..2) as "Scanner algorithm"; as SetNetAlgorithm.
    int SetScanAlgorithm(int n);
    int GetScanAlgorithm();
    int GetScanAlgorithmCount();  // 3
    CString GetScanAlgorithmName(int n);
};

#define GLYPH_MSG_NO_NAME "Couldn't load name from string table!"
