// boardcheck: checks a board folder without changing it; also describes one and compares two.
#include "boardcheck.h"
#include "stream_text.h"

#include <cstdio>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The lines for the operator reach each stream in the encoding its reader expects; the JSON
    // document is UTF-8 wherever it goes.
    std::ostringstream lines;
    std::ostringstream messages;
    const int status = mvx::boardcheck::runBoardcheck(args, lines, messages, &std::cout);
    std::cout << mvx::textForStream(stdout, lines.str()) << std::flush;
    std::cerr << mvx::textForStream(stderr, messages.str()) << std::flush;
    return status;
}
