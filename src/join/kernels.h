// Every kernel over one set, compiled in the set's region by its unit
// (join/kernels_*.cc): the text rules' and the row loop's, with the set's entries.
#pragma once

#include "join/row_loop.h"
#include "steps/region_only.h"
#include "text/kernels.h"

#define SIDEJOIN_KERNELS(Set) SIDEJOIN_TEXT_KERNELS(Set) SIDEJOIN_ROW_KERNELS(Set)
