// Runs the built benchmark as a child process for end-to-end tests: in a
// fresh scratch folder, with an optional command file, capturing standard
// output, standard error and the exit status.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramRun {
    std::string output;   // everything the program wrote to standard output
    int exit_status = -1; // -1 when it did not exit normally
    int end_signal = 0;   // the signal that ended it, 0 when it exited
    // Everything written to standard error: the program writes there only
    // when its standard output cannot be written, so other text is a
    // sanitizer's or the C library's report. It is also passed on to the
    // test's own standard error.
    std::string errors;
    bool timed_out = false; // killed after run_program_timeout_seconds
};

// Where the program's standard output goes. Only a pipe fills
// ProgramRun::output.
struct ProgramOutput {
    enum class Kind {
        pipe,         // read by the test
        file,         // file_name opened for writing, as the shell's >NAME
        closed,       // descriptor 1 closed, as the shell's >&-
        reader_gone,  // a pipe whose reader has already ended, as in | head
    };
    Kind kind = Kind::pipe;
    std::string file_name;
};

// A run still going after this long is taken as hung and killed, so that a
// hang fails its test instead of blocking the whole suite.
constexpr int run_program_timeout_seconds = 120;

// A scratch folder made for one test and removed with it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string path_;
};

// Runs the program in dir with the given arguments (no shell involved), with
// SIGPIPE at its default action as a shell leaves it.
// A run killed for taking too long has exit_status -1 and timed_out set.
ProgramRun run_program(const ScratchDir& dir, const std::vector<std::string>& args,
                       const ProgramOutput& output = {});

// The same in two steps, for a test that watches the program while it runs:
// start_program returns at once with the read ends of its standard output
// and standard error; finish_program drains both, closes them and waits.
struct ProgramProcess {
    pid_t pid;
    int out_fd;  // -1 when standard output is not a pipe the test reads
    int err_fd;
};
ProgramProcess start_program(const ScratchDir& dir, const std::vector<std::string>& args,
                             const ProgramOutput& output = {});
ProgramRun finish_program(const ProgramProcess& process);

// True when the program runs through an emulator (the ARM cross build):
// there every run is many times slower than a native one.
bool run_program_emulated();

// Splits text into lines at '\n'; a last line without '\n' is kept.
std::vector<std::string> split_lines(const std::string& text);
