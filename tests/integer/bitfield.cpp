// Bitfield test: runs of bits set, cleared and complemented in a bitmap one
// bit at a time, every bit costing its own read and write of its word.
// Timed: the bit operations of a pass, not the bitmap fill or the run draws.
// Work unit of rate: one bit operated on.
#include "tests/integer/bitfield.h"

#include <cinttypes>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

// bitfield_params lives in the test table (harness/test_table.cpp).

constexpr const char* bitfield_label = "CPU:Bitfields";
// A run starts below bit 262140 and ends before it, so its last bit is at
// most 262138: word 8191 of the bitmap.
constexpr int32_t bitfield_bit_range = 262140;
constexpr int32_t bitfield_first_run_count = 30;
constexpr int32_t bitfield_run_count_step = 100;

// ---- Data -------------------------------------------------------------------

// Refill the bitmap and draw the runs before the stopwatch starts: the
// work unit is one bit operated on, and neither belongs to that work.
// Returns the bits the runs cover, summed without wrapping.
static uint64_t fill_bitfield(uint32_t* bitmap, BitRunOp* run_table, int32_t run_count) {
    const uint32_t word_count = bitfield_params.bitfield_length;
    for (uint32_t w = 0; w < word_count; ++w) {
        bitmap[w] = bitfield_fill_word;
    }
    rng_next(1);
    uint64_t bits = 0;
    for (int32_t i = 0; i < run_count; ++i) {
        const int32_t first_bit = rng_abs_mod(bitfield_bit_range);
        const int32_t bit_count = rng_abs_mod(bitfield_bit_range - first_bit);
        run_table[i].first_bit = static_cast<uint32_t>(first_bit);
        run_table[i].bit_count = static_cast<uint32_t>(bit_count);
        bits += static_cast<uint64_t>(bit_count);
    }
    return bits;
}

// ---- Work -------------------------------------------------------------------

void set_or_clear_bit_run(uint32_t* bitmap, uint32_t first_bit, uint32_t bit_count, int value) {
    for (uint32_t n = 0; n < bit_count; ++n) {
        const uint32_t bit = first_bit + n;
        const uint32_t mask = 1u << (bit % 32);
        if (value != 0) {
            bitmap[bit / 32] = bitmap[bit / 32] | mask;
        } else {
            bitmap[bit / 32] = bitmap[bit / 32] & ~mask;
        }
    }
}

void toggle_bit_run(uint32_t* bitmap, uint32_t first_bit, uint32_t bit_count) {
    for (uint32_t n = 0; n < bit_count; ++n) {
        const uint32_t bit = first_bit + n;
        bitmap[bit / 32] = bitmap[bit / 32] ^ (1u << (bit % 32));
    }
}

// ---- Pass -------------------------------------------------------------------

uint32_t bitfield_pass(uint32_t* bitmap, BitRunOp* run_table, int32_t run_count,
                       uint32_t* bits_touched) {
    const uint64_t bits = fill_bitfield(bitmap, run_table, run_count);
    // The work of a pass is counted in 32 bits; a sum past that would
    // wrap into a rate far too low, so such a workload is refused.
    if (bits > UINT32_MAX) {
        std::printf("%s -- %" PRId32 " bit runs cover more than 4294967295 bits;"
                    " a pass counts its bits in 32 bits.\n",
                    bitfield_label, run_count);
        int ignored_code = 0;
        svc_free(bitmap, &ignored_code);
        svc_free(run_table, &ignored_code);
        svc_error_exit();
    }
    *bits_touched = static_cast<uint32_t>(bits);

    const uint32_t start_ticks = svc_stopwatch_start();
    for (int32_t i = 0; i < run_count; ++i) {
        const BitRunOp& run = run_table[i];
        switch (i % 3) {
        case 0:
            set_or_clear_bit_run(bitmap, run.first_bit, run.bit_count, 1);
            break;
        case 1:
            set_or_clear_bit_run(bitmap, run.first_bit, run.bit_count, 0);
            break;
        default:
            toggle_bit_run(bitmap, run.first_bit, run.bit_count);
            break;
        }
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------


// The command file can set both sizes: refuse those the runs cannot take
// before any block is obtained.
static void refuse_bad_sizes(const BitfieldParams& params) {
    if (params.bitfield_length < bitfield_min_words) {
        std::printf("%s -- BITFIELDSIZE is %" PRIu32 "; the bit runs need at least %" PRIu32
                    " words.\n",
                    bitfield_label, params.bitfield_length, bitfield_min_words);
        svc_error_exit();
    }
    if (params.size_fixed != 0 && params.op_array_length < 0) {
        std::printf("%s -- NUMBITOPS is %" PRId32 "; a pass needs 0 runs or more.\n",
                    bitfield_label, params.op_array_length);
        svc_error_exit();
    }
}

static uint32_t* obtain_bitmap(uint32_t word_count) {
    const uint32_t size_bytes =
        svc_block_bytes(uint64_t{sizeof(uint32_t)} * word_count, bitfield_label, nullptr, 0);
    // Nothing else is held yet, and the refused address is not released.
    return static_cast<uint32_t*>(svc_alloc_or_exit(size_bytes, bitfield_label, nullptr, 0));
}

// On refusal the bitmap is released, the refused address is not.
static BitRunOp* obtain_run_table(uint32_t* bitmap, int32_t run_count) {
    void* const held[] = {bitmap};
    const uint32_t size_bytes = svc_block_bytes(
        uint64_t{sizeof(BitRunOp)} * static_cast<uint64_t>(run_count), bitfield_label, held, 1);
    return static_cast<BitRunOp*>(svc_alloc_or_exit(size_bytes, bitfield_label, held, 1));
}

void bitfield_test() {
    BitfieldParams& params = bitfield_params;
    refuse_bad_sizes(params);
    uint32_t* bitmap = obtain_bitmap(params.bitfield_length);
    BitRunOp* run_table = nullptr;
    uint32_t bits_touched = 0;
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.op_array_length = bitfield_first_run_count;
        for (;;) {
            run_table = obtain_run_table(bitmap, params.op_array_length);
            const uint32_t pass_ticks =
                bitfield_pass(bitmap, run_table, params.op_array_length, &bits_touched);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            svc_free(run_table, &ignored_code);
            params.op_array_length += bitfield_run_count_step;
        }
    } else {
        run_table = obtain_run_table(bitmap, params.op_array_length);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        const uint32_t ticks =
            bitfield_pass(bitmap, run_table, params.op_array_length, &bits_touched);
        return SvcPassResult{ticks, static_cast<double>(bits_touched)};
    });
    svc_free(bitmap, &ignored_code);
    svc_free(run_table, &ignored_code);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
