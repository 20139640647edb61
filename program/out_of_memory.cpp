// The memory kept back from a program's start, given back when memory runs out, and the line.
#include "out_of_memory.h"

#include "exit_status.h"

#include <cstdio>
#include <cstdlib>

namespace mvx::program {
namespace {

constexpr std::size_t kReserveBytes = 64 * 1024;
void* reserve = nullptr;

// Later allocations that fail fail as the runtime fails them.
void giveBackReserve() {
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

} // namespace

bool keepMemoryReserve() {
    reserve = std::malloc(kReserveBytes);
    if (reserve == nullptr)
        return false;
    std::set_new_handler(giveBackReserve);
    return true;
}

// The run's own files were let go on the way out, as a break lets them go.
int sayOutOfMemory(const char* programName, RunKind kind) {
    std::fputs(programName, stderr);
    std::fputs(": out of memory: the run stopped where it was; run it again with more memory",
               stderr);
    std::fputs(kind == RunKind::ChangesBoard ? ", and it finishes or undoes what this one began.\n"
                                             : ".\n",
               stderr);
    std::fflush(stderr);
    return exit_status::kOutOfResources;
}

} // namespace mvx::program
