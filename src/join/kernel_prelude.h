// What a kernel unit (join/kernels_*.cc) includes before its set's region opens: every
// header the kernels use that is not their own, the standard ones too. Compiled outside the
// region, their functions are the same in every unit; a function compiled inside it could
// be taken by the linker for a caller of another set's (tests/docs/check_rooms.py checks
// that the kernels include nothing else, tests/steps/check_regions.py what the units
// define).
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/progress.h"
#include "join/inputs.h"
#include "join/plan.h"
#include "join/rows.h"
#include "platform/file_io.h"
#include "platform/shift_jis_backwards.h"
#include "steps/characters.h"
#include "steps/set_list.h"
#include "steps/step_set.h"
#include "steps/steps.h"
#include "steps/utf8_tables.h"
#include "text/decoder.h"
#include "text/encoding.h"
#include "text/reader.h"
#include "text/shift_jis.h"
#include "text/utf8.h"
#include "text/writer.h"

#if defined(SIDEJOIN_VECTOR_SETS)
#include <emmintrin.h>
#include <immintrin.h>
#endif
