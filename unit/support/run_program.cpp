/*
 * Starts the benchmark as a child process inside a scratch folder and collects what it prints and
 * how it ends. The start step builds the argument list, prepares the descriptors and forks; the
 * finish step polls both read ends until they close or the deadline passes, then reaps the child.
 * They share only the returned process record, whose descriptors the finish step closes, so each
 * record is finished once.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so after success the string holds the real
    // folder name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing a filesystem error out of
    // the destructor.
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool ScratchDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

ProgramProcess start_program(const ScratchDir& dir, const std::vector<std::string>& args,
                             const ProgramOutput& output) {
    std::vector<std::string> argv_text;
    std::istringstream emulator(TARVIK_EMULATOR);
    // Splitting on whitespace lets the emulator setting carry its own options: "emu -a b" gives
    // three words ahead of the program, and a blank setting gives none.
    for (std::string word; emulator >> word;) {
        argv_text.push_back(word);
    }
    argv_text.push_back(TARVIK_EXE);
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    std::vector<char*> argv;
    // Pointers are taken only once argv_text is complete, since a later push_back could reallocate
    // it and leave them dangling.
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // out_fds[1] becomes the child's standard output, -1 for none; the test
    // reads out_fds[0] when it is not -1.
    int out_fds[2] = {-1, -1};
    switch (output.kind) {
    case ProgramOutput::Kind::pipe:
    case ProgramOutput::Kind::reader_gone:
        if (pipe(out_fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        if (output.kind == ProgramOutput::Kind::reader_gone) {
            // With the read end closed before the fork, no process holds it, so the child's first
            // write meets a broken pipe.
            close(out_fds[0]);
            out_fds[0] = -1;
        }
        break;
    case ProgramOutput::Kind::file:
        // Opened before the child changes folder, so a relative name resolves against the test's
        // own working directory. dup2 clears close-on-exec on the copy, so descriptor 1 survives
        // the exec.
        out_fds[1] = open(output.file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0644);
        if (out_fds[1] < 0) {
            throw std::runtime_error("cannot open " + output.file_name);
        }
        break;
    case ProgramOutput::Kind::closed:
        break;
    }
    int err_fds[2];
    if (pipe(err_fds) != 0) {
        for (const int fd : out_fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (out_fds[1] >= 0) {
            dup2(out_fds[1], STDOUT_FILENO);
        } else {
            close(STDOUT_FILENO);
        }
        dup2(err_fds[1], STDERR_FILENO);
        for (const int fd : {out_fds[0], out_fds[1], err_fds[0], err_fds[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        // A test runner may ignore SIGPIPE, and an ignored signal stays
        // ignored across exec.
        signal(SIGPIPE, SIG_DFL);
        if (chdir(dir.path().c_str()) != 0) {
            // _exit skips the exit handlers and stdio buffers inherited from the test, which would
            // otherwise run or be flushed twice.
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write ends, or the reads in finish_program would never see end of
    // file.
    if (out_fds[1] >= 0) {
        close(out_fds[1]);
    }
    close(err_fds[1]);
    return ProgramProcess{pid, out_fds[0], err_fds[0]};
}

ProgramRun finish_program(const ProgramProcess& process) {
    const pid_t pid = process.pid;
    // Both pipes are drained together: a child that fills one of them while
    // the other is being read would otherwise block for ever.
    ProgramRun run;
    // One deadline covers all the polling and counts from this call, not from the start of the
    // child.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_program_timeout_seconds);
    // poll skips a negative descriptor and sets its revents to 0, so -1 marks a stream that is
    // absent or finished.
    pollfd fds[2] = {{process.out_fd, POLLIN, 0}, {process.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.output, &run.errors};
    int open_count = (process.out_fd >= 0 ? 1 : 0) + (process.err_fd >= 0 ? 1 : 0);
    char buffer[4096];
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            break;
        }
        const int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            // A hang-up also sets revents; read then returns any remaining bytes first and 0 at
            // the end.
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    if (run.timed_out) {
        // Killing comes before waitpid, which would otherwise block on a hung child.
        kill(pid, SIGKILL);
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) {
            close(f.fd);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && !run.timed_out) {
        run.exit_status = WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status) && !run.timed_out) {
        run.end_signal = WTERMSIG(status);
    }
    if (!run.errors.empty()) {
        std::fwrite(run.errors.data(), 1, run.errors.size(), stderr);
    }
    return run;
}

ProgramRun run_program(const ScratchDir& dir, const std::vector<std::string>& args,
                       const ProgramOutput& output) {
    return finish_program(start_program(dir, args, output));
}

bool run_program_emulated() {
    return TARVIK_EMULATOR[0] != '\0';
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        // An empty line is kept but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
