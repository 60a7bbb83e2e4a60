// Bitfield test: sets, clears and complements runs of bits in a bitmap, one
// bit at a time, every bit costing its own read and write of its word.
// Timed: the bit operations of one pass; the bitmap fill and the run draws
// are not. Work unit of `rate`: one bit operated on.
#include "tests/integer/bitfield.h"

#include <cinttypes>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

static constexpr const char* bitfield_label = "CPU:Bitfields";
// A run starts below bit 262140 and ends before it, so its last bit is at
// most 262138: word 8191 of the bitmap.
static constexpr int32_t bitfield_bit_range = 262140;
static constexpr int32_t bitfield_first_run_count = 30;
static constexpr int32_t bitfield_run_count_step = 100;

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

uint32_t bitfield_pass(uint32_t* bitmap, BitRunOp* run_table, int32_t run_count,
                       uint32_t* bits_touched) {
    const uint64_t bits = fill_bitfield(bitmap, run_table, run_count);
    // The work of a pass is counted in 32 bits; a sum past that would
    // wrap into a rate far too low, so such a workload is refused.
    if (bits > UINT32_MAX) {
        std::printf("%s -- %" PRId32 " bit runs cover more than 4294967295 bits in one pass.\n",
                    bitfield_label, run_count);
        int code = 0;
        svc_free(bitmap, &code);
        svc_free(run_table, &code);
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

// A run table for run_count runs; on refusal the bitmap is released and
// the process ends.
static BitRunOp* obtain_run_table(uint32_t* bitmap, int32_t run_count) {
    const uint32_t table_bytes = svc_block_bytes(
        static_cast<uint64_t>(run_count) * sizeof(BitRunOp), bitfield_label);
    int code = 0;
    BitRunOp* run_table = static_cast<BitRunOp*>(svc_alloc(table_bytes, &code));
    if (code != 0) {
        svc_error_report(bitfield_label, code);
        svc_free(bitmap, &code);
        svc_error_exit();
    }
    return run_table;
}

void bitfield_test() {
    // The command file can set both sizes; refuse those the runs cannot take.
    if (bitfield_params.bitfield_length < bitfield_min_words) {
        std::printf("%s -- BITFIELDSIZE of %" PRIu32 " words is below %" PRIu32 ".\n",
                    bitfield_label, bitfield_params.bitfield_length, bitfield_min_words);
        svc_error_exit();
    }
    if (bitfield_params.size_fixed != 0 && bitfield_params.op_array_length < 0) {
        std::printf("%s -- NUMBITOPS of %" PRId32 " is negative.\n", bitfield_label,
                    bitfield_params.op_array_length);
        svc_error_exit();
    }

    int code = 0;
    const uint32_t bitmap_bytes = svc_block_bytes(
        static_cast<uint64_t>(bitfield_params.bitfield_length) * sizeof(uint32_t),
        bitfield_label);
    uint32_t* bitmap = static_cast<uint32_t*>(svc_alloc(bitmap_bytes, &code));
    if (code != 0) {
        svc_error_report(bitfield_label, code);
        svc_error_exit();
    }
    BitRunOp* run_table = nullptr;
    uint32_t bits_touched = 0;

    // Calibrate
    if (bitfield_params.size_fixed == 0) {
        bitfield_params.op_array_length = bitfield_first_run_count;
        for (;;) {
            run_table = obtain_run_table(bitmap, bitfield_params.op_array_length);
            const uint32_t ticks =
                bitfield_pass(bitmap, run_table, bitfield_params.op_array_length, &bits_touched);
            if (ticks > calib_min_ticks) {
                break;
            }
            svc_free(run_table, &code);
            bitfield_params.op_array_length += bitfield_run_count_step;
        }
    } else {
        run_table = obtain_run_table(bitmap, bitfield_params.op_array_length);
    }

    // Measure
    double unit_count = 0.0;
    uint32_t total_ticks = 0;
    do {
        total_ticks += bitfield_pass(bitmap, run_table, bitfield_params.op_array_length,
                                     &bits_touched);
        unit_count += static_cast<double>(bits_touched);
    } while (!svc_measure_done(total_ticks, bitfield_params.min_run_seconds));

    // Result
    bitfield_params.rate = unit_count / svc_ticks_seconds(total_ticks);
    if (bitfield_params.size_fixed == 0) {
        bitfield_params.size_fixed = 1;
    }
    svc_free(bitmap, &code);
    svc_free(run_table, &code);
}
