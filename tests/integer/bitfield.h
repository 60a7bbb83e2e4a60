// The bitfield test's bit runs and timed pass, for the unit tests: the
// operations against a model, the drawn runs and the entry's failure paths.
#pragma once

#include <cstdint>

// Every drawn run lies within bits 0 to 262138, so the bitmap needs at
// least this many words.
constexpr uint32_t bitfield_min_words = 8192;
constexpr uint32_t bitfield_fill_word = 0x55555555u;

struct BitRunOp {
    uint32_t first_bit;
    uint32_t bit_count;
};

// Refills the bitmap, draws run_count runs into run_table from the reset
// generator and times the runs in turn: set, clear, complement, set, ...
uint32_t bitfield_pass(uint32_t* bitmap, BitRunOp* run_table, int32_t run_count,
                       uint32_t* bits_touched);
// value non-zero sets every bit of the run, 0 clears it.
void set_or_clear_bit_run(uint32_t* bitmap, uint32_t first_bit, uint32_t bit_count, int value);
void toggle_bit_run(uint32_t* bitmap, uint32_t first_bit, uint32_t bit_count);

