#pragma once

// qzscan's name for the core's line starts (core/LineStarts.h), which its places come from.

#include "core/LineStarts.h"

namespace qzscan {

using zan::TLineColumn;
using TLineTable = zan::TLineStarts;

} // namespace qzscan
