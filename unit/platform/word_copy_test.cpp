// The layer's memcpy and memmove against the hosted library's memmove, run on
// a copy of the same bytes. This file is built with -fno-builtin
// -fno-tree-loop-distribute-patterns, so the loops under test stay loops.
#include "platform/linux-eabi/word_copy.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using CopyFunction = void* (*)(void*, const void*, size_t);

constexpr size_t guard_bytes = 16;  // kept around everything a move may touch
constexpr size_t longest_swept_count = 300;
constexpr size_t long_counts[] = {4093, 65536 + 3};

// Neighbouring bytes differ, and so do bytes 256 apart, so a byte taken from
// the wrong place or a word merged with the wrong shift shows.
unsigned char pattern_byte(size_t i) {
    return static_cast<unsigned char>(i * 131 + (i >> 8) + 7);
}

struct Placement {
    size_t src;   // from an 8-aligned origin
    size_t dest;
};

// Fills a window with the pattern, moves count bytes within it, and compares
// the whole window with what std::memmove makes of a copy: the destination,
// whatever is left of the source, and the bytes around both.
class MoveChecker {
public:
    testing::AssertionResult check(CopyFunction copy, unsigned char* window, size_t size,
                                   size_t src, size_t dest, size_t count) {
        for (size_t i = pattern_.size(); i < size; ++i) {
            pattern_.push_back(pattern_byte(i));
        }
        std::memcpy(window, pattern_.data(), size);
        expected_.assign(pattern_.begin(), pattern_.begin() + static_cast<ptrdiff_t>(size));
        std::memmove(expected_.data() + dest, expected_.data() + src, count);
        void* const returned = copy(window + dest, window + src, count);
        if (returned != window + dest) {
            return testing::AssertionFailure() << "returned " << returned << ", not dest "
                                               << static_cast<void*>(window + dest);
        }
        if (std::memcmp(window, expected_.data(), size) == 0) {
            return testing::AssertionSuccess();
        }
        size_t i = 0;
        while (window[i] == expected_[i]) {
            ++i;
        }
        return testing::AssertionFailure()
               << "byte " << static_cast<ptrdiff_t>(i - dest) << " from dest is "
               << int{window[i]} << ", expected " << int{expected_[i]};
    }

    // In a buffer of its own whose origin is 8-aligned, with guard bytes
    // before the lower range and after the higher one.
    testing::AssertionResult check(CopyFunction copy, Placement at, size_t count) {
        const size_t size = guard_bytes + std::max(at.src, at.dest) + count + guard_bytes;
        storage_.resize((size + 7) / 8);
        return check(copy, reinterpret_cast<unsigned char*>(storage_.data()), size,
                     guard_bytes + at.src, guard_bytes + at.dest, count);
    }

private:
    std::vector<uint64_t> storage_;  // 8-aligned
    std::vector<unsigned char> pattern_;
    std::vector<unsigned char> expected_;
};

// Distances between the two starts that overlap (0 < gap < count) and are
// congruent to residue modulo 8: the two smallest, one halfway, the largest.
std::vector<size_t> overlapping_gaps(size_t residue, size_t count) {
    std::vector<size_t> gaps;
    const size_t first = residue == 0 ? 8 : residue;
    if (first >= count) {
        return gaps;
    }
    const size_t last = first + (count - 1 - first) / 8 * 8;
    for (size_t gap : {first, first + 8, first + (last - first) / 16 * 8, last}) {
        if (gap <= last && std::find(gaps.begin(), gaps.end(), gap) == gaps.end()) {
            gaps.push_back(gap);
        }
    }
    return gaps;
}

// The smallest distance at or past count congruent to residue modulo 8: the
// ranges touch or nearly do.
size_t nearest_disjoint_gap(size_t residue, size_t count) {
    return count + ((residue - count) & 7);
}

enum class Layout { disjoint, dest_above_overlapping, dest_below_overlapping };

std::vector<Placement> placements(Layout layout, size_t src_offset, size_t dest_offset,
                                  size_t count) {
    const size_t up = (dest_offset - src_offset) & 7;    // dest - src modulo 8
    const size_t down = (src_offset - dest_offset) & 7;  // src - dest modulo 8
    std::vector<Placement> result;
    switch (layout) {
    case Layout::disjoint:
        result.push_back({src_offset, src_offset + nearest_disjoint_gap(up, count)});
        result.push_back({dest_offset + nearest_disjoint_gap(down, count), dest_offset});
        break;
    case Layout::dest_above_overlapping:
        for (size_t gap : overlapping_gaps(up, count)) {
            result.push_back({src_offset, src_offset + gap});
        }
        break;
    case Layout::dest_below_overlapping:
        for (size_t gap : overlapping_gaps(down, count)) {
            result.push_back({dest_offset + gap, dest_offset});
        }
        break;
    }
    return result;
}

std::vector<size_t> swept_counts() {
    std::vector<size_t> counts;
    for (size_t count = 0; count <= longest_swept_count; ++count) {
        counts.push_back(count);
    }
    counts.insert(counts.end(), std::begin(long_counts), std::end(long_counts));
    return counts;
}

// ---- Every offset pair and count --------------------------------------------------

// The first mismatch of one function over one layout, every count and
// offset pair.
testing::AssertionResult sweep(CopyFunction copy, Layout layout) {
    MoveChecker checker;
    for (size_t count : swept_counts()) {
        for (size_t src_offset = 0; src_offset < 8; ++src_offset) {
            for (size_t dest_offset = 0; dest_offset < 8; ++dest_offset) {
                for (const Placement& at : placements(layout, src_offset, dest_offset, count)) {
                    testing::AssertionResult result = checker.check(copy, at, count);
                    if (!result) {
                        return result << " (count " << count << ", src at " << at.src
                                      << ", dest at " << at.dest << ")";
                    }
                }
            }
        }
    }
    return testing::AssertionSuccess();
}

TEST(WordCopy, MatchesMemmoveForEveryOffsetPairAndCount) {
    const struct {
        const char* name;
        CopyFunction copy;
        Layout layout;
    } cases[] = {
        {"memcpy, disjoint", linux_eabi_memcpy, Layout::disjoint},
        {"memmove, disjoint", linux_eabi_memmove, Layout::disjoint},
        {"memmove, dest above, overlapping", linux_eabi_memmove, Layout::dest_above_overlapping},
        {"memmove, dest below, overlapping", linux_eabi_memmove, Layout::dest_below_overlapping},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sweep(c.copy, c.layout)) << c.name;
    }
}

// ---- Reads stay within the source's words -----------------------------------------

// One readable page between two that fault on any access.
class GuardedPage {
public:
    GuardedPage() : page_size_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* const mapping = mmap(nullptr, 3 * page_size_, PROT_READ | PROT_WRITE,
                                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) {
            return;
        }
        mapping_ = static_cast<unsigned char*>(mapping);
        if (mprotect(mapping_, page_size_, PROT_NONE) != 0 ||
            mprotect(mapping_ + 2 * page_size_, page_size_, PROT_NONE) != 0) {
            munmap(mapping_, 3 * page_size_);
            mapping_ = nullptr;
        }
    }
    ~GuardedPage() {
        if (mapping_ != nullptr) {
            munmap(mapping_, 3 * page_size_);
        }
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool ready() const { return mapping_ != nullptr; }
    unsigned char* begin() const { return mapping_ + page_size_; }
    size_t size() const { return page_size_; }

private:
    size_t page_size_;
    unsigned char* mapping_ = nullptr;
};

// With the source starting or ending in the page's first or last word, a
// word read wholly before or after the source's words lands in a guard page
// and ends the test program with a segmentation fault. Forwards copies are
// checked with the source at the page's end, backwards ones at its start, each
// also with a destination that does not overlap it.
TEST(WordCopy, ReadsNoWordBeyondTheSourcesFirstAndLastWords) {
    GuardedPage page;
    ASSERT_TRUE(page.ready());
    const size_t page_size = page.size();
    ASSERT_GE(page_size, 4 * (longest_swept_count + guard_bytes));
    MoveChecker checker;
    for (size_t count = 0; count <= longest_swept_count; ++count) {
        for (size_t edge = 0; edge < 4; ++edge) {
            for (size_t dest_offset = 0; dest_offset < 8; ++dest_offset) {
                // The source starts at edge in the page, dest lies above it.
                const size_t low_src = edge;
                const size_t up = (dest_offset - low_src) & 7;
                std::vector<size_t> gaps_up = overlapping_gaps(up, count);
                gaps_up.push_back(nearest_disjoint_gap(up, count) + 8);
                for (size_t gap : gaps_up) {
                    const size_t size = low_src + gap + count + guard_bytes;
                    for (CopyFunction copy : {linux_eabi_memcpy, linux_eabi_memmove}) {
                        if (copy == linux_eabi_memcpy && gap < count) {
                            continue;
                        }
                        ASSERT_TRUE(checker.check(copy, page.begin(), size, low_src,
                                                  low_src + gap, count))
                            << "count " << count << ", src at page start + " << low_src
                            << ", dest - src " << gap;
                    }
                }
                // The source ends edge before the page's end, dest lies below it.
                const size_t high_src = page_size - edge - count;
                const size_t down = (high_src - dest_offset) & 7;
                std::vector<size_t> gaps_down = overlapping_gaps(down, count);
                gaps_down.push_back(nearest_disjoint_gap(down, count) + 8);
                for (size_t gap : gaps_down) {
                    const size_t window_start = high_src - gap - guard_bytes;
                    unsigned char* const window = page.begin() + window_start;
                    const size_t size = page_size - window_start;
                    for (CopyFunction copy : {linux_eabi_memcpy, linux_eabi_memmove}) {
                        if (copy == linux_eabi_memcpy && gap < count) {
                            continue;
                        }
                        ASSERT_TRUE(checker.check(copy, window, size, guard_bytes + gap,
                                                  guard_bytes, count))
                            << "count " << count << ", src ends " << edge
                            << " before the page's end, src - dest " << gap;
                    }
                }
            }
        }
    }
}

}  // namespace
