// The command file: lines KEYWORD=value, read before the report begins. Every
// keyword is one row of keyword_table; the reader finds the row and lets
// apply_keyword store the value.
#include "harness/command_file.h"

#include "harness/harness.h"
#include "services/services.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <string>

namespace {

// The most units of a buffer that one signed 32-bit size may ask for when
// each unit costs unit_bytes: the buffer's byte count must fit an unsigned
// 32-bit count. The tests check their whole blocks again when they size them.
constexpr int64_t most_units(int64_t unit_bytes) {
    const int64_t by_bytes = static_cast<int64_t>(UINT32_MAX) / unit_bytes;
    return by_bytes < INT32_MAX ? by_bytes : INT32_MAX;
}

constexpr int64_t numeric_element_bytes = 4;  // one signed 32-bit number
constexpr int64_t bitmap_word_bytes = 4;
constexpr int64_t bit_run_bytes = 8;          // first bit and bit count
constexpr int64_t emulated_number_bytes = 12;
constexpr int64_t fourier_coefficient_bytes = 8;  // one double per array
constexpr int64_t cost_matrix_bytes = 101 * 101 * 4;
constexpr int64_t lu_matrix_bytes = 101 * 101 * 8;
// The bit runs reach up to bit 262139: the bitmap needs 8192 words.
constexpr int64_t fewest_bitmap_words = 8192;
constexpr int64_t idea_block_bytes = 8;

// Counts, seconds and ticks: a negative one would land in an unsigned field
// as a count past any run's length.
constexpr Accepted any_count{0, INT32_MAX, 1};
constexpr Accepted no_number{};  // flags and texts: never compared
constexpr Accepted sort_arrays{1, UINT16_MAX, 1};
// A run's tick sum is unsigned 32-bit: past 4294 seconds it wraps before it
// could reach its target, and the measurement would never end.
constexpr Accepted run_seconds{0, UINT32_MAX / svc_ticks_per_second, 1};

bool accepts(const Accepted& accepted, int64_t number) {
    return number >= accepted.lowest && number <= accepted.highest &&
           number % accepted.multiple_of == 0;
}

[[noreturn]] void refuse_value(const KeywordRow& row, const char* value) {
    std::printf("**COMMAND FILE ERROR -- VALUE NOT ACCEPTED: %s=%s (accepted: %" PRId64
                " to %" PRId64,
                row.keyword, value, row.accepted.lowest, row.accepted.highest);
    if (row.accepted.multiple_of != 1) {
        std::printf(", a multiple of %" PRId64, row.accepted.multiple_of);
    }
    std::printf(")\n");
    svc_error_exit();
}

// The row's number, or the end of the program when the row does not take
// it. strtoll reads the whole value whatever the width of long, so a value
// past the signed 32-bit range is refused alike by 32-bit and 64-bit builds.
int32_t accepted_number(const KeywordRow& row, const char* value) {
    const int64_t number = std::strtoll(value, nullptr, 10);
    if (!accepts(row.accepted, number)) {
        refuse_value(row, value);
    }
    return static_cast<int32_t>(number);
}

void set_min_seconds(const KeywordRow& row, const char* value) {
    default_min_seconds = static_cast<uint32_t>(accepted_number(row, value));
    apply_min_seconds();
}

// The lines that switch single tests on or off act only after this one.
void set_custom_run(const KeywordRow&, const char* value) {
    custom_selection = parse_flag(value);
    test_enabled.fill(1 - custom_selection);
}

// The results file stays open until the process ends; its exit flushes it.
void open_results_file(const KeywordRow&, const char* value) {
    results_file_name = value;
    std::FILE* file = std::fopen(results_file_name.c_str(), "a");
    if (file == nullptr) {
        std::printf("**Error opening output file: %s\n", results_file_name.c_str());
        svc_error_exit();
    }
    results_file = file;
    tee_to_file = -1;
}

}  // namespace

constexpr std::array<KeywordRow, keyword_count> keyword_table = {{
    {"GLOBALMINTICKS", ValueKind::number, {.u32 = &calib_min_ticks}, nullptr, any_count},
    {"MINSECONDS", ValueKind::action, {.action = set_min_seconds}, nullptr, run_seconds},
    {"ALLSTATS", ValueKind::flag, {.flag = &verbose_stats}, nullptr, no_number},
    {"OUTFILE", ValueKind::action, {.action = open_results_file}, nullptr, no_number},
    {"CUSTOMRUN", ValueKind::action, {.action = set_custom_run}, nullptr, no_number},

    {"DONUMSORT", ValueKind::flag, {.flag = &test_enabled[test_numeric_sort]}, nullptr, no_number},
    {"NUMNUMARRAYS", ValueKind::number16, {.u16 = &numeric_sort_params.array_count},
     &numeric_sort_params.size_fixed, sort_arrays},
    {"NUMARRAYSIZE", ValueKind::number, {.u32 = &numeric_sort_params.element_count}, nullptr,
     {1, most_units(numeric_element_bytes), 1}},
    {"NUMMINSECONDS", ValueKind::number, {.u32 = &numeric_sort_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOSTRINGSORT", ValueKind::flag, {.flag = &test_enabled[test_string_sort]},
     nullptr, no_number},
    {"STRARRAYSIZE", ValueKind::number, {.u32 = &string_sort_params.element_count}, nullptr,
     {1, INT32_MAX, 1}},
    {"NUMSTRARRAYS", ValueKind::number16, {.u16 = &string_sort_params.array_count},
     &string_sort_params.size_fixed, sort_arrays},
    {"STRMINSECONDS", ValueKind::number, {.u32 = &string_sort_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOBITFIELD", ValueKind::flag, {.flag = &test_enabled[test_bitfield]}, nullptr, no_number},
    {"NUMBITOPS", ValueKind::number, {.i32 = &bitfield_params.op_array_length},
     &bitfield_params.size_fixed, {0, most_units(bit_run_bytes), 1}},
    {"BITFIELDSIZE", ValueKind::number, {.u32 = &bitfield_params.bitfield_length}, nullptr,
     {fewest_bitmap_words, most_units(bitmap_word_bytes), 1}},
    {"BITMINSECONDS", ValueKind::number, {.u32 = &bitfield_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOEMF", ValueKind::flag, {.flag = &test_enabled[test_fp_emulation]}, nullptr, no_number},
    {"EMFARRAYSIZE", ValueKind::number, {.u32 = &fp_emulation_params.element_count}, nullptr,
     {1, most_units(emulated_number_bytes), 1}},
    // A fixed count of no loops is taken: the test then ends on its limit path.
    {"EMFLOOPS", ValueKind::number, {.u32 = &fp_emulation_params.loop_count},
     &fp_emulation_params.size_fixed, any_count},
    {"EMFMINSECONDS", ValueKind::number, {.u32 = &fp_emulation_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOFOUR", ValueKind::flag, {.flag = &test_enabled[test_fourier]}, nullptr, no_number},
    {"FOURSIZE", ValueKind::number, {.u32 = &fourier_params.element_count},
     &fourier_params.size_fixed, {1, most_units(fourier_coefficient_bytes), 1}},
    {"FOURMINSECONDS", ValueKind::number, {.u32 = &fourier_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOASSIGN", ValueKind::flag, {.flag = &test_enabled[test_assignment]}, nullptr, no_number},
    {"ASSIGNARRAYS", ValueKind::number, {.u32 = &assignment_params.array_count},
     &assignment_params.size_fixed, {1, most_units(cost_matrix_bytes), 1}},
    {"ASSIGNMINSECONDS", ValueKind::number, {.u32 = &assignment_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOIDEA", ValueKind::flag, {.flag = &test_enabled[test_idea]}, nullptr, no_number},
    {"IDEARRAYSIZE", ValueKind::number, {.u32 = &idea_params.element_count}, nullptr,
     {idea_block_bytes, INT32_MAX / idea_block_bytes * idea_block_bytes, idea_block_bytes}},
    {"IDEALOOPS", ValueKind::number, {.u32 = &idea_params.loop_count}, &idea_params.size_fixed,
     any_count},
    {"IDEAMINSECONDS", ValueKind::number, {.u32 = &idea_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOHUFF", ValueKind::flag, {.flag = &test_enabled[test_huffman]}, nullptr, no_number},
    // The text needs at least one character before its closing zero byte.
    {"HUFARRAYSIZE", ValueKind::number, {.u32 = &huffman_params.element_count}, nullptr,
     {2, INT32_MAX, 1}},
    {"HUFFLOOPS", ValueKind::number, {.u32 = &huffman_params.loop_count},
     &huffman_params.size_fixed, any_count},
    {"HUFFMINSECONDS", ValueKind::number, {.u32 = &huffman_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DONNET", ValueKind::flag, {.flag = &test_enabled[test_neural_net]}, nullptr, no_number},
    {"NNETLOOPS", ValueKind::number, {.u32 = &neural_net_params.loop_count},
     &neural_net_params.size_fixed, any_count},
    {"NNETMINSECONDS", ValueKind::number, {.u32 = &neural_net_params.min_run_seconds}, nullptr,
     run_seconds},

    {"DOLU", ValueKind::flag, {.flag = &test_enabled[test_lu]}, nullptr, no_number},
    {"LUNUMARRAYS", ValueKind::number, {.u32 = &lu_params.array_count}, &lu_params.size_fixed,
     {1, most_units(lu_matrix_bytes), 1}},
    {"LUMINSECONDS", ValueKind::number, {.u32 = &lu_params.min_run_seconds}, nullptr, run_seconds},

    {"ALIGN", ValueKind::number, {.i32 = &svc_alignment}, nullptr, {0, INT32_MAX, 1}},
}};

void apply_keyword(const KeywordRow& row, const char* value) {
    switch (row.kind) {
    case ValueKind::number:
    case ValueKind::number16: {
        const int32_t number = accepted_number(row, value);
        if (row.target.u32 != nullptr) {
            *row.target.u32 = static_cast<uint32_t>(number);
        } else if (row.target.i32 != nullptr) {
            *row.target.i32 = number;
        } else if (row.target.u16 != nullptr) {
            *row.target.u16 = static_cast<uint16_t>(number);
        }
        break;
    }
    case ValueKind::flag:
        *row.target.flag = parse_flag(value);
        break;
    case ValueKind::action:
        row.target.action(row, value);
        break;
    }
    if (row.fixes_size != nullptr) {
        *row.fixes_size = 1;
    }
}

namespace {

// Reads one line whole, without its line end ("\n", or "\r\n" from other
// systems). False at the end of the stream with nothing read.
bool read_line(std::FILE* stream, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(stream)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

const KeywordRow* find_keyword(const std::string& keyword) {
    for (const KeywordRow& row : keyword_table) {
        if (keyword == row.keyword) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

void load_command_file(std::FILE* stream) {
    std::string line;
    while (read_line(stream, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            std::printf("**COMMAND FILE ERROR at LINE:\n %s\n", line.c_str());
            continue;
        }
        // Match the upper-cased keyword, but keep the value as written:
        // results-file names are case-sensitive.
        std::string keyword = line.substr(0, equals);
        upcase_in_place(keyword.data());
        const KeywordRow* row = find_keyword(keyword);
        if (row == nullptr) {
            // No line end of its own: the next message continues this line.
            std::printf("**COMMAND FILE ERROR -- UNKNOWN PARAM: %s", keyword.c_str());
            continue;
        }
        apply_keyword(*row, line.c_str() + equals + 1);
    }
}

int parse_flag(const char* value) {
    return std::toupper(static_cast<unsigned char>(value[0])) == 'T' ? 1 : 0;
}

void upcase_in_place(char* text) {
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    }
}

void apply_min_seconds() {
    numeric_sort_params.min_run_seconds = default_min_seconds;
    string_sort_params.min_run_seconds = default_min_seconds;
    bitfield_params.min_run_seconds = default_min_seconds;
    fp_emulation_params.min_run_seconds = default_min_seconds;
    fourier_params.min_run_seconds = default_min_seconds;
    assignment_params.min_run_seconds = default_min_seconds;
    idea_params.min_run_seconds = default_min_seconds;
    huffman_params.min_run_seconds = default_min_seconds;
    neural_net_params.min_run_seconds = default_min_seconds;
    lu_params.min_run_seconds = default_min_seconds;
}
