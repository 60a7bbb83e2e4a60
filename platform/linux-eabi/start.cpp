// The C side of the ARM deliverables' start-up (start.S calls it before
// main): the environment, then the init arrays, which run the C++ static
// constructors, with the fini arrays registered to run at exit.
#include <cstdlib>

extern "C" {
extern char** environ;
void __libc_init_array();
void __libc_fini_array();
void linux_eabi_setup(char** envp);
}

extern "C" void linux_eabi_setup(char** envp) {
    environ = envp;
    std::atexit(__libc_fini_array);
    __libc_init_array();
}
