// SPDX-License-Identifier: MIT
#pragma once
#include "library/base/clock.h"
