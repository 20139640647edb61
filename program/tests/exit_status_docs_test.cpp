// The exit statuses the manual pages, docs/guides/json.md and the example service list, held to
// each program's one table of them (the table --help prints).
#include "boardcheck.h"
#include "command_line.h"
#include "tool_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace mvx::program {
namespace {

std::string fileText(const std::string& relative) {
    std::ifstream in(std::string(MORVALUX_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<int> tableStatuses(std::span<const ExitStatus> own) {
    std::set<int> numbers;
    for (const ExitStatus& row : exitStatusesOf(own))
        if (row.status != kOtherStatuses)
            numbers.insert(row.status);
    return numbers;
}

// The numbers the page's EXIT STATUS section gives a paragraph of its own (".TP", ".B 74").
std::set<int> manualStatuses(const std::string& page) {
    const std::size_t start = page.find(".SH \"EXIT STATUS\"") != std::string::npos
                                  ? page.find(".SH \"EXIT STATUS\"")
                                  : page.find(".SH EXIT STATUS");
    EXPECT_NE(start, std::string::npos) << "no EXIT STATUS section";
    if (start == std::string::npos)
        return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    const std::string section = page.substr(start, end - start);
    std::set<int> numbers;
    const std::regex tagged(R"(\.TP\n\.B (\d+)\n)");
    for (std::sregex_iterator at(section.begin(), section.end(), tagged), done; at != done; ++at)
        numbers.insert(std::stoi((*at)[1]));
    return numbers;
}

std::set<int> numbersIn(const std::string& text) {
    std::set<int> numbers;
    const std::regex number(R"(\d+)");
    for (std::sregex_iterator at(text.begin(), text.end(), number), done; at != done; ++at)
        numbers.insert(std::stoi(at->str()));
    return numbers;
}

// Each program's name and its own statuses: the tools' rows, and boardcheck's.
std::vector<std::pair<std::string, std::span<const ExitStatus>>> programs() {
    std::vector<std::pair<std::string, std::span<const ExitStatus>>> all;
    for (const Tool* tool : registeredTools())
        all.emplace_back(tool->name, tool->exitStatuses);
    all.emplace_back("boardcheck", boardcheck::exitStatuses());
    return all;
}

TEST(ExitStatusDocuments, ThePagesListTheProgramsTable) {
    const std::string json = fileText("docs/guides/json.md");
    for (const auto& [name, own] : programs()) {
        SCOPED_TRACE(name);
        const std::set<int> table = tableStatuses(own);
        ASSERT_TRUE(table.contains(74)) << "every program can lose its output";
        EXPECT_EQ(manualStatuses(fileText("docs/man/" + name + ".1")), table);
        // docs/guides/json.md: "- `tollset`: 0, 2, 5, ..." in its list of statuses.
        const std::regex listed("\n- `" + name + "`: ([0-9, ]+)");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(json, found, listed))
            << "no status list in docs/guides/json.md";
        EXPECT_EQ(numbersIn(found[1]), table);
    }
}

// The service is started again only where another run held the board (75): every other status
// a tool's table names stops the restarts.
TEST(ExitStatusDocuments, TheServiceRestartsOnlyABusyBoard) {
    const std::string unit = fileText("docs/packaging/examples/morvalux-nightly.service");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(unit, found, std::regex("\nRestartPreventExitStatus=([^\n]*)")));
    const std::set<int> prevented = numbersIn(found[1]);
    EXPECT_FALSE(prevented.contains(75));
    for (const auto& [name, own] : programs())
        for (const int status : tableStatuses(own)) {
            SCOPED_TRACE(name + " " + std::to_string(status));
            EXPECT_EQ(prevented.contains(status), status != 0 && status != 75);
        }
}

} // namespace
} // namespace mvx::program
