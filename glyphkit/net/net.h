// CNet: glyphkit's classifier. Create an empty net of one of six types, add
// training examples, train it and save it as a net file (".ndb"); or load a net
// file and classify character images with it.
//
// Character images are passed as CGlyphBitmap (plain 1- or 8-bit pixels with an
// optional palette) or, for training, as raw 400-byte samples.
#pragma once

#include <memory>

#include "afx.h"
#include "glyphkit/features/glyphbitmap.h"
#include "glyphkit/glyphkit_api.h"
#include "glyphkit/net/rbfcores.h"

class CAbsNet;

class GLYPHKIT_API CNet : public CObject {
public:
    // A new empty net of the type (0 to 5), or of the profile's "Net algorithm"
    // when type is -1. An unknown type leaves the net invalid.
    CNet(int maxExamples, int maxClasses, int type);
    // Loads a net file. Any failure leaves the net invalid and shows why.
    explicit CNet(const CString& netFile);
    ~CNet() override;

    int IsValid() const;
    // The type of the net, 0 to 5; -1 for an invalid net.
    int GetType() const;

    // TRUE when the example was added (see CAbsNet::AddExample).
    BOOL AddExample(const char* sample, double shape, const CArray<int, int>& classes, int skipDuplicates);
    BOOL AddExample(const CGlyphBitmap& bitmap, double shape, const CArray<int, int>& classes, int skipDuplicates);
    // 1 finished, 2 stopped by the callback, 0 failed (invalid net, no examples,
    // or examples that give no solvable system). Without a callback the training
    // runs to its end.
    int Train(GLYPH_PROGRESS progress, void* user);
    // The class code of the image; 0 for an invalid net.
    int Classify(const CGlyphBitmap& bitmap, double shape);
    int Classify(const CGlyphBitmap& bitmap, double shape, double& confidence);
    // Returns 0 and leaves the array unchanged.
    int Classify(const CGlyphBitmap& bitmap, double shape, CArray<double, double>& scores);

    // Writes the net file; TRUE on success. The file is replaced only when the
    // whole net was written.
    BOOL Save(const CString& netFile);

    // Net files are written only by Save and read only by the file constructor.
    void Serialize(CArchive& ar) override;

    // Net file contents as bytes (what Save writes, and what the file
    // constructor reads); used by Save and the file constructor.
    BOOL StoreToBytes(std::string& bytes) const;
    static std::unique_ptr<CNet> LoadFromBytes(const void* data, size_t size);

private:
    CNet();
    bool CreateNet(int type, int maxExamples, int maxClasses);
    bool LoadNet(const void* data, size_t size);

    std::unique_ptr<CAbsNet> m_pNet;
    int m_nType = -1;
    int m_bValid = 0;
};

// Message texts of the net.
#define GLYPH_MSG_UNKNOWN_NET "Error: Trying to use an algorithm that doesn't exist for neural net!"
#define GLYPH_MSG_LOAD_FAILED "Couldn't load file!"
#define GLYPH_MSG_CREATE_FAILED "Couldn't create file!"
