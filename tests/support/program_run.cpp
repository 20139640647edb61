// What every host's runner shares: input given as bytes, and a program's output as lines.
#include "program_run.h"

#include <sstream>

namespace mvx::test {

ProgramRun runProgram(const std::string& folder, const std::vector<std::string>& argv,
                      const std::string& input, RunPlan plan) {
    plan.input = input;
    return runProgram(folder, argv, plan);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace mvx::test
