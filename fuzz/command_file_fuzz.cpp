// libFuzzer target of the command-file reader and the option handler. Each
// input is read as a whole command file; its first line, as one argument,
// also goes through the option handler. A refused value or results file
// ends the reader through svc_error_exit, which here returns to the entry:
// that is a normal outcome, not a finding. A finding is a sanitizer report,
// a leak, a hang, or a number stored outside the range its keyword accepts.
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/private_folder.h"
#include "harness/command_file.h"
#include "harness/harness.h"
#include "services/services.h"

namespace {

// Thrown by the error exit. Unwinding runs the reader's std::string
// destructors, which a longjmp would skip and LeakSanitizer report.
struct ErrorExit {};

}  // namespace

void svc_error_report(const char* context, int code) {
    std::printf("ERROR CONDITION\nContext: %s\n", context);
    std::printf("Code: %d", code);
}

void svc_error_exit() { throw ErrorExit{}; }

namespace {

constexpr std::size_t most_argument_bytes = 64;

// "OUTFILE" creates its file by name. Without a '/' a name can only reach
// an entry of the private folder (".." and "." are folders and fail to
// open), so inputs holding one are skipped.
bool names_only_private_files(const uint8_t* data, std::size_t size) {
    return std::memchr(data, '/', size) == nullptr;
}

// The reader keeps every results file open until the process ends, and only
// the last one stays reachable through results_file. An input with two
// "OUTFILE" lines would leave a stream and its descriptor behind per run, so
// it is skipped. The keyword is matched as the reader matches it.
bool at_most_one_outfile(const uint8_t* data, std::size_t size) {
    int count = 0;
    std::size_t start = 0;
    while (start < size) {
        const uint8_t* end =
            static_cast<const uint8_t*>(std::memchr(data + start, '\n', size - start));
        const std::size_t line_end = end != nullptr ? static_cast<std::size_t>(end - data) : size;
        const uint8_t* equals =
            static_cast<const uint8_t*>(std::memchr(data + start, '=', line_end - start));
        if (equals != nullptr) {
            std::string keyword(reinterpret_cast<const char*>(data + start),
                                static_cast<std::size_t>(equals - (data + start)));
            for (char& c : keyword) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            if (keyword == "OUTFILE" && ++count > 1) {
                return false;
            }
        }
        start = line_end + 1;
    }
    return true;
}

int64_t stored_number(const KeywordRow& row) {
    if (row.target.u32 != nullptr) return *row.target.u32;
    if (row.target.i32 != nullptr) return *row.target.i32;
    if (row.target.u16 != nullptr) return *row.target.u16;
    return 0;
}

bool is_number_row(const KeywordRow& row) {
    return row.kind == ValueKind::number || row.kind == ValueKind::number16;
}

std::array<int64_t, keyword_count> stored_numbers() {
    std::array<int64_t, keyword_count> numbers{};
    for (std::size_t i = 0; i < keyword_count; ++i) {
        numbers[i] = is_number_row(keyword_table[i]) ? stored_number(keyword_table[i]) : 0;
    }
    return numbers;
}

// After a file the reader took whole, every number it changed lies in the
// range its row accepts: a value outside would have been refused.
void check_stored_numbers(const std::array<int64_t, keyword_count>& before) {
    for (std::size_t i = 0; i < keyword_count; ++i) {
        const KeywordRow& row = keyword_table[i];
        if (!is_number_row(row)) continue;
        const int64_t number = stored_number(row);
        if (number == before[i]) continue;
        const Accepted& accepted = row.accepted;
        if (number < accepted.lowest || number > accepted.highest ||
            number % accepted.multiple_of != 0) {
            std::fprintf(stderr, "%s holds %lld, outside %lld to %lld\n", row.keyword,
                         static_cast<long long>(number), static_cast<long long>(accepted.lowest),
                         static_cast<long long>(accepted.highest));
            std::abort();
        }
    }
}

void start_afresh() {
    set_starting_values();
    svc_table_clear();
    results_file_name.clear();
    results_file = nullptr;
}

// The results file this input opened is closed and removed, so the private
// folder stays empty and no descriptor outlives the input.
void release_results_file() {
    if (results_file != nullptr) {
        std::fclose(results_file);
        results_file = nullptr;
        unlink(results_file_name.c_str());
    }
    results_file_name.clear();
}

// The option handler on the input's first line. "-c" is left out: it would
// open and read a file that the input names.
void handle_first_line(const uint8_t* data, std::size_t size) {
    std::size_t length = 0;
    while (length < size && length < most_argument_bytes && data[length] != '\n') {
        ++length;
    }
    std::vector<char> argument(data, data + length);
    argument.push_back('\0');
    if (argument[0] == '-' && std::toupper(static_cast<unsigned char>(argument[1])) == 'C') {
        return;
    }
    handle_option(argument.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::make_private_folder("command_file_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!names_only_private_files(data, size) || !at_most_one_outfile(data, size)) {
        return 0;
    }
    start_afresh();
    handle_first_line(data, size);

    // A copy, one byte longer than the input, so an empty input still gets
    // a stream (an empty one).
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::FILE* stream = fmemopen(text.data(), size, "r");
    if (stream == nullptr) {
        std::perror("fmemopen");
        std::abort();
    }

    fuzz::enter_private_folder();
    const std::array<int64_t, keyword_count> before = stored_numbers();
    bool refused = false;
    try {
        load_command_file(stream);
    } catch (const ErrorExit&) {
        refused = true;
    }
    std::fclose(stream);
    if (!refused) {
        check_stored_numbers(before);
    }
    release_results_file();
    fuzz::leave_private_folder();
    return 0;
}
