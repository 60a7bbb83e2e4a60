#include <cstdio>

#include "harness/harness.h"

int main(int argc, char** argv) {
    // Each line reaches a pipe or a file as it is written, as on a terminal,
    // so that a long run can be watched through tee.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    return benchmark_main(argc, argv);
}
