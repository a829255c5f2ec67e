// The main frame's three docking bars.
#pragma once

#include "app/browserbar.h"
#include "app/paperbar.h"
#include "app/symbolbar.h"
