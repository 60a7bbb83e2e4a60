// The command line: "-v" turns the statistics on, "-c<FILE>" reads a command
// file at once; anything else ends the program with the usage text.
#include "harness/harness.h"

#include <cstdlib>

int handle_option(char* argument) {
    if (argument[0] != '-') {
        return -1;
    }
    // The whole rest is upper-cased before the letter is looked at, so the
    // command file's name is upper case too.
    upcase_in_place(argument + 1);
    switch (argument[1]) {
    case 'V':
        verbose_stats = 1;
        return 0;
    case 'C': {
        const char* name = argument + 2;
        std::FILE* stream = std::fopen(name, "r");
        if (stream == nullptr) {
            std::printf("**Error opening file: %s\n", name);
            return -1;
        }
        load_command_file(stream);
        std::fclose(stream);
        return 0;
    }
    default:
        return -1;
    }
}

void print_usage(const char* program_name) {
    std::printf("Usage: %s [-v] [-c<FILE>]\n", program_name != nullptr ? program_name : "");
    std::printf(" -v = verbose\n");
    std::printf(" -c = input parameters thru command file <FILE>\n");
    std::exit(0);
}
