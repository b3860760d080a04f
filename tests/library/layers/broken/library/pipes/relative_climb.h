// SPDX-License-Identifier: MIT
// Goes up a layer through a path relative to this file, which the compiler follows too.
#pragma once
#include "../session/list.h"
