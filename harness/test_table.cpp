// The test table: one row per test id, in the fixed test order. Adding a
// test means adding its file, its row in each table and its CMake line.
#include "harness/harness.h"

NumericSortParams numeric_sort_params;
StringSortParams string_sort_params;
BitfieldParams bitfield_params;
FpEmulationParams fp_emulation_params;
FourierParams fourier_params;
AssignmentParams assignment_params;
IdeaParams idea_params;
HuffmanParams huffman_params;
NeuralNetParams neural_net_params;
LuParams lu_params;

// Display names are exactly 16 characters, blank-padded.
const std::array<const char*, test_count> test_name_table = {
    "NUMERIC SORT    ",  // 0
    "STRING SORT     ",  // 1
    "BITFIELD        ",  // 2
    "FP EMULATION    ",  // 3
    "FOURIER         ",  // 4
    "ASSIGNMENT      ",  // 5
    "IDEA            ",  // 6
    "HUFFMAN         ",  // 7
    "NEURAL NET      ",  // 8
    "LU DECOMPOSITION",  // 9
};

const std::array<TestEntry, test_count> test_entry_table = {
    numeric_sort_test,  // 0
    string_sort_test,   // 1
    bitfield_test,      // 2
    fp_emulation_test,  // 3
    fourier_test,       // 4
    assignment_test,    // 5
    idea_test,          // 6
    huffman_test,       // 7
    neural_net_test,    // 8
    lu_test,            // 9
};

// Rates of the two reference machines, in each test's own work units per
// second: the old one is the table head's "Pentium 90*", the new one its
// "AMD K6/233*".
const std::array<double, test_count> old_baseline = {
    38.993,     // 0
    2.238,      // 1
    5829704.0,  // 2
    2.084,      // 3
    879.278,    // 4
    0.2628,     // 5
    65.382,     // 6
    36.062,     // 7
    0.6225,     // 8
    19.3031,    // 9
};

const std::array<double, test_count> new_baseline = {
    118.73,      // 0
    14.459,      // 1
    27910000.0,  // 2
    9.0314,      // 3
    1565.5,      // 4
    1.0132,      // 5
    220.21,      // 6
    112.93,      // 7
    1.4799,      // 8
    26.732,      // 9
};

std::array<int, test_count> test_enabled;

double test_score(TestId test_id) {
    switch (test_id) {
    case test_numeric_sort: return numeric_sort_params.rate;
    case test_string_sort: return string_sort_params.rate;
    case test_bitfield: return bitfield_params.rate;
    case test_fp_emulation: return fp_emulation_params.rate;
    case test_fourier: return fourier_params.rate;
    case test_assignment: return assignment_params.rate;
    case test_idea: return idea_params.rate;
    case test_huffman: return huffman_params.rate;
    case test_neural_net: return neural_net_params.rate;
    case test_lu: return lu_params.rate;
    default: return 0.0;
    }
}
