// Both targets write files by name (the results file, the training file):
// each input runs inside a folder of the target's own, made at start-up and
// removed at exit, so fuzzing never touches files outside it. The folder is
// entered per input and left after it, so that libFuzzer itself (reading
// inputs named on its command line, writing its artifacts) keeps the
// caller's folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

struct PrivateFolder {
    std::string path;
    int caller_folder = -1;
};

inline PrivateFolder& private_folder() {
    static PrivateFolder folder;
    return folder;
}

[[noreturn]] inline void folder_failure(const char* what) {
    std::perror(what);
    std::abort();
}

inline void remove_private_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(private_folder().path, ignored);
}

inline void make_private_folder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" +
                          prefix + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        folder_failure("private fuzz folder");
    }
    PrivateFolder& folder = private_folder();
    folder.path = pattern;
    folder.caller_folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.caller_folder < 0) {
        folder_failure("current folder");
    }
    std::atexit(remove_private_folder);
}

inline void enter_private_folder() {
    if (chdir(private_folder().path.c_str()) != 0) {
        folder_failure("entering the private fuzz folder");
    }
}

inline void leave_private_folder() {
    if (fchdir(private_folder().caller_folder) != 0) {
        folder_failure("leaving the private fuzz folder");
    }
}

}  // namespace fuzz
