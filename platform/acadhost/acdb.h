// The host's drawing database: objects by id with their open states, the
// entities of model and paper space, dictionaries, and the database's file
// work (read a drawing, save it, write a block of it, insert another).
// Raster images and their definitions are in acraster.h.
//
// Ownership: an object added to a database (appendAcDbEntity, a dictionary's
// setAt) belongs to it; the caller closes it and never deletes it. An object
// made with new and not added belongs to its maker (delete). Erased objects
// stay in the database (openable with openErased) until it is deleted.
//
// Open states: an object is not open, open for read (any number of times) or
// open for write (once). A write open of an object of the current document
// outside a command needs the document locked for write (acDocManager's
// lockDocument), else eLockViolation.
//
// Files: drawings are read and written as DXF through platform/cadkit. A
// target named ".dwg" is refused with "DWG drawings cannot be written by this
// build. Save as DXF." and nothing is written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/acadhost/acgeom.h"

class AcDbDatabase;
class AcDbObject;
class AcApDocument;
class AcDbDictionary;
class AcDbRasterImageDef;
struct OdDbEntity;
class OdDbDatabase;

namespace Acad {
enum ErrorStatus {
    eOk = 0,
    eNotImplementedYet = 1,
    eInvalidInput = 3,
    eNullObjectId = 5,
    eNotOpenForWrite = 6,
    eWasErased = 8,
    eKeyNotFound = 9,
    eDuplicateKey = 10,
    eNotInDatabase = 11,
    eAlreadyInDb = 12,
    eWasOpenedForRead = 13,
    eWasOpenedForWrite = 14,
    eWrongObjectType = 15,
    eInvalidDwgVersion = 20,
    eFileNotFound = 30,
    eFileAccessErr = 31,
    eFileInternalErr = 32,
    eNotApplicable = 40,
    eLockViolation = 45,
    eImageNotLoaded = 50,
};
}  // namespace Acad

namespace AcDb {
enum OpenMode { kNotOpen = -1, kForRead = 0, kForWrite = 1, kForNotify = 2 };
}  // namespace AcDb

// An entity's or a selection set's name in the ADS functions.
using ads_name = int64_t[2];

class AcDbObjectId {
public:
    AcDbObjectId() = default;
    bool isNull() const { return m_db == nullptr; }
    bool isValid() const;  // names an object of a live database
    AcDbDatabase* database() const { return m_db; }
    uint32_t index() const { return m_index; }
    bool operator==(const AcDbObjectId&) const = default;
    static const AcDbObjectId kNull;

private:
    friend class AcDbDatabase;
    AcDbObjectId(AcDbDatabase* db, uint32_t index) : m_db(db), m_index(index) {}
    AcDbDatabase* m_db = nullptr;
    uint32_t m_index = 0;
};
inline const AcDbObjectId AcDbObjectId::kNull{};
using AcDbObjectIdArray = std::vector<AcDbObjectId>;

// Persistent and transient reactors of an object; the object keeps only the
// pointers (the reactor's owner removes it before deleting it).
class AcDbObjectReactor {
public:
    virtual ~AcDbObjectReactor() = default;
    virtual void erased(const AcDbObject* obj, bool erasing) {}
    virtual void modified(const AcDbObject* obj) {}
};

class AcDbObject {
public:
    AcDbObject() = default;
    AcDbObject(const AcDbObject&) = delete;
    AcDbObject& operator=(const AcDbObject&) = delete;
    virtual ~AcDbObject();

    AcDbObjectId objectId() const { return m_id; }
    AcDbDatabase* database() const { return m_id.database(); }
    // The DXF name of the object's kind ("IMAGE", "IMAGEDEF", ...).
    virtual const char* dxfName() const = 0;

    bool isErased() const { return m_erased; }
    bool isReadEnabled() const { return m_readers > 0 || m_writer; }
    bool isWriteEnabled() const { return m_writer || m_id.isNull(); }
    // Needs write; erasing twice is eWasErased.
    virtual Acad::ErrorStatus erase(bool erasing = true);
    // Ends one open (a write open entirely); eNotInDatabase for an object the
    // database does not hold.
    Acad::ErrorStatus close();
    Acad::ErrorStatus upgradeOpen();  // from the only read open to write

    void addReactor(AcDbObjectReactor* reactor);
    void removeReactor(AcDbObjectReactor* reactor);
    const std::vector<AcDbObjectReactor*>& reactors() const { return m_reactors; }

protected:
    // Called before the object is erased and before its database drops it.
    virtual void discarding() {}
    Acad::ErrorStatus assertWriteEnabled() const {
        return isWriteEnabled() ? Acad::eOk : Acad::eNotOpenForWrite;
    }

private:
    friend class AcDbDatabase;
    friend class AcDbDictionary;
    AcDbObjectId m_id;
    int m_readers = 0;
    bool m_writer = false;
    bool m_erased = false;
    std::vector<AcDbObjectReactor*> m_reactors;
};

// Any entity of a drawing; the kinds without a class of their own keep the
// CAD library's record.
class AcDbEntity : public AcDbObject {
public:
    explicit AcDbEntity(const OdDbEntity& record);
    ~AcDbEntity() override;
    const char* dxfName() const override;
    const OdDbEntity& record() const { return *m_record; }
    OdDbEntity& record() { return *m_record; }
    bool inPaperSpace() const { return m_paper; }
    // The corners of its extents; false when it has none.
    virtual bool getGeomExtents(AcGePoint3d& min, AcGePoint3d& max) const;
    virtual void transformBy(const AcGeMatrix3d& m);

protected:
    AcDbEntity();

private:
    friend class AcDbDatabase;
    std::unique_ptr<OdDbEntity> m_record;
    int m_block = -1;  // the block of the CAD library's drawing that holds it
    bool m_paper = false;
};

// A dictionary: names (caseless, unique) to objects it owns.
class AcDbDictionary : public AcDbObject {
public:
    const char* dxfName() const override { return "DICTIONARY"; }
    Acad::ErrorStatus getAt(const char* name, AcDbObjectId& id) const;
    bool has(const char* name) const;
    // Adds obj to the database (when it is not yet there) under name; an
    // existing entry of that name is eDuplicateKey.
    Acad::ErrorStatus setAt(const char* name, AcDbObject* obj, AcDbObjectId& id);
    Acad::ErrorStatus remove(const char* name);
    uint32_t numEntries() const { return uint32_t(m_entries.size()); }
    // The entries in the order they were added.
    const std::vector<std::pair<std::string, AcDbObjectId>>& entries() const { return m_entries; }
    // A name that is not yet used, made from base ("scan", "scan_1", ...).
    std::string unusedName(const std::string& base) const;

private:
    friend class AcDbDatabase;
    std::vector<std::pair<std::string, AcDbObjectId>> m_entries;
};

class AcDbDatabase {
public:
    // A new drawing ("Model", "Layout1") or, without a default drawing, an
    // empty one meant for readDwgFile.
    explicit AcDbDatabase(bool buildDefaultDrawing = true, bool noDocument = false);
    AcDbDatabase(const AcDbDatabase&) = delete;
    AcDbDatabase& operator=(const AcDbDatabase&) = delete;
    // Offers the modified images of its definitions to their reactors first.
    ~AcDbDatabase();

    // Reads a DXF drawing into this database (replacing what it held).
    // eFileNotFound, eInvalidDwgVersion for DWG content, eFileInternalErr
    // for a damaged file (lastError() tells).
    Acad::ErrorStatus readDwgFile(const char* fileName);
    // Writes the drawing as DXF of the newest version the writer has; version
    // 23 and 0 ask for that too, another known code for itself. The file name
    // of the database becomes fileName.
    Acad::ErrorStatus saveAs(const char* fileName, int version = 23, const void* security = nullptr);
    // A new database with copies of the entities (and the definitions their
    // images use), moved so that base becomes the origin.
    Acad::ErrorStatus wblock(AcDbDatabase*& output, const AcDbObjectIdArray& ids, const AcGePoint3d& base);
    // Copies of source's model-space entities transformed by xform into this
    // model space; their image definitions join this image dictionary under
    // unused names. The source stays as it was.
    Acad::ErrorStatus insert(const AcGeMatrix3d& xform, AcDbDatabase* source, bool preserveSourceDatabase = true);

    const std::string& fileName() const { return m_fileName; }
    const std::string& lastError() const { return m_lastError; }
    bool tilemode() const;
    void setTilemode(bool model);
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    AcApDocument* document() const { return m_document; }

    // Adds an entity to model space (paper space with paper) and opens it
    // for write for the caller, who closes it.
    Acad::ErrorStatus appendAcDbEntity(AcDbEntity* entity, AcDbObjectId& id, bool paper = false);
    // The live (not erased) entities of model or paper space, in drawing order.
    AcDbObjectIdArray entities(bool paper = false) const;
    // The named-object dictionary's "ACAD_IMAGE_DICT" entry; null when none.
    AcDbObjectId imageDictionary() const { return m_imageDict; }
    AcDbObjectId rasterVariables() const { return m_rasterVars; }

    // Opens by id (see the header's open states).
    Acad::ErrorStatus openObject(AcDbObject*& obj, const AcDbObjectId& id, AcDb::OpenMode mode, bool openErased);
    // The object without opening it (tests and the host's own walks).
    AcDbObject* peek(const AcDbObjectId& id) const;
    AcDbObjectId idAt(uint32_t index) const;  // null past the last object
    bool holds(const AcDbObjectId& id) const { return id.database() == this && id.index() < m_objects.size(); }

    // The drawing as the CAD library's database (what saveAs writes).
    std::shared_ptr<OdDbDatabase> toOd() const;

private:
    friend class AcApDocument;
    friend class AcDbDictionary;
    friend class AcDbRasterImageDef;
    friend class AcDbRasterVariables;
    friend class CAcadSession;
    AcDbObjectId add(std::unique_ptr<AcDbObject> obj);
    AcDbObjectId add(AcDbObject* obj);  // takes an object made by new
    void load(const OdDbDatabase& od);
    AcDbObjectId ensureImageDictionary();
    void clear();
    static AcDbObjectId copyDef(AcDbDatabase& target, AcDbDictionary& targetDict, const AcDbDictionary* sourceDict,
                                const AcDbRasterImageDef& def, std::map<uint32_t, AcDbObjectId>& done);

    std::shared_ptr<OdDbDatabase> m_od;  // tables, header and the blocks other than layouts
    std::vector<std::unique_ptr<AcDbObject>> m_objects;
    std::vector<uint32_t> m_order;       // entities in drawing order
    AcDbObjectId m_imageDict, m_rasterVars;
    std::string m_fileName, m_lastError;
    bool m_modified = false;
    AcApDocument* m_document = nullptr;
};

// Opening by id, cast to the class asked for (eWrongObjectType otherwise;
// the object is then not left open).
Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, const AcDbObjectId& id, AcDb::OpenMode mode,
                                     bool openErased = false);
template <class T>
Acad::ErrorStatus acdbOpenObject(T*& obj, const AcDbObjectId& id, AcDb::OpenMode mode, bool openErased = false) {
    obj = nullptr;
    AcDbObject* o = nullptr;
    Acad::ErrorStatus es = acdbOpenAcDbObject(o, id, mode, openErased);
    if (es != Acad::eOk) return es;
    obj = dynamic_cast<T*>(o);
    if (!obj) {
        o->close();
        return Acad::eWrongObjectType;
    }
    return Acad::eOk;
}

// Names of entities: the database and the object's index; eInvalidInput for
// a name of no live entity.
Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name name);
Acad::ErrorStatus acdbGetAdsName(ads_name name, const AcDbObjectId& id);
