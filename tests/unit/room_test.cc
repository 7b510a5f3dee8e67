// The room rule's checks: a put that outgrows the room reserved for it stops the builds
// with asserts, and a byte written past a buffer obtained for the run is reported by the
// sanitized build, however the alignment left its slack.
// The scalar set's cursor, compiled as its region compiles it, before anything that may
// bring the platform's headers (GoogleTest on Windows does).
#include "join/kernel_prelude.h"
#define SIDEJOIN_REGION_NAMESPACE scalar_room_test
#define SIDEJOIN_REGION_STEPS "steps/scalar.h"
#include "steps/region_begin.h"
#include "join/row_cursor.h"
#include "steps/region_end.h"

#include <gtest/gtest.h>

#include "platform/memory.h"

using namespace scalar_room_test;

#if defined(__SANITIZE_ADDRESS__)
#define SIDEJOIN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIDEJOIN_TEST_SANITIZED 1
#endif
#endif

namespace {

TEST(Room, AStorePastItsReservationStopsTheRun)
{
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are off in this build";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    alignas(64) char block[64 + kScanSlack] = {};
    RowCursor row{};
    row.block = block;
    row.room = 64;
    char* out = block + 60;
    // Four bytes fit the room: a UTF-16LE row end asks four, a byte row end two.
    Reservation four = makeRoom<ScalarSteps>(&row, &out, 4);
    ASSERT_TRUE(four.made);
    EXPECT_EQ(storeRowEnd<true>(out, four), block + 64);
    Reservation two = makeRoom<ScalarSteps>(&row, &out, 2);
    EXPECT_EQ(storeRowEnd<false>(out, two), block + 62);
    // A most one byte short of what the put places.
    Reservation three = makeRoom<ScalarSteps>(&row, &out, 3);
    EXPECT_DEATH(storeRowEnd<true>(out, three), "reserved");
#endif
}

TEST(Room, AByteWrittenPastAnObtainedBufferIsReported)
{
#ifndef SIDEJOIN_TEST_SANITIZED
    GTEST_SKIP() << "only the sanitized build sees it";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sizes whose ends fall at every place within a cache line.
    for (std::size_t size : {1u, 15u, 16u, 47u, 63u, 64u, 100u, 4096u, 1000000u}) {
        SystemError error{};
        auto* memory = static_cast<volatile char*>(obtainMemory(size, &error));
        ASSERT_NE(memory, nullptr);
        memory[size - 1] = 1;
        EXPECT_DEATH(memory[size] = 1, "AddressSanitizer") << size;
        releaseMemory(const_cast<char*>(memory));
    }
#endif
}

}  // namespace
