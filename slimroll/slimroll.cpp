// SLIMROLL's dialogue: banner, help text, the settling of an earlier run, and the confirmation.
#include "slimroll.h"

#include "console.h"
#include "earlier_run.h"
#include "pack_run.h"
#include "slimroll_paths.h"
#include "step_status.h"

namespace mvx {
namespace {

constexpr const char* kCredit = "(c) 2026 The Morvalux maintainers";

constexpr const char* kHelpLines[] = {
    "   SLIMROLL will trim your user file and remove all deleted users.",
    "   The advantages to this are faster access times when calculating",
    "   file and message top 5 stats, deletion of msgs bases, etc.. You",
    "   should be aware that this will change a lot of your user's user",
    "   numbers. This version of SLIMROLL will adjust user email.",
};

void showBanner(Console& console) {
    console.setColour(colour::Magenta);
    console.clearScreen();
    console.lineEnd();
    console.write("SLIMROLL.EXE v1.1 - ");
    console.write(kCredit);
    console.lineEnd();
    console.lineEnd();
    console.setColour(colour::Cyan);
    for (const char* line : kHelpLines) {
        console.write(line);
        console.lineEnd();
    }
    console.lineEnd();
}

bool isAnswer(int key) {
    return key == kEnterKey || key == 'N' || key == 'n' || key == 'Y' || key == 'y';
}

// Keys until an answer; every other key, a function or cursor key with its
// scan code included, is dropped unseen.
int readAnswer(Console& console) {
    while (true) {
        const int key = console.readKey();
        if (key == 0) {
            console.readKey();
            continue;
        }
        if (isAnswer(key))
            return key;
    }
}

} // namespace

int runSlimroll(Console& console, const std::vector<std::string>& args) {
    showBanner(console);

    const auto names = userFileNames(directoryArgument(args));
    if (!names) {
        reportLine(console, "The directory argument is longer than " +
                                std::to_string(longestDirectoryArgument()) +
                                " characters; nothing was changed.");
        return slimroll::kRefused;
    }
    if (const auto status = settleEarlierRun(console, *names))
        return *status;

    console.setColour(colour::Yellow);
    console.write("Proceed to pack user file? (y/N) ");
    const int answer = readAnswer(console);
    console.lineEnd();
    if (answer != 'Y' && answer != 'y') {
        console.setColour(colour::White);
        console.write("Aborted.");
        console.lineEnd();
        return slimroll::kDeclined;
    }
    console.lineEnd();
    console.write("Packing user file. Please wait.");
    console.lineEnd();
    return packUserFile(console, *names);
}

} // namespace mvx
