// boardcheck: checks a board folder without changing it; also describes one and compares two.
#include "boardcheck.h"

#include <iostream>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return mvx::boardcheck::runBoardcheck(args, std::cout, std::cerr);
}
