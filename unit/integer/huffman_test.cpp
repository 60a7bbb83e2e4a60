#include "tests/integer/huffman.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class HuffmanEntry : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        huffman_params.min_run_seconds = 0;
    }
    HuffmanParams& params = huffman_params;
};

// One pass of one loop over text (its bytes as given, zeros included).
struct Coded {
    std::vector<HuffNode> tree = std::vector<HuffNode>(huffman_node_count);
    std::vector<uint8_t> compressed;
    std::string decompressed;
};

Coded code_once(const std::string& text) {
    Coded c;
    c.compressed.assign(text.size(), 0);
    c.decompressed.assign(text.size(), '?');
    huffman_pass(text.data(), c.compressed.data(), c.decompressed.data(),
                 static_cast<uint32_t>(text.size()), 1, c.tree.data());
    return c;
}

// The text the entry generates for an array size of n bytes.
std::string entry_text(uint32_t n) {
    std::string text(n + 16, '#');  // guard bytes after the block
    rng_next(1);
    make_text_block(text.data(), n - 1, 500);
    text[n - 1] = '\0';
    return text;
}

bool in_catalogue(const std::string& word) {
    for (const char* w : word_catalogue) {
        if (word == w) {
            return true;
        }
    }
    return false;
}

bool prefix_of_a_word(const std::string& piece) {
    for (const char* w : word_catalogue) {
        if (std::string(w).compare(0, piece.size(), piece) == 0) {
            return true;
        }
    }
    return false;
}

char table_filler[svc_table_size];
void fill_block_table(int entries) {
    for (int i = 0; i < entries; ++i) {
        svc_table_add(&table_filler[i], &table_filler[i]);
    }
}

// A block refused for a full table is handed out but not recorded, so
// nothing can release it; the process ends right after, so the leak checker
// of the sanitizer build is told to pass over it.
void ignore_unreleasable_blocks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

// Runs at the error exit, after the report: shows which blocks the entry
// left in the table.
void print_blocks_held() { std::printf("\nblocks held: %d\n", svc_block_count); }

}  // namespace

// ---- Code bits --------------------------------------------------------------------

TEST(CodeBits, FillEachByteFromItsLeastSignificantBit) {
    uint8_t buffer[3] = {0, 0, 0xFF};
    for (uint32_t position : {0u, 9u, 15u}) {
        put_code_bit(buffer, position, '1');
    }
    put_code_bit(buffer, 16, '0');
    put_code_bit(buffer, 23, 'x');  // anything but '1' clears
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[1], 0x82);
    EXPECT_EQ(buffer[2], 0x7E);
    EXPECT_NE(get_code_bit(buffer, 9), 0);
    EXPECT_EQ(get_code_bit(buffer, 8), 0);
    put_code_bit(buffer, 9, '0');
    EXPECT_EQ(buffer[1], 0x80);
}

// ---- Tree and stream ------------------------------------------------------------

TEST(HuffmanPass, NewlineAndZeroMakeATwoBitStream) {
    const Coded c = code_once(std::string("\n\0", 2));
    const HuffNode& root = c.tree[256];
    EXPECT_EQ(root.parent, huffman_inner_unjoined);
    EXPECT_EQ(root.left, 0);
    EXPECT_EQ(root.right, 10);
    EXPECT_EQ(c.tree[0].frequency, 0.5f);
    EXPECT_EQ(c.tree[10].frequency, 0.5f);
    EXPECT_EQ(c.tree[257].parent, huffman_not_in_tree);
    EXPECT_EQ(c.compressed[0] & 0x03, 0x01);  // 1 for the newline, then 0 for the zero
    EXPECT_EQ(c.decompressed, std::string("\n\0", 2));
}

TEST(HuffmanPass, TiesGoToTheLowerIndexAndLeavesBeforeInnerNodes) {
    // a and b (0.25 each) join first, a on the left; then c (0.5) ties with
    // that node and is taken first, as the lower index.
    const Coded c = code_once("abcc");
    EXPECT_EQ(c.tree[256].left, 'a');
    EXPECT_EQ(c.tree[256].right, 'b');
    EXPECT_EQ(c.tree[257].left, 'c');
    EXPECT_EQ(c.tree[257].right, 256);
    EXPECT_EQ(c.tree[257].parent, huffman_inner_unjoined);
    EXPECT_EQ(c.tree[257].frequency, 1.0f);
    // a = 10, b = 11, c = 0: the stream 1 0 1 1 0 0, root bit first.
    EXPECT_EQ(c.compressed[0] & 0x3F, 0x0D);
    EXPECT_EQ(c.decompressed, "abcc");
}

TEST(HuffmanPass, FrequenciesAreSinglePrecisionShares) {
    const Coded c = code_once("aaab");
    EXPECT_EQ(c.tree['a'].frequency, 3.0f / 4.0f);
    EXPECT_EQ(c.tree['b'].frequency, 1.0f / 4.0f);
    EXPECT_EQ(c.tree['b'].symbol, 'b');
    EXPECT_EQ(c.tree['z'].parent, huffman_not_in_tree);
    EXPECT_EQ(c.tree[256].left, 'b');  // the smaller frequency is the left child
}

TEST(HuffmanPass, GeneratedTextsComeBackWhole) {
    for (uint32_t n : {2u, 3u, 7u, 500u, 5000u, 40000u}) {
        SCOPED_TRACE(n);
        const std::string text = entry_text(n).substr(0, n);
        std::vector<HuffNode> tree(huffman_node_count);
        std::vector<uint8_t> compressed(n, 0);
        std::string decompressed(n, '?');
        // Two loops: the second rebuilds the tree over the first one's nodes.
        huffman_pass(text.data(), compressed.data(), decompressed.data(), n, 2, tree.data());
        EXPECT_TRUE(huffman_round_trip_holds(text.data(), decompressed.data(), n));
    }
}

TEST(HuffmanPass, NoLoopsWritesNothing) {
    const std::string text = "abcc";
    std::vector<uint8_t> compressed(4, 0xAA);
    std::string decompressed(4, '?');
    std::vector<HuffNode> tree(huffman_node_count);
    huffman_pass(text.data(), compressed.data(), decompressed.data(), 4, 0, tree.data());
    EXPECT_EQ(compressed, std::vector<uint8_t>(4, 0xAA));
    EXPECT_EQ(decompressed, "????");
}

// ---- Text -----------------------------------------------------------------------------

TEST(MakeTextBlock, FirstLineLengthThenItsWords) {
    rng_next(1);
    const uint32_t first_line = static_cast<uint32_t>(rng_abs_mod(494) + 6);
    const std::string first_word = word_catalogue[static_cast<size_t>(rng_abs_mod(50))];
    const std::string text = entry_text(5000);
    EXPECT_EQ(text.find('\n'), first_line - 1);
    EXPECT_EQ(text.compare(0, first_word.size(), first_word), 0);
}

TEST(MakeTextBlock, LinesOfCatalogueWordsFillExactlyTheLength) {
    const uint32_t n = 5000;
    const std::string text = entry_text(n);
    EXPECT_EQ(text.substr(n), std::string(16, '#'));
    EXPECT_EQ(text[n - 2], '\n');
    size_t line_start = 0;
    int lines = 0;
    while (line_start < n - 1) {
        const size_t line_end = text.find('\n', line_start);
        ASSERT_NE(line_end, std::string::npos);
        const std::string line = text.substr(line_start, line_end - line_start);
        if (line_end + 1 < n - 1) {  // the last line may be cut short
            EXPECT_GE(line.size() + 1, 6u);
            EXPECT_LE(line.size() + 1, 499u);
        }
        // Whole words with one blank after each; the last, where the newline
        // took its final character, is cut and may be empty.
        size_t word_start = 0;
        for (size_t blank; (blank = line.find(' ', word_start)) != std::string::npos;
             word_start = blank + 1) {
            EXPECT_TRUE(in_catalogue(line.substr(word_start, blank - word_start)))
                << "line " << lines << ": " << line;
        }
        EXPECT_TRUE(prefix_of_a_word(line.substr(word_start))) << line;
        line_start = line_end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 5);
}

TEST(MakeTextBlock, RoomForOneByteIsALoneNewline) {
    std::string text(4, '#');
    rng_next(1);
    make_text_block(text.data(), 1, 500);
    EXPECT_EQ(text, "\n###");

    // A second line with room for one byte after a first line of L bytes.
    rng_next(1);
    const uint32_t first_line = static_cast<uint32_t>(rng_abs_mod(494) + 6);
    std::string two(first_line + 1 + 4, '#');
    rng_next(1);
    make_text_block(two.data(), first_line + 1, 500);
    EXPECT_EQ(two.substr(first_line - 1), "\n\n####");
}

TEST(MakeTextBlock, EmptyBlockWritesAndDrawsNothing) {
    char guard[2] = {'#', '#'};
    rng_next(1);
    const RngState before = rng_state;
    make_text_block(guard + 1, 0, 500);
    EXPECT_EQ(guard[0], '#');
    EXPECT_EQ(guard[1], '#');
    EXPECT_EQ(rng_state.s0, before.s0);
    EXPECT_EQ(rng_state.s1, before.s1);
}

TEST(AppendTextLine, CutsTheLastWordAnywhere) {
    rng_next(1);
    const std::string word = word_catalogue[static_cast<size_t>(rng_abs_mod(50))];
    for (int32_t n = 2; n <= static_cast<int32_t>(word.size()) + 1; ++n) {
        std::string line(static_cast<size_t>(n) + 2, '#');
        rng_next(1);
        append_text_line(line.data(), n);
        EXPECT_EQ(line, (word + " ").substr(0, static_cast<size_t>(n)) + "##");
    }
}

// ---- Entry -------------------------------------------------------------------------------

TEST_F(HuffmanEntry, FirstRunCalibratesFrom100LoopsAndFixesTheSize) {
    // Any pass longer than 0 ticks is long enough: 100 loops are kept.
    calib_min_ticks = 0;
    params.element_count = 500;
    huffman_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_EQ(params.loop_count, 100u);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_TRUE(std::isfinite(params.rate));
    EXPECT_EQ(svc_block_count, 0);
    EXPECT_EQ(huffman_tree, nullptr);
}

TEST_F(HuffmanEntry, LongerCalibrationStepsByTenLoops) {
    params.element_count = 2;
    calib_min_ticks = 500;
    huffman_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GE(params.loop_count, 100u);
    EXPECT_LE(params.loop_count, 500000u);
    EXPECT_EQ(params.loop_count % 10, 0u);
}

TEST_F(HuffmanEntry, FixedLoopCountIsUsedAsGiven) {
    // No pass can be long enough, so a calibration would not end in time.
    calib_min_ticks = 0xFFFFFFFF;
    params.size_fixed = 1;
    for (uint32_t loops : {0u, 3u}) {
        SCOPED_TRACE(loops);
        params.loop_count = loops;
        huffman_test();
        EXPECT_EQ(params.loop_count, loops);
        EXPECT_EQ(params.size_fixed, 1);
        EXPECT_EQ(svc_block_count, 0);
        if (loops == 0) {
            EXPECT_EQ(params.rate, 0.0);
        } else {
            EXPECT_GT(params.rate, 0.0);
        }
    }
}

TEST_F(HuffmanEntry, ArraySizeBelowTwoIsRefused) {
    for (uint32_t size : {0u, 1u}) {
        SCOPED_TRACE(size);
        params.element_count = size;
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                huffman_test();
            },
            testing::ExitedWithCode(1),
            "^CPU:Huffman -- HUFARRAYSIZE is " + std::to_string(size) +
                "; the text needs at least 2 bytes.\n$");
    }
}

TEST_F(HuffmanEntry, BufferPastThirtyTwoBitsIsRefused) {
    params.element_count = 0xFFFFFFFFu;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            huffman_test();
        },
        testing::ExitedWithCode(1),
        "^CPU:Huffman -- ALIGN=8 leaves no room for a buffer of 4294967295 bytes");
}

// A heap limit of 1000 bytes refuses the text buffer of the default 5000
// bytes, or with 100-byte buffers only the 512-node tree.
TEST_F(HuffmanEntry, RefusedBufferReportsCodeOneAndReleasesTheOthers) {
    for (uint32_t size : {5000u, 100u}) {
        SCOPED_TRACE(size);
        params.element_count = size;
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                std::atexit(print_blocks_held);
                svc_heap_limit_bytes = 1000;
                huffman_test();
            },
            testing::ExitedWithCode(1),
            "^ERROR CONDITION\nContext: CPU:Huffman\nCode: 1\nblocks held: 0\n$");
    }
}

// The table has room for only the first one, two or three blocks; the
// entry releases what it obtained, so only the filler entries remain.
TEST_F(HuffmanEntry, RefusedLaterBlockReleasesTheEarlierOnes) {
    for (int filler : {svc_table_size - 1, svc_table_size - 2, svc_table_size - 3}) {
        SCOPED_TRACE(filler);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                std::atexit(print_blocks_held);
                fill_block_table(filler);
                ignore_unreleasable_blocks();
                huffman_test();
            },
            testing::ExitedWithCode(1),
            "^ERROR CONDITION\nContext: CPU:Huffman\nCode: 2\nblocks held: " +
                std::to_string(filler) + "\n$");
    }
}
