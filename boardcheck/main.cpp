// boardcheck: checks a board folder without changing it; also describes one and compares two.
#include "boardcheck.h"
#include "break_key.h"
#include "exit_status.h"
#include "out_of_memory.h"
#include "stream_text.h"
#include "system_calls.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

int runUnguarded(int argc, char** argv) {
    // Before anything is opened, so that no file takes a closed standard stream's number.
    mvx::sys::openStandardStreams();
    // A reader that goes away makes the report lost output (74), not the end of the program.
    mvx::ignoreLostReaders();
    // In UTF-8 on every host, so that a folder named in any script is found.
    char** const words = mvx::sys::programArguments(argc, argv);
    const std::vector<std::string> args(words + 1, words + argc);
    // The lines for the operator reach each stream in the encoding its reader expects; the JSON
    // document is UTF-8 wherever it goes.
    std::ostringstream lines;
    std::ostringstream messages;
    const int status = mvx::boardcheck::runBoardcheck(args, lines, messages, &std::cout);
    std::cout << mvx::textForStream(stdout, lines.str()) << std::flush;
    std::cerr << mvx::textForStream(stderr, messages.str()) << std::flush;
    // A report that did not reach its reader is no report: a script must not
    // take it for one (a full disk behind the redirection, a closed stream).
    // Findings that were never read are no findings either; a check that
    // could not be made (2) keeps its own status.
    const bool outputLost = !std::cout.good() || mvx::sys::standardStreamClosedAtStart(1);
    if (outputLost && status != 2)
        return mvx::exit_status::kOutputLost;
    return status;
}

} // namespace

int main(int argc, char** argv) {
    return mvx::program::runWithMemoryReserve("boardcheck", mvx::program::RunKind::ChangesNothing,
                                              [&] { return runUnguarded(argc, argv); });
}
