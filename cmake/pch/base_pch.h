// The base headers nearly every source file of the project includes, compiled
// once per build into a precompiled header (see morvalen_pch in Morvalen.cmake).
// Only headers that rarely change belong here: a change rebuilds everything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "afx.h"
#include "wintypes.h"
