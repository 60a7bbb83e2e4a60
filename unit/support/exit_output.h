// Helpers for tests of paths that end the process: the program's messages go
// to standard output, while gtest's death tests match standard error.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// A death-test pattern that matches exactly this text and nothing more.
inline std::string exactly(const std::string& text) {
    std::string pattern = "^";
    for (char c : text) {
        if (c != '\0' && std::strchr(".[]{}()\\*+?^$|", c) != nullptr) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern + "$";
}

// Call first inside a death statement: what the code then prints on standard
// output reaches the stream that the death test matches.
inline void stdout_to_stderr() {
    std::fflush(stdout);
    dup2(2, 1);
}
