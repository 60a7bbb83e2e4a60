/*
 * Checks the memory block services, from the rule that places an address to the exits taken when a
 * buffer cannot be had. svc_alloc asks the heap for extra room, moves the address up by the
 * placement rule and records the heap and user addresses as a pair in svc_block_table; svc_free
 * looks the user address up there. The table count, svc_alignment and svc_heap_limit_bytes are
 * shared globals, so the Blocks fixture resets them and a test sets its own values before it
 * allocates. Paths that end the process run in a forked child, whose output and exit status are
 * compared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harness/harness.h"
#include "services/run_in_child.h"
#include "services/services.h"

namespace {

// Gives each test an empty table and alignment 8, which StartingValues confirms. A heap limit of 0
// refuses nothing in the tests that allocate under it. The limit is cleared again in TearDown so
// that one set by a test does not outlive it.
class Blocks : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        svc_heap_limit_bytes = 0;
    }
    void TearDown() override { svc_heap_limit_bytes = 0; }
};

// The placement checks take remainders, which C++ does not offer on pointers.
uintptr_t as_integer(const void* address) { return reinterpret_cast<uintptr_t>(address); }

// Fills every byte the caller asked for: under the sanitizer build a block
// that is too small for its size is reported here.
void fill_block(void* address, uint32_t size_bytes) {
    std::memset(address, 0xA5, size_bytes);
}

}  // namespace

// ---- Placement rule ----------------------------------------------------------------

struct PlaceCase {
    uintptr_t heap_address;
    int alignment;
    // The smallest odd multiple of alignment at or above heap_address; alignment 0 leaves the
    // address as it is.
    uintptr_t placed_address;
};
// Worked row: 4105 with 8 has 4112 as its next multiple, but that is 514 x 8, an even multiple, so
// the address goes on to 4120, which is 515 x 8. In the same way 4097 with 4096 passes over 8192
// and lands on 12288.
constexpr PlaceCase place_cases[] = {
    {4096, 0, 4096}, {4097, 0, 4097},                    // the heap's address itself
    {4096, 1, 4097}, {4097, 1, 4097},                    // an odd address
    {4096, 2, 4098}, {4098, 2, 4098}, {4097, 2, 4098},
    {4096, 3, 4101},                                     // 4,098 is a multiple of 6
    {4099, 3, 4101}, {4101, 3, 4101}, {4102, 3, 4107},
    {4096, 8, 4104}, {4104, 8, 4104}, {4097, 8, 4104}, {4105, 8, 4120}, {4112, 8, 4120},
    {4096, 16, 4112}, {4096, 4096, 4096}, {4095, 4096, 4096}, {4097, 4096, 12288},
};

TEST(PlaceAddress, PartExamples) {
    for (const PlaceCase& c : place_cases) {
        SCOPED_TRACE(testing::Message() << c.heap_address << " with " << c.alignment);
        EXPECT_EQ(svc_place_address(c.heap_address, c.alignment), c.placed_address);
    }
}

TEST(PlaceAddress, SmallestOddMultipleAtOrAboveTheHeapAddress) {
    // Alignment 0 cannot be a divisor in the checks below; 0 and 1 are covered by the table above.
    // Odd multiples of n repeat every 2n bytes, so 200 heap addresses meet each remainder at least
    // twice even for n = 40, where the period is 80.
    for (int n = 2; n <= 40; ++n) {
        for (uintptr_t h = 1000; h < 1200; ++h) {
            const uintptr_t p = svc_place_address(h, n);
            SCOPED_TRACE(testing::Message() << h << " with " << n);
            ASSERT_GE(p, h);
            // Odd multiples of n lie 2n apart, so the move up is at most 2n - 1 bytes: 4105 with 8
            // moves by 15. This bound is why a heap request of the size plus twice the alignment
            // has enough room.
            ASSERT_LE(p - h, static_cast<uintptr_t>(2 * n - 1));
            ASSERT_EQ(p % n, 0u);
            ASSERT_EQ((p / n) % 2, 1u);
            // Tries each address that was passed over, which proves that p is the smallest and not
            // just a valid one. When p equals h there is nothing to try.
            for (uintptr_t q = h; q < p; ++q) {
                ASSERT_FALSE(q % n == 0 && (q / n) % 2 == 1) << "smaller address " << q;
            }
        }
    }
}

TEST(PlaceAddress, DefaultRuleOnEightByteHeapAddresses) {
    // Remainder 8 on division by 16 stays; a multiple of 16 moves up by 8.
    for (uintptr_t h = 4096; h < 4096 + 256; h += 8) {
        SCOPED_TRACE(h);
        EXPECT_EQ(svc_place_address(h, 8), h % 16 == 8 ? h : h + 8);
    }
}

// ---- svc_alloc and svc_free --------------------------------------------------------

TEST_F(Blocks, StartingValues) {
    EXPECT_EQ(svc_block_count, 0);
    EXPECT_EQ(svc_alignment, 8);
}

TEST_F(Blocks, AllocRecordsThePairAndPlacesTheAddress) {
    for (int alignment : {0, 1, 2, 3, 8, 16, 100, 4096}) {
        SCOPED_TRACE(alignment);
        svc_alignment = alignment;
        int code = -1;
        void* p = svc_alloc(1000, &code);
        ASSERT_EQ(code, SVC_OK);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(svc_block_count, 1);
        EXPECT_EQ(svc_block_table.user_address[0], p);
        // The heap address is known only from the table, so it has to be read before svc_free
        // takes the entry out.
        const uintptr_t h = as_integer(svc_block_table.heap_address[0]);
        EXPECT_EQ(as_integer(p), svc_place_address(h, alignment));
        // With alignment 4096 the block may begin up to 8191 bytes into the heap memory, and all
        // 1000 bytes must still fit behind that point.
        fill_block(p, 1000);
        svc_free(p, &code);
        EXPECT_EQ(code, SVC_OK);
        EXPECT_EQ(svc_block_count, 0);
    }
}

TEST_F(Blocks, DefaultAlignmentIsAnOddMultipleOfEight) {
    int code = -1;
    void* p = svc_alloc(64, &code);
    ASSERT_EQ(code, SVC_OK);
    // Remainder 8 means that a block with the default rule is never on a 16-byte boundary.
    EXPECT_EQ(as_integer(p) % 16, 8u);
    svc_free(p, &code);
}

TEST_F(Blocks, ZeroBytesStillGivesARecordedBlock) {
    // With alignment 0 nothing is added to the size, so the heap really is asked for 0 bytes;
    // alignment 8 would turn this into a request for 16.
    svc_alignment = 0;
    int code = -1;
    void* p = svc_alloc(0, &code);
    // The heap may return null for 0 bytes; then nothing is recorded.
    if (p == nullptr) {
        EXPECT_EQ(code, SVC_ERR_NO_MEMORY);
        EXPECT_EQ(svc_block_count, 0);
        return;
    }
    EXPECT_EQ(code, SVC_OK);
    svc_free(p, &code);
    EXPECT_EQ(code, SVC_OK);
}

TEST_F(Blocks, HeapRequestIsSizePlusTwiceTheAlignment) {
    // 100 bytes with alignment 8 take 116 bytes from the heap: a limit of 116
    // lets the request through, a limit of 115 refuses it.
    int code = -1;
    svc_heap_limit_bytes = 116;
    void* p = svc_alloc(100, &code);
    EXPECT_EQ(code, SVC_OK);
    ASSERT_NE(p, nullptr);
    fill_block(p, 100);
    svc_free(p, &code);
    EXPECT_EQ(code, SVC_OK);

    svc_heap_limit_bytes = 115;
    EXPECT_EQ(svc_alloc(100, &code), nullptr);
    EXPECT_EQ(code, SVC_ERR_NO_MEMORY);
}

TEST_F(Blocks, RefusedRequestRecordsNothingAndItsFreeIsHarmless) {
    int code = -1;
    // Taken before the limit is set, so the table has an entry that the refused request and the
    // failed free must leave alone.
    void* held = svc_alloc(10, &code);
    ASSERT_EQ(code, SVC_OK);
    svc_heap_limit_bytes = 1000;
    void* refused = svc_alloc(5000, &code);
    EXPECT_EQ(code, SVC_ERR_NO_MEMORY);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(svc_block_count, 1);
    // Unlike free(), which ignores null, svc_free reports a null address as not in the table.
    svc_free(refused, &code);
    EXPECT_EQ(code, SVC_ERR_NOT_IN_TABLE);
    EXPECT_EQ(svc_block_count, 1);
    EXPECT_EQ(svc_block_table.user_address[0], held);
    svc_free(held, &code);
    EXPECT_EQ(code, SVC_OK);
}

// Pairs whose sum, size + 2 x alignment, leaves the 32-bit range, or whose alignment is negative.
// For {16, INT_MAX} the sum is 4294967310; wrapped to 32 bits it would be 14, less than the 16
// bytes asked for.
struct RefusedCase {
    uint32_t size_bytes;
    int alignment;
};
constexpr RefusedCase refused_cases[] = {
    {UINT32_MAX, 1},        // size + 2 does not fit 32 bits
    {UINT32_MAX - 15, 8},   // size + 16 is 2^32
    {16, INT_MAX},          // 2 x alignment alone nearly fills 32 bits
    {100, -1},              // a negative rule would hand out a smaller block
    {100, INT_MIN},
};

TEST_F(Blocks, RequestsPastA32BitCountOrNegativeRuleAreRefused) {
    for (const RefusedCase& c : refused_cases) {
        SCOPED_TRACE(testing::Message() << c.size_bytes << " with " << c.alignment);
        svc_alignment = c.alignment;
        int code = -1;
        EXPECT_EQ(svc_alloc(c.size_bytes, &code), nullptr);
        EXPECT_EQ(code, SVC_ERR_NO_MEMORY);
        EXPECT_EQ(svc_block_count, 0);
    }
}

TEST_F(Blocks, TwentyFirstBlockIsUsableButNotRecorded) {
    std::vector<void*> held;
    int code = -1;
    for (int i = 0; i < svc_table_size; ++i) {
        held.push_back(svc_alloc(32, &code));
        ASSERT_EQ(code, SVC_OK);
        ASSERT_EQ(svc_block_count, i + 1);
    }
    // Looked at again after the table is full, so an entry disturbed by a later allocation would
    // show.
    for (int i = 0; i < svc_table_size; ++i) {
        EXPECT_EQ(svc_block_table.user_address[i], held[i]) << "entry " << i;
    }
    // Alignment 0 makes the unrecorded block's address its heap address, so
    // the test can give it back to the heap itself.
    svc_alignment = 0;
    void* extra = svc_alloc(32, &code);
    EXPECT_EQ(code, SVC_ERR_TABLE_FULL);
    ASSERT_NE(extra, nullptr);
    fill_block(extra, 32);
    EXPECT_EQ(svc_block_count, svc_table_size);
    svc_free(extra, &code);
    EXPECT_EQ(code, SVC_ERR_NOT_IN_TABLE);
    EXPECT_EQ(svc_block_count, svc_table_size);
    std::free(extra);

    // These blocks were placed with alignment 8 but are freed while it is 0, so a release must not
    // depend on the current setting.
    for (void* p : held) {
        svc_free(p, &code);
        EXPECT_EQ(code, SVC_OK);
    }
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(Blocks, FreeingTheMiddleBlockKeepsTheOthersInOrder) {
    int code = -1;
    void* first = svc_alloc(10, &code);
    void* second = svc_alloc(20, &code);
    void* third = svc_alloc(30, &code);
    ASSERT_EQ(svc_block_count, 3);
    // Saved now because the removal moves this entry from index 2 to index 1. Both columns have to
    // shift together, or a later free would pair the third block with the wrong heap address.
    void* third_heap = svc_block_table.heap_address[2];

    svc_free(second, &code);
    EXPECT_EQ(code, SVC_OK);
    ASSERT_EQ(svc_block_count, 2);
    EXPECT_EQ(svc_block_table.user_address[0], first);
    EXPECT_EQ(svc_block_table.user_address[1], third);
    EXPECT_EQ(svc_block_table.heap_address[1], third_heap);

    // A second free of the same address must end at the table lookup and leave the two remaining
    // entries alone.
    svc_free(second, &code);
    EXPECT_EQ(code, SVC_ERR_NOT_IN_TABLE);
    EXPECT_EQ(svc_block_count, 2);

    svc_free(first, &code);
    EXPECT_EQ(code, SVC_OK);
    svc_free(third, &code);
    EXPECT_EQ(code, SVC_OK);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(Blocks, FreeOfAnAddressNeverHandedOut) {
    int code = -1;
    // An address on the stack: the lookup has to turn it away before it can reach the heap.
    int local = 0;
    svc_free(&local, &code);
    EXPECT_EQ(code, SVC_ERR_NOT_IN_TABLE);
    svc_free(nullptr, &code);
    EXPECT_EQ(code, SVC_ERR_NOT_IN_TABLE);
    EXPECT_EQ(svc_block_count, 0);
}

// ---- Table operations ---------------------------------------------------------------

TEST_F(Blocks, TableAddHoldsTwentyEntries) {
    // The arrays only lend distinct addresses, with one extra for the add that must fail. Nothing
    // here comes from the heap, so the entries are cleared at the end and not freed.
    char heap[svc_table_size + 1];
    char user[svc_table_size + 1];
    for (int i = 0; i < svc_table_size; ++i) {
        EXPECT_EQ(svc_table_add(&heap[i], &user[i]), 0);
    }
    EXPECT_EQ(svc_table_add(&heap[svc_table_size], &user[svc_table_size]), -1);
    EXPECT_EQ(svc_block_count, svc_table_size);
    for (int i = 0; i < svc_table_size; ++i) {
        EXPECT_EQ(svc_block_table.heap_address[i], &heap[i]);
        EXPECT_EQ(svc_block_table.user_address[i], &user[i]);
    }
    svc_table_clear();
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(Blocks, TableRemoveTakesTheFirstMatchAndShiftsTheRest) {
    char heap[4];
    char user[3];
    ASSERT_EQ(svc_table_add(&heap[0], &user[0]), 0);
    ASSERT_EQ(svc_table_add(&heap[1], &user[1]), 0);
    ASSERT_EQ(svc_table_add(&heap[2], &user[1]), 0);  // the same address twice
    ASSERT_EQ(svc_table_add(&heap[3], &user[2]), 0);

    void* found = nullptr;
    // The table holds heap/user index pairs 0/0, 1/1, 2/1, 3/2. Removing user[1] takes 1/1 and
    // leaves 0/0, 2/1, 3/2, so the second entry with the same address survives.
    EXPECT_EQ(svc_table_remove(&user[1], &found), 0);
    EXPECT_EQ(found, &heap[1]);
    ASSERT_EQ(svc_block_count, 3);
    EXPECT_EQ(svc_block_table.heap_address[1], &heap[2]);
    EXPECT_EQ(svc_block_table.heap_address[2], &heap[3]);
    EXPECT_EQ(svc_block_table.user_address[2], &user[2]);

    // Reset so that the check below can tell that a failed removal hands back no heap address.
    found = nullptr;
    EXPECT_EQ(svc_table_remove(&heap[0], &found), -1);  // a heap address is not a key
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(svc_block_count, 3);
    svc_table_clear();
}

TEST_F(Blocks, TableRemoveLooksOnlyAtEntriesInUse) {
    char heap;
    char user;
    ASSERT_EQ(svc_table_add(&heap, &user), 0);
    svc_table_clear();  // the entry stays in the arrays but is no longer in use
    void* found = nullptr;
    // The old pair still sits in slot 0, so the search has to be bounded by svc_block_count and
    // not by what the arrays contain.
    EXPECT_EQ(svc_table_remove(&user, &found), -1);
    EXPECT_EQ(svc_block_count, 0);
}

// ---- svc_move -------------------------------------------------------------------

TEST(Move, OverlappingRangesMoveAsMemmove) {
    char forward[] = "abcdefghij";
    // The target starts inside the source. A plain front-to-back copy would read bytes it had
    // already replaced and give "ababababij".
    svc_move(forward + 2, forward, 6);
    EXPECT_STREQ(forward, "ababcdefij");
    char backward[] = "abcdefghij";
    // The opposite overlap, where a back-to-front copy would do the damage. The last three bytes
    // lie outside the target and stay "hij".
    svc_move(backward, backward + 3, 7);
    EXPECT_STREQ(backward, "defghijhij");
    char separate[4] = {};
    // The count of 4 takes the terminating zero along.
    svc_move(separate, "xyz", 4);
    EXPECT_STREQ(separate, "xyz");
}

TEST(Move, ZeroBytesTouchNothing) {
    char buffer[] = "keep";
    svc_move(buffer, "gone", 0);
    EXPECT_STREQ(buffer, "keep");
}

// ---- svc_block_bytes ----------------------------------------------------------------

struct FitCase {
    // Kept in 64 bits so that a size past the 32-bit range reaches the check without being wrapped
    // first.
    uint64_t size_bytes;
    int alignment;
};
// Several rows sit exactly on the limit: UINT32_MAX - 16 plus 2 x 8 is UINT32_MAX, and the last
// row is a size of 1 plus 4294967294. The 64-bit factor keeps 2 x INT_MAX from overflowing int.
constexpr FitCase fit_cases[] = {
    {0, 8}, {100, 8}, {UINT32_MAX - 16, 8}, {UINT32_MAX, 0},
    {UINT32_MAX, -5},  // a negative rule adds no offset
    {UINT32_MAX - 2 * uint64_t{INT_MAX}, INT_MAX},
};

TEST_F(Blocks, BlockBytesReturnsACountThatFits) {
    for (const FitCase& c : fit_cases) {
        SCOPED_TRACE(testing::Message() << c.size_bytes << " with " << c.alignment);
        svc_alignment = c.alignment;
        // The plain size comes back, without the alignment room: svc_alloc adds that itself, and
        // it would otherwise be counted twice.
        EXPECT_EQ(svc_block_bytes(c.size_bytes, "CPU:Numeric Sort", nullptr, 0), c.size_bytes);
    }
}

// Each size is too large alone or with its alignment room. In the first row 4294967280 + 16 is
// 4294967296, one more than 32 bits can hold; in the last, 2 + 4294967294 gives the same sum.
struct UnfitCase {
    uint64_t size_bytes;
    int alignment;
    const char* expected;
};
// The size is the cause only when it does not fit on its own; otherwise the
// message names ALIGN, the keyword to change.
constexpr UnfitCase unfit_cases[] = {
    {UINT32_MAX - 15, 8,
     "CPU:Numeric Sort -- ALIGN=8 leaves no room for a buffer of 4294967280 bytes in a "
     "32-bit byte count\n"},
    {uint64_t{1} << 32, 0,
     "CPU:Numeric Sort -- buffer of 4294967296 bytes does not fit a 32-bit byte count\n"},
    {uint64_t{1} << 32, 8,
     "CPU:Numeric Sort -- buffer of 4294967296 bytes does not fit a 32-bit byte count\n"},
    {UINT64_MAX, 8,
     "CPU:Numeric Sort -- buffer of 18446744073709551615 bytes does not fit a 32-bit "
     "byte count\n"},
    {UINT32_MAX - 2 * uint64_t{INT_MAX} + 1, INT_MAX,
     "CPU:Numeric Sort -- ALIGN=2147483647 leaves no room for a buffer of 2 bytes in a "
     "32-bit byte count\n"},
};

TEST_F(Blocks, BlockBytesEndsTheProcessWhenTheCountDoesNotFit) {
    for (const UnfitCase& c : unfit_cases) {
        SCOPED_TRACE(c.size_bytes);
        svc_alignment = c.alignment;
        // The child inherits the alignment set above. If the call returned, run_in_child would
        // give status 99 and not 1.
        ChildRun run = run_in_child(
            [&c] { svc_block_bytes(c.size_bytes, "CPU:Numeric Sort", nullptr, 0); });
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, c.expected);
    }
}

// ---- svc_alloc_or_exit -------------------------------------------------------------

TEST_F(Blocks, AllocOrExitHandsOutABlockLikeAlloc) {
    void* block = svc_alloc_or_exit(100, "CPU:Test", nullptr, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(svc_block_count, 1);
    EXPECT_EQ(svc_block_table.user_address[0], block);
    int code = -1;
    svc_free(block, &code);
    EXPECT_EQ(code, SVC_OK);
}

// Both ways a test's buffer is refused release the blocks the test holds.
struct HeldRefusalCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table capture nothing and get the held
    // blocks as arguments.
    void (*refuse)(void* const* held, int held_count);
    const char* expected;
};
const HeldRefusalCase held_refusal_cases[] = {
    {"the heap refuses",
     [](void* const* held, int held_count) {
         // Lowered only after the held blocks exist. The request needs 100 + 16 = 116 bytes and is
         // refused, and since this runs in the child, the parent keeps its own limit.
         svc_heap_limit_bytes = 64;
         svc_alloc_or_exit(100, "CPU:Test", held, held_count);
     },
     "ERROR CONDITION\nContext: CPU:Test\nCode: 1|1"},
    {"the byte count does not fit",
     [](void* const* held, int held_count) {
         svc_block_bytes(uint64_t{1} << 32, "CPU:Test", held, held_count);
     },
     "CPU:Test -- buffer of 4294967296 bytes does not fit a 32-bit byte count\n|1"},
};

TEST_F(Blocks, RefusalsReleaseTheHeldBlocksBeforeTheExit) {
    // The count of blocks still recorded is printed when the exit runs, after
    // the message: the two held blocks are gone, the unheld one is not.
    for (const HeldRefusalCase& c : held_refusal_cases) {
        SCOPED_TRACE(c.what);
        ChildRun run = run_in_child([&c] {
            void* held[] = {svc_alloc_or_exit(16, "CPU:Test", nullptr, 0),
                            svc_alloc_or_exit(16, "CPU:Test", nullptr, 0)};
            // Left out of the held list on purpose. Releasing every block would print 0 at the
            // exit and releasing none would print 3; only the right release prints 1.
            svc_alloc_or_exit(16, "CPU:Test", nullptr, 0);
            // Registered after the fork, so it runs only in the child, and only if the process
            // ends through exit, which calls such handlers.
            std::atexit([] { std::printf("|%d", svc_block_count); });
            c.refuse(held, 2);
        });
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, c.expected);
    }
}
