// Runs a piece of code that ends the process (svc_error_exit) in a forked
// child, capturing everything the child writes to standard output and its
// exit status, so a test can check the exact last output of a fatal path.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

struct ChildRun {
    std::string output;   // the child's standard output, byte for byte
    int exit_status = -1; // -1 when the child did not exit normally
};

template <typename Body>
ChildRun run_in_child(Body body) {
    ChildRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return run;
    }
    // The parent's pending output must not be written a second time by the child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return run;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[1]);
        body();
        // The body was expected to end the process; mark that it did not.
        std::fflush(stdout);
        _exit(99);
    }
    close(pipe_fds[1]);
    char chunk[4096];
    ssize_t got;
    while ((got = read(pipe_fds[0], chunk, sizeof chunk)) > 0) {
        run.output.append(chunk, static_cast<size_t>(got));
    }
    close(pipe_fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exit_status = WEXITSTATUS(status);
    }
    return run;
}
