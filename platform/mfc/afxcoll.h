// The framework's typed collections, built on the templates of afxtempl.h with
// the element types of the framework. Pointer collections do not own what
// their elements point to.
#pragma once

#include "afxtempl.h"

#define MORVALEN_TYPED_ARRAY(name, T, ARG) \
    class name : public CArray<T, ARG> { \
        DECLARE_DYNAMIC(name) \
    };
MORVALEN_TYPED_ARRAY(CByteArray, BYTE, BYTE)
MORVALEN_TYPED_ARRAY(CWordArray, WORD, WORD)
MORVALEN_TYPED_ARRAY(CDWordArray, DWORD, DWORD)
MORVALEN_TYPED_ARRAY(CUIntArray, UINT, UINT)
MORVALEN_TYPED_ARRAY(CPtrArray, void*, void*)
MORVALEN_TYPED_ARRAY(CObArray, CObject*, CObject*)
MORVALEN_TYPED_ARRAY(CStringArray, CString, const CString&)
#undef MORVALEN_TYPED_ARRAY

#define MORVALEN_TYPED_LIST(name, T, ARG) \
    class name : public CList<T, ARG> { \
        DECLARE_DYNAMIC(name) \
    public: \
        explicit name(INT_PTR nBlockSize = 10) : CList<T, ARG>(nBlockSize) {} \
    };
MORVALEN_TYPED_LIST(CPtrList, void*, void*)
MORVALEN_TYPED_LIST(CObList, CObject*, CObject*)
MORVALEN_TYPED_LIST(CStringList, CString, const CString&)
#undef MORVALEN_TYPED_LIST

#define MORVALEN_TYPED_MAP(name, K, ARGK, V, ARGV) \
    class name : public CMap<K, ARGK, V, ARGV> { \
        DECLARE_DYNAMIC(name) \
    public: \
        explicit name(INT_PTR nBlockSize = 10) : CMap<K, ARGK, V, ARGV>(nBlockSize) {} \
    };
MORVALEN_TYPED_MAP(CMapStringToPtr, CString, LPCTSTR, void*, void*)
MORVALEN_TYPED_MAP(CMapStringToString, CString, LPCTSTR, CString, LPCTSTR)
MORVALEN_TYPED_MAP(CMapStringToOb, CString, LPCTSTR, CObject*, CObject*)
MORVALEN_TYPED_MAP(CMapPtrToPtr, void*, void*, void*, void*)
MORVALEN_TYPED_MAP(CMapPtrToWord, void*, void*, WORD, WORD)
MORVALEN_TYPED_MAP(CMapWordToPtr, WORD, WORD, void*, void*)
MORVALEN_TYPED_MAP(CMapWordToOb, WORD, WORD, CObject*, CObject*)
#undef MORVALEN_TYPED_MAP
