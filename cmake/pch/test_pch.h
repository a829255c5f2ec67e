// The test programs' precompiled headers: the base headers and the test
// framework, which every test source includes and which costs about two seconds
// of compile time per source when parsed anew.
#pragma once

#include "cmake/pch/base_pch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
