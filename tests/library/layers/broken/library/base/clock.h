// SPDX-License-Identifier: MIT
// With timer.h, a circle.
#pragma once
#include "library/base/timer.h"
