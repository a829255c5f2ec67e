// The display tests' precompiled headers: the test programs' set and the
// toolkit's main header, which each of their sources includes.
#pragma once

#include "cmake/pch/test_pch.h"

#include <wx/wx.h>
