// A stand-in for the window module: it says that it ran and with how many
// arguments, and ends with a code of its own, so that a test sees which
// module the program loaded and that its exit code is the program's.
#include "app/WindowModule.h"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) int VELT_WINDOW_MODULE_ENTRY(int argc, char** argv)
{
    std::printf("test window module ran with %d argument(s)\n", argc);
    return 7;
}
