// make-sample-scheduler [DIR]: writes the sample scheduler folder (default
// samples/scheduler of the source tree). The output is reproducible.
#include "support/Error.h"
#include "tools/SampleScheduler.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::filesystem::path dir =
        argc > 1 ? argv[1] : std::filesystem::path(VELT_SOURCE_DIR) / "samples" / "scheduler";
    try {
        velt::tools::MakeSampleScheduler(dir);
    } catch (const std::exception& e) {
        std::cerr << "make-sample-scheduler: " << e.what() << "\n";
        return 1;
    }
    std::cout << "wrote " << dir.string() << "\n";
    return 0;
}
