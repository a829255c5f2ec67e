// The framework's typed collections, built on the templates of afxtempl.h with
// the element types of the framework. Pointer collections do not own what
// their elements point to. The serialisable ones (DECLARE_SERIAL, schema 0)
// write a count and then their elements: numbers little-endian, strings in the
// archive string form, objects as object records, maps as key/value pairs in
// iteration order. CUIntArray is written like CDWordArray. The collections of
// untyped pointers (CPtrArray, CPtrList, CMap...Ptr...) cannot be serialised
// and throw CNotSupportedException.
#pragma once

#include "afxtempl.h"

#define MORVALEN_TYPED_ARRAY(name, T, ARG, DECL) \
    class name : public CArray<T, ARG> { \
        DECL(name) \
    };
MORVALEN_TYPED_ARRAY(CByteArray, BYTE, BYTE, DECLARE_SERIAL)
MORVALEN_TYPED_ARRAY(CWordArray, WORD, WORD, DECLARE_SERIAL)
MORVALEN_TYPED_ARRAY(CDWordArray, DWORD, DWORD, DECLARE_SERIAL)
MORVALEN_TYPED_ARRAY(CUIntArray, UINT, UINT, DECLARE_SERIAL)
MORVALEN_TYPED_ARRAY(CPtrArray, void*, void*, DECLARE_DYNAMIC)
MORVALEN_TYPED_ARRAY(CObArray, CObject*, CObject*, DECLARE_SERIAL)
MORVALEN_TYPED_ARRAY(CStringArray, CString, const CString&, DECLARE_SERIAL)
#undef MORVALEN_TYPED_ARRAY

#define MORVALEN_TYPED_LIST(name, T, ARG, DECL) \
    class name : public CList<T, ARG> { \
        DECL(name) \
    public: \
        explicit name(INT_PTR nBlockSize = 10) : CList<T, ARG>(nBlockSize) {} \
    };
MORVALEN_TYPED_LIST(CPtrList, void*, void*, DECLARE_DYNAMIC)
MORVALEN_TYPED_LIST(CObList, CObject*, CObject*, DECLARE_SERIAL)
MORVALEN_TYPED_LIST(CStringList, CString, const CString&, DECLARE_SERIAL)
#undef MORVALEN_TYPED_LIST

#define MORVALEN_TYPED_MAP(name, K, ARGK, V, ARGV, DECL) \
    class name : public CMap<K, ARGK, V, ARGV> { \
        DECL(name) \
    public: \
        explicit name(INT_PTR nBlockSize = 10) : CMap<K, ARGK, V, ARGV>(nBlockSize) {} \
    };
MORVALEN_TYPED_MAP(CMapStringToPtr, CString, LPCTSTR, void*, void*, DECLARE_DYNAMIC)
MORVALEN_TYPED_MAP(CMapStringToString, CString, LPCTSTR, CString, LPCTSTR, DECLARE_SERIAL)
MORVALEN_TYPED_MAP(CMapStringToOb, CString, LPCTSTR, CObject*, CObject*, DECLARE_SERIAL)
MORVALEN_TYPED_MAP(CMapPtrToPtr, void*, void*, void*, void*, DECLARE_DYNAMIC)
MORVALEN_TYPED_MAP(CMapPtrToWord, void*, void*, WORD, WORD, DECLARE_DYNAMIC)
MORVALEN_TYPED_MAP(CMapWordToPtr, WORD, WORD, void*, void*, DECLARE_DYNAMIC)
MORVALEN_TYPED_MAP(CMapWordToOb, WORD, WORD, CObject*, CObject*, DECLARE_SERIAL)
#undef MORVALEN_TYPED_MAP
