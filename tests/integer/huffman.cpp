// Huffman test: compression and decompression of a generated text, bit by bit.
// Timed: every loop of a pass, the frequency count and the tree build included.
// Work unit of rate: one loop, one compression and one decompression of the text.
#include "tests/integer/huffman.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"

// huffman_params lives in the test table (harness/test_table.cpp).

constexpr const char* huffman_label = "CPU:Huffman";
constexpr uint16_t huffman_max_line = 500;  // lines of 6 to 499 bytes
constexpr int huffman_block_count = 4;      // text, compressed, decompressed, tree
// Calibration tries 100, 110, ... 499990 loops; when even the last is too
// short, the run goes on with the untried 500000.
constexpr uint32_t huffman_first_loop_count = 100;
constexpr uint32_t huffman_loop_count_step = 10;
constexpr uint32_t huffman_max_tried_loop_count = 499999;
// With at most 32 distinct bytes in the text no code is longer than 31 bits.
constexpr int huffman_code_chars = 32;

HuffNode* huffman_tree = nullptr;

// "that" stands twice, at 5 and 29: the draws depend on both places.
const std::array<const char*, 50> word_catalogue = {
    "Hello", "He", "Him", "the", "this",                    // 0
    "that", "though", "rough", "cough", "obviously",        // 5
    "But", "but", "bye", "begin", "beginning",              // 10
    "beginnings", "of", "our", "ourselves", "yourselves",   // 15
    "to", "together", "togetherness", "from", "either",     // 20
    "I", "A", "return", "However", "that",                  // 25
    "example", "yet", "quickly", "all", "if",               // 30
    "were", "includes", "always", "never", "not",           // 35
    "small", "returns", "set", "basic", "Entered",          // 40
    "with", "used", "shown", "you", "know",                 // 45
};

// ---- Data -------------------------------------------------------------------

void append_text_line(char* dest, int32_t n) {
    int32_t written = 0;
    do {
        const int32_t index = rng_abs_mod(static_cast<int32_t>(word_catalogue.size()));
        const char* word = word_catalogue[static_cast<size_t>(index)];
        const int32_t word_length = static_cast<int32_t>(std::strlen(word));
        // The piece is the word and one blank; the line's end may cut it anywhere.
        int32_t piece_length = word_length + 1;
        if (written + piece_length > n) {
            piece_length = n - written;
        }
        const int32_t letters = piece_length < word_length ? piece_length : word_length;
        svc_move(dest, word, static_cast<uint32_t>(letters));
        if (piece_length > word_length) {
            dest[word_length] = ' ';
        }
        dest += piece_length;
        written += piece_length;
    } while (written < n);
}

void make_text_block(char* buffer, uint32_t length, uint16_t max_line) {
    uint32_t written = 0;
    char* line = buffer;
    // Tested before the first line, so an empty block writes nothing; every
    // longer block draws exactly as a loop tested after each line would.
    while (written < length) {
        uint32_t line_length = static_cast<uint32_t>(rng_abs_mod(max_line - 6) + 6);
        // Summed wide: near the largest lengths a 32-bit sum could wrap and miss the cut.
        if (static_cast<uint64_t>(written) + line_length > length) {
            line_length = length - written;
        }
        written += line_length;
        if (line_length > 1) {
            append_text_line(line, static_cast<int32_t>(line_length));
        }
        line[line_length - 1] = '\n';
        line += line_length;
    }
}

// ---- Work -------------------------------------------------------------------

void put_code_bit(uint8_t* buffer, uint32_t position, char bit) {
    const uint8_t mask = static_cast<uint8_t>(1u << (position % 8));
    if (bit == '1') {
        buffer[position / 8] = static_cast<uint8_t>(buffer[position / 8] | mask);
    } else {
        buffer[position / 8] = static_cast<uint8_t>(buffer[position / 8] & ~mask);
    }
}

int get_code_bit(const uint8_t* buffer, uint32_t position) {
    return buffer[position / 8] & (1u << (position % 8));
}

bool huffman_round_trip_holds(const char* text, const char* decompressed, uint32_t n) {
    return std::memcmp(text, decompressed, n) == 0;
}

static void count_frequencies(const char* text, uint32_t n, HuffNode* tree) {
    for (int i = 0; i < huffman_leaf_count; ++i) {
        tree[i].symbol = static_cast<uint8_t>(i);
        tree[i].frequency = 0.0f;
    }
    for (uint32_t i = 0; i < n; ++i) {
        tree[static_cast<uint8_t>(text[i])].frequency += 1.0f;
    }
    for (int i = 0; i < huffman_leaf_count; ++i) {
        if (tree[i].frequency != 0.0f) {
            tree[i].frequency = tree[i].frequency / static_cast<float>(n);
        }
    }
}

// Returns the root, the last node made.
static int32_t build_tree(HuffNode* tree) {
    std::memset(tree + huffman_leaf_count, 0,
                (huffman_node_count - huffman_leaf_count) * sizeof(HuffNode));
    for (int i = 0; i < huffman_node_count; ++i) {
        if (tree[i].frequency == 0.0f) {
            tree[i].parent = huffman_not_in_tree;
        } else {
            tree[i].parent = huffman_leaf_unjoined;
            tree[i].left = -1;
            tree[i].right = -1;
        }
    }
    // Join the two least frequent unjoined nodes (parent -1 or -2) until one
    // is left. Strict less-than: on equal frequencies the lower index wins,
    // so a leaf goes before an inner node and the first choice is the left.
    int32_t last = huffman_leaf_count - 1;
    for (;;) {
        float lowest = 2.0f;
        int32_t first = -1;
        for (int32_t i = 0; i <= last; ++i) {
            if (tree[i].parent < 0 && tree[i].frequency < lowest) {
                lowest = tree[i].frequency;
                first = i;
            }
        }
        if (first < 0) {
            break;
        }
        lowest = 2.0f;
        int32_t second = -1;
        for (int32_t i = 0; i <= last; ++i) {
            if (i != first && tree[i].parent < 0 && tree[i].frequency < lowest) {
                lowest = tree[i].frequency;
                second = i;
            }
        }
        if (second < 0) {
            break;
        }
        ++last;
        tree[last].frequency = tree[first].frequency + tree[second].frequency;
        tree[last].left = first;
        tree[last].right = second;
        tree[last].parent = huffman_inner_unjoined;
        tree[first].parent = last;
        tree[second].parent = last;
    }
    return last;
}

// Returns the stream's length in bits.
static int32_t compress_text(const char* text, uint32_t n, uint8_t* compressed,
                             const HuffNode* tree) {
    char code[huffman_code_chars];
    int32_t position = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Walk from the leaf up to the root, noting the branch taken at each parent.
        int32_t node = static_cast<uint8_t>(text[i]);
        int code_length = 0;
        while (tree[node].parent != huffman_inner_unjoined) {
            const int32_t parent = tree[node].parent;
            code[code_length++] = tree[parent].left == node ? '0' : '1';
            node = parent;
        }
        while (code_length > 0) {
            put_code_bit(compressed, static_cast<uint32_t>(position), code[--code_length]);
            ++position;
        }
    }
    return position;
}

static void decompress_text(const uint8_t* compressed, int32_t bit_count, char* decompressed,
                            const HuffNode* tree, int32_t root) {
    int32_t position = 0;
    uint32_t out = 0;
    do {
        int32_t node = root;
        while (tree[node].left != -1) {
            node = get_code_bit(compressed, static_cast<uint32_t>(position)) != 0
                       ? tree[node].right
                       : tree[node].left;
            ++position;
        }
        decompressed[out++] = static_cast<char>(tree[node].symbol);
    } while (position < bit_count);
}

// ---- Pass -------------------------------------------------------------------

uint32_t huffman_pass(const char* text, uint8_t* compressed, char* decompressed, uint32_t n,
                      uint32_t loops, HuffNode* tree) {
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t loop = 0; loop < loops; ++loop) {
        count_frequencies(text, n, tree);
        const int32_t root = build_tree(tree);
        const int32_t bit_count = compress_text(text, n, compressed, tree);
        decompress_text(compressed, bit_count, decompressed, tree, root);
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------


// The text needs its newline and its terminating zero: with fewer bytes the
// line generator writes before the buffer and the tree has no root.
static void refuse_bad_array_size(const HuffmanParams& params) {
    if (params.element_count < 2) {
        std::printf("%s -- HUFARRAYSIZE is %" PRIu32 "; the text needs at least 2 bytes.\n",
                    huffman_label, params.element_count);
        svc_error_exit();
    }
}

void huffman_test() {
    HuffmanParams& params = huffman_params;
    refuse_bad_array_size(params);
    const uint32_t buffer_bytes = svc_block_bytes(params.element_count, huffman_label, nullptr, 0);
    const uint32_t block_bytes[huffman_block_count] = {
        buffer_bytes, buffer_bytes, buffer_bytes, huffman_node_count * sizeof(HuffNode)};

    void* blocks[huffman_block_count] = {};
    for (int i = 0; i < huffman_block_count; ++i) {
        // A refused block releases the ones obtained before it.
        blocks[i] = svc_alloc_or_exit(block_bytes[i], huffman_label, blocks, i);
    }
    char* const text = static_cast<char*>(blocks[0]);
    uint8_t* const compressed = static_cast<uint8_t*>(blocks[1]);
    char* const decompressed = static_cast<char*>(blocks[2]);
    huffman_tree = static_cast<HuffNode*>(blocks[3]);

    // The same text on every run; generating it is not part of the work.
    rng_next(1);
    make_text_block(text, params.element_count - 1, huffman_max_line);
    text[params.element_count - 1] = '\0';
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.loop_count = huffman_first_loop_count;
        for (;;) {
            const uint32_t pass_ticks = huffman_pass(text, compressed, decompressed,
                                                     params.element_count, params.loop_count,
                                                     huffman_tree);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            params.loop_count += huffman_loop_count_step;
            if (params.loop_count > huffman_max_tried_loop_count) {
                break;
            }
        }
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        const uint32_t ticks = huffman_pass(text, compressed, decompressed,
                                            params.element_count, params.loop_count,
                                            huffman_tree);
        return SvcPassResult{ticks, static_cast<double>(params.loop_count)};
    });
    for (void* block : blocks) {
        svc_free(block, &ignored_code);
    }
    huffman_tree = nullptr;

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
