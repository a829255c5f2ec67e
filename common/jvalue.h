// JSON values: a small tree of values built by code and written as JSON text.
// Arrays and objects own their elements and member values and delete them.
// Strings are kept in their escaped JSON form (JsonEscape) and given back
// unescaped through CJValueRef::AsString.
//
// Object members come out in the order of the object's hash table: buckets 0
// to 16 in turn, the most recently added key first inside a bucket. A key's
// bucket is the product of the bytes of its escaped text, taken as unsigned
// values in unsigned 32-bit arithmetic, modulo 17.
#pragma once

#include "afxstr.h"
#include "afxtempl.h"
#include "wintypes.h"

// A view of a value's payload: the text pointer of a string, NULL for null, the
// address of the payload for bool (one byte), number (double), array and object.
struct CJValueRef {
    const void* pValue = nullptr;
    BYTE nType = 0;

    // Number: truncated toward zero (saturated to the int range) in decimal;
    // bool: "true"/"false"; string: the unescaped text; others: empty.
    CString AsString() const;
    // String: atoi of its text; number: truncated toward zero (saturated); bool:
    // 0 or 1; others: 0.
    int AsInt() const;
};

class CJValue {
public:
    enum { JNULL = 0, JBOOL = 1, JNUMBER = 2, JSTRING = 3, JARRAY = 4, JOBJECT = 5 };

    CJValue() = default;
    CJValue(const CJValue&) = delete;
    CJValue& operator=(const CJValue&) = delete;
    virtual ~CJValue();

    virtual CJValueRef GetRef() const;
    virtual CString ToString() const;
    // A deep copy owned by the caller; the null value's clone is NULL.
    virtual CJValue* Clone() const;

    BYTE GetType() const { return m_nType; }

protected:
    explicit CJValue(BYTE nType) : m_nType(nType) {}
    BYTE m_nType = JNULL;
};

class CJBool : public CJValue {
public:
    explicit CJBool(bool b) : CJValue(JBOOL), m_bValue(b ? 1 : 0) {}
    CJValueRef GetRef() const override;
    CString ToString() const override;
    CJValue* Clone() const override;

private:
    BYTE m_bValue;
};

class CJNumber : public CJValue {
public:
    explicit CJNumber(double d) : CJValue(JNUMBER), m_dValue(d) {}
    CJValueRef GetRef() const override;
    CString ToString() const override;
    CJValue* Clone() const override;

private:
    double m_dValue;
};

class CJString : public CJValue {
public:
    CJString() : CJValue(JSTRING) {}  // holds no text at all; written ""
    explicit CJString(const CString& strText);
    CJString(const CJString& other);
    CJString& operator=(const CJString& other);
    ~CJString() override;

    CJValueRef GetRef() const override;
    CString ToString() const override;
    CJValue* Clone() const override;

    // The escaped text, NULL for a string made without text.
    LPCTSTR GetText() const { return m_pszText; }
    friend bool operator==(const CJString& a, const CJString& b);

private:
    char* m_pszText = nullptr;
};

template <> UINT HashKey<const CJString&>(const CJString& key);

class CJArray : public CJValue {
public:
    // Takes over nCount CJValue pointers given after the count, in order.
    explicit CJArray(int nCount = 0, ...);
    ~CJArray() override;

    CJValueRef GetRef() const override;
    CString ToString() const override;
    CJValue* Clone() const override;

    // Appends a value and takes it over.
    INT_PTR Add(CJValue* pValue) { return m_aValues.Add(pValue); }
    INT_PTR GetSize() const { return m_aValues.GetSize(); }
    // The element, NULL at or past the end; a negative index throws
    // CInvalidArgException.
    CJValue* GetAt(INT_PTR nIndex) const;

private:
    CArray<CJValue*, CJValue*> m_aValues;
};

class CJObject : public CJValue {
public:
    using CJMap = CMap<CJString, const CJString&, CJValue*, CJValue*>;

    CJObject();
    ~CJObject() override;

    CJValueRef GetRef() const override;
    CString ToString() const override;
    CJValue* Clone() const override;

    // The member under the key or NULL; the object keeps it.
    CJValue* Get(const CString& strKey) const;
    CJValue* Get(const CJString& key) const;
    // Stores the value under the key, deleting the value stored there before; a
    // key keeps its place when it is set again. The object takes the value over.
    void Set(const CString& strKey, CJValue* pValue);
    void Set(const CJString& key, CJValue* pValue);
    void SetString(const CString& strKey, const CString& strValue);
    // The member as text (CJValueRef::AsString), "" when absent.
    CString GetText(const CString& strKey) const;
    // Removes and deletes a member; TRUE when it existed.
    BOOL Remove(const CString& strKey);
    // Deletes every member.
    void RemoveAll();

    INT_PTR GetCount() const { return m_map.GetCount(); }
    // Members in output order.
    POSITION GetStartPosition() const { return m_map.GetStartPosition(); }
    void GetNextAssoc(POSITION& rPos, CJString& rKey, CJValue*& rValue) const {
        m_map.GetNextAssoc(rPos, rKey, rValue);
    }

private:
    CJMap m_map;
};

CString JsonEscape(const CString& strText);
CString JsonUnescape(const CString& strText);
