// Services every test uses: aligned memory blocks with their table, the
// block-file operations, the error report and exit, the stopwatch with its
// tick conversions, and the shared random generator.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Error codes -------------------------------------------------------------

enum : int {
    SVC_OK = 0,
    SVC_ERR_NO_MEMORY = 1,
    SVC_ERR_TABLE_FULL = 2,
    SVC_ERR_NOT_IN_TABLE = 3,
    SVC_ERR_FILE_CREATE = 10,
    SVC_ERR_FILE_READ = 11,
    SVC_ERR_FILE_WRITE = 12,
    SVC_ERR_FILE_OPEN = 13,
    SVC_ERR_FILE_SEEK = 14,
};

// ---- Memory blocks -------------------------------------------------------------

constexpr int svc_table_size = 20;

struct SvcBlockTable {
    void* heap_address[svc_table_size];
    void* user_address[svc_table_size];
};

extern SvcBlockTable svc_block_table;
extern int svc_block_count;
// 0: the heap's address; 1: an odd address; n >= 2: an odd multiple of n.
extern int32_t svc_alignment;

// Fault-injection seam for the unit tests: when non-zero, svc_alloc refuses
// (code 1) any heap request larger than this many bytes. The program never
// sets it.
extern uint32_t svc_heap_limit_bytes;

// The address svc_alloc hands out for a heap block at heap_address under the
// placement rule alignment (0, 1, or n >= 2; negative values are refused
// before placement). Addresses are taken as unsigned integers.
uintptr_t svc_place_address(uintptr_t heap_address, int alignment);

void* svc_alloc(uint32_t size_bytes, int* code);
void svc_free(void* address, int* code);
void svc_move(void* dest, const void* src, uint32_t count_bytes);

// A test's buffer, or the end of the run the way a refused buffer ends every
// test: the error report with the test's label and the code, the release of
// the first held_count blocks of held (the refused address is not among
// them), then the error exit.
void* svc_alloc_or_exit(uint32_t size_bytes, const char* context, void* const* held,
                        int held_count);
void svc_table_clear();
int svc_table_add(void* heap_address, void* user_address);
int svc_table_remove(void* user_address, void** heap_address);

// Byte count of a test's buffer, checked to fit the allocator's unsigned
// 32-bit count with room for the alignment offset. A count that does not fit
// ends the process the way a refused buffer does: a message naming the
// context and whether the size or ALIGN is the cause, the release of the
// first held_count blocks of held, then the error exit.
uint32_t svc_block_bytes(uint64_t size_bytes, const char* context, void* const* held,
                         int held_count);

// ---- Block files -----------------------------------------------------------------

void svc_file_create(const char* name, int* code);
std::FILE* svc_file_open(const char* name, int* code);
void svc_file_close(std::FILE* file, int* code);
void svc_file_read(std::FILE* file, int32_t offset_bytes, uint32_t count_bytes,
                   void* buffer, int* code);
void svc_file_write(std::FILE* file, int32_t offset_bytes, uint32_t count_bytes,
                    const void* buffer, int* code);

// ---- Error report and exit ---------------------------------------------------------

void svc_error_report(const char* context, int code);
[[noreturn]] void svc_error_exit();

// ---- Stopwatch -------------------------------------------------------------------

// Ticks are processor time, 1,000,000 per second, unsigned 32-bit, wrapping.
constexpr uint32_t svc_ticks_per_second = 1000000;

// A clock that reports processor time as not available ends the run, at
// either reading, with a message and svc_error_exit.
uint32_t svc_stopwatch_start();
// Elapsed ticks between two readings, modulo 2^32: an interval during which
// the count wraps still yields its true length.
constexpr uint32_t svc_ticks_between(uint32_t start_ticks, uint32_t reading_ticks) {
    return static_cast<uint32_t>(reading_ticks - start_ticks);
}
uint32_t svc_stopwatch_stop(uint32_t start_ticks);
uint32_t svc_ticks_whole_seconds(uint32_t ticks);
double svc_ticks_seconds(uint32_t ticks);

// The stop test of every calibration loop: a pass is long enough only when
// its ticks are strictly more than min_ticks (compared unsigned).
constexpr bool svc_calibration_long_enough(uint32_t pass_ticks, uint32_t min_ticks) {
    return pass_ticks > min_ticks;
}

// The stop test of every measurement loop: true once the summed ticks reach
// min_run_seconds whole seconds. A sum of 0 ticks is never enough, even for
// min_run_seconds 0: a rate needs a time the clock has registered.
bool svc_measure_done(uint32_t total_ticks, uint32_t min_run_seconds);

// What one timed pass took and the work units it did.
struct SvcPassResult {
    uint32_t ticks;
    double units;
};

struct SvcMeasurement {
    uint32_t total_ticks;  // the counted passes' summed ticks
    double unit_count;     // and their summed work units
};

// The measurement loop of every test: runs pass() at least once, then again
// until the summed ticks reach min_run_seconds whole seconds. A pass that
// would carry the sum past 2^32 - 1 ticks is not counted and ends the loop:
// a wrapped sum would run on for another 4294 s or give a rate far too high,
// while the passes before it are a sound measurement of their own.
template <typename Pass>
SvcMeasurement svc_measure(uint32_t min_run_seconds, Pass pass) {
    SvcMeasurement measured{0, 0.0};
    do {
        const SvcPassResult done = pass();
        if (done.ticks > UINT32_MAX - measured.total_ticks) {
            break;
        }
        measured.total_ticks += done.ticks;
        measured.unit_count += done.units;
    } while (!svc_measure_done(measured.total_ticks, min_run_seconds));
    return measured;
}

// ---- Calendar ----------------------------------------------------------------------

// The run's local date and time as asctime writes it, with its own newline;
// "unknown\n" when the calendar cannot be read.
const char* svc_run_date_text();

// ---- Random generator --------------------------------------------------------------

struct RngState {
    int32_t s0;  // the value produced last
    int32_t s1;  // the value produced before it
};

extern RngState rng_state;
extern const RngState rng_start_pair;

int32_t rng_next(int reset);
int32_t rng_mod(int32_t m);
int32_t rng_abs_mod(int32_t m);
