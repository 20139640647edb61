// Memory that runs out anywhere in a program: a reserve kept from the start, and the one line.
#pragma once

#include <new>

namespace mvx::program {

// What the rest of a run leaves when memory runs out: a tool's run may have begun work on the
// board that the next run finishes or undoes; a check changes nothing.
enum class RunKind : unsigned char { ChangesBoard, ChangesNothing };

// Keeps memory back, so that the exception that says memory ran out, and the way out after it,
// have room (the runtime's own reserve for exceptions is made before main and may be missing
// when the program barely fits): the first allocation that fails gives it back and throws
// std::bad_alloc. False when not even the reserve could be had.
bool keepMemoryReserve();
// The one line on standard error, "NAME: out of memory: ...", made without memory; gives 71.
int sayOutOfMemory(const char* programName, RunKind kind);

// Runs body (returning the exit status) with the reserve kept from before it starts; memory that
// runs out, before body or in it, ends with the line and 71.
template <typename Body>
[[nodiscard]] int runWithMemoryReserve(const char* programName, RunKind kind, Body&& body) {
    if (!keepMemoryReserve())
        return sayOutOfMemory(programName, kind);
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return sayOutOfMemory(programName, kind);
    }
}

} // namespace mvx::program
