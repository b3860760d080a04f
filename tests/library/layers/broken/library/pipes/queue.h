// SPDX-License-Identifier: MIT
// Goes up a layer.
#pragma once
#include "library/session/list.h"
