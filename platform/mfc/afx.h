// The framework's non-window core in one include: Windows types, CString,
// geometry, exceptions, collections, files, CObject with run-time classes and
// CArchive.
#pragma once

#include "wintypes.h"
#include "afxstr.h"
#include "atltypes.h"
#include "afxobj.h"
#include "afxexcept.h"
#include "afxarch.h"
#include "afxtempl.h"
#include "afxcoll.h"
#include "afxfile.h"
