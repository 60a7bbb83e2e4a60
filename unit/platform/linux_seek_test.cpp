/*
 * Runs linux_seek against a scripted _llseek and checks both directions of the 64-bit exchange.
 * The 32-bit offset must reach the kernel as two halves, and the 64-bit position that comes back
 * must fit Offset or be refused. Each case expects one system call.
 */
#include "platform/linux-eabi/linux_seek.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// newlib's off_t on 32-bit ARM.
using Offset = int32_t;

constexpr long seek_set = 0, seek_cur = 1, seek_end = 2;

// A kernel that takes one _llseek call and answers it as scripted.
struct FakeKernel {
    long answer;
    int64_t new_position;
    uint32_t high = 0, low = 0;
    long whence = -1;
    int calls = 0;

    long operator()(long number, long fd, long offset_high, long offset_low, long result,
                    long seek_whence) {
        ++calls;
        EXPECT_EQ(number, linux_nr_llseek);
        EXPECT_EQ(fd, 3);
        high = static_cast<uint32_t>(offset_high);
        low = static_cast<uint32_t>(offset_low);
        whence = seek_whence;
        // The position goes out through a pointer passed as a long, and only on success.
        if (answer == 0) {
            *reinterpret_cast<int64_t*>(result) = new_position;
        }
        return answer;
    }
};

struct SeekCase {
    const char* what;
    Offset offset;
    long whence;
    long answer;
    int64_t new_position;
    uint32_t high, low;  // the halves the kernel must be given
    long result;
    Offset position;     // when result is 0
};

constexpr int64_t two_gib = int64_t{1} << 31;
// Sign-extended, -5 is 0xfffffffffffffffb; with a high half of 0 it would mean 4294967291 bytes
// forward. A position of 2^31 is one more than int32_t holds, so EOVERFLOW is expected although
// the kernel succeeded. Cut to 32 bits, 4 GiB - 4 would become -4 and look like an error number.
constexpr SeekCase seek_cases[] = {
    {"from the start", 100, seek_set, 0, 100, 0, 100, 0, 100},
    {"back from here: the offset sign-extends", -5, seek_cur, 0, 95, 0xffffffffu, 0xfffffffbu,
     0, 95},
    {"to the end of a file 1 byte short of 2 GiB", 0, seek_end, 0, two_gib - 1, 0, 0, 0,
     static_cast<Offset>(two_gib - 1)},
    {"to the end of a 2 GiB file", 0, seek_end, 0, two_gib, 0, 0, -linux_eoverflow, 0},
    {"to the end of a file of 4 GiB - 4 bytes", 0, seek_end, 0, 2 * two_gib - 4, 0, 0,
     -linux_eoverflow, 0},
    {"the kernel's refusal", -200, seek_set, -linux_einval, 0, 0xffffffffu, 0xffffff38u,
     -linux_einval, 0},
};

TEST(LinuxSeek, SeeksWithSixtyFourBitsAndRefusesWhatOffsetCannotHold) {
    for (const SeekCase& c : seek_cases) {
        SCOPED_TRACE(c.what);
        FakeKernel kernel{c.answer, c.new_position};
        // No case ends at -7, so finding it afterwards proves that a failed seek left the caller's
        // variable alone.
        Offset position = -7;
        EXPECT_EQ(linux_seek(kernel, 3, c.offset, c.whence, &position), c.result);
        EXPECT_EQ(kernel.calls, 1);
        EXPECT_EQ(kernel.high, c.high);
        EXPECT_EQ(kernel.low, c.low);
        EXPECT_EQ(kernel.whence, c.whence);
        EXPECT_EQ(position, c.result == 0 ? c.position : -7);
    }
}

}  // namespace
