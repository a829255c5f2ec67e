// The drawing-manager container: markup of a drawing kept by the drawing
// manager, as a file of its own beside the drawing (the drawing's path with
// ".LVQ" appended), appended to the end of the drawing file, or named
// directly; vectorisation results of an older generation (".RTV") read
// through the same class. CLvq finds and reads a container; ImportLvq turns
// it into layers and entities of a vector database.
#pragma once

#include <memory>

#include "afx.h"
#include "afxcoll.h"
#include "document/privatefolder.h"

class CQZVdb;

// The end of an appended container: these 40 characters (no terminator),
// then the int32 length of the container record without the length itself.
extern const char kLvqEndMarker[41];

class CLvq : public CObject {
    DECLARE_SERIAL(CLvq)
public:
    // An empty container.
    CLvq();
    // Finds the container of the drawing at path: the file itself when it
    // starts with a container tag; else one appended to the drawing, copied
    // into a private temporary file; else path + ".LVQ", path + ".RTV", and
    // last the path with its extension replaced by ".RTV". Reads nothing.
    explicit CLvq(const char* path);
    // Deletes the layers, the objects and a private copy of an appended
    // container.
    ~CLvq() override;
    CLvq(const CLvq&) = delete;
    CLvq& operator=(const CLvq&) = delete;

    // Reads the container at the container path. A container without layers
    // gets layer "0" (colour 255, shown) as the current layer. The loaded flag.
    int LoadFile();
    // Reads the record. An unknown tag, a count or length beyond the bytes
    // left, an object of the wrong class or one stored twice throws the
    // archive exception; nothing read is kept then. An "RTV1" result reads
    // as not loaded.
    void Serialize(CArchive& ar) override;
    // Appends a markup object (taken over); loaded and modified become 1.
    void AddObject(CObject* pObject);
    // The n-th (from 0) layer number 0..65534 without a layer; 65535 when
    // there is none.
    WORD GetFreeLayerKey(int n) const;
    // Deletes every layer and object.
    void RemoveAll();

    int m_bExtracted = 0;        // the container path is a private copy
    int m_nFlags = 0;            // stored, kept as read
    CString m_strDrawingName;    // the drawing's file name, as stored
    BYTE m_bIsContainer = 0;     // the path given is itself a container
    int m_bLoaded = 0;
    int m_bModified = 0;
    int m_nValue1 = 0;
    double m_dScaleDivisor = 1.0;
    double m_dScaleMultiplier = 1.0;
    WORD m_nUnitCode = 0;        // 0..9, see LvqUnitFactor
    CString m_strDrawingPath;
    CString m_strContainerPath;
    WORD m_nCurLayer = 0;
    CString m_strText1;
    CMapWordToOb m_layers;       // CAnnLayer by layer number, owned
    CObList m_objects;           // markup objects in drawing order, owned
    double m_dUnitScale = 1.0;   // divides the DWG layout scale on import
    double m_dValue2 = 0, m_dValue3 = 0;
    CString m_strText2, m_strText3;
    int m_nValue4 = 0;
    CString m_strText4, m_strText5;
    // The header of an "RTV1" overlay (ReadRtvFile): resolution, the two scale
    // factors, the document kind (3 DWG, 6 PDF, 7 DGN, 0 other), the name, and
    // the overlay transform (factor 0 without a drawing).
    int m_nRtvDpi = 0;
    double m_dRtvScale1 = 1.0, m_dRtvScale2 = 1.0;
    WORD m_nRtvKind = 0;
    CString m_strRtvName;
    double m_dRtvFactor = 0, m_dRtvX = 0, m_dRtvY = 0;

private:
    // Copies an appended container of the open drawing file into a private
    // file; TRUE when the container path is that copy.
    BOOL ExtractAppended(CFile& file);
    std::unique_ptr<CPrivateFolder> m_pFolder;  // holds an extracted copy
};

// The value times the factor of a drawing-manager unit code: 0 1, 1 10,
// 2 100, 3 1000, 4 1000000, 5 10000000, 6 25.4, 7 304.8, 8 914.4,
// 9 1609344; negative codes as 0; codes above 9 leave the value unchanged.
double LvqUnitFactor(double value, int code);

// Adds the container's layers and objects to the database (no undo
// records). The database's layer 0 is replaced by the container's layers.
void ImportLvq(CQZVdb& vdb, CLvq* pLvq);

// The drawing-manager container of a file being opened as a document (the
// file itself, appended to it or beside it). TRUE when one loaded; then
// raster is the base name of the drawing it belongs to ("" for none) when
// that file exists in the file's folder, else vdb is a new database made
// from the container, for a vector document.
BOOL OpenLvqContainer(const CString& path, CString& raster, CQZVdb*& vdb);

// Reads a container file, or else a drawing file (CQZVdb::Load), into the
// database; FALSE when there is no file or neither reads.
BOOL LoadLvqFile(CQZVdb& vdb, const CString& path);
