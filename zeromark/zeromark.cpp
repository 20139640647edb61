// The last-read reset tool, in the stop-on-failure use of the record layer.
#include "zeromark.h"

#include "check_io_status.h"
#include "console.h"
#include "io_status.h"
#include "record_file.h"
#include "user_record.h"

#include <cstdint>

namespace mvx {
namespace {

constexpr const char* kUsersName = "USERS";

// One console text operation, then the stop-on-failure check, as every
// operation after the open is followed.
void show(Console& console, const char* text) {
    console.write(text);
    checkIoStatus();
}

void showLine(Console& console, const char* text) {
    show(console, text);
    console.lineEnd();
    checkIoStatus();
}

void emptyLine(Console& console) {
    console.lineEnd();
    checkIoStatus();
}

bool declined(const std::string& answer) {
    return answer.empty() || answer[0] == 'n' || answer[0] == 'N';
}

} // namespace

int runZeromark(Console& console, const std::vector<std::string>& /*args*/) {
    RecordFile users;
    users.setName(kUsersName);
    users.openExisting(UserRecord::kSize);
    if (takeIoStatus() != 0)
        return 0; // no USERS here: nothing to do, and nothing is shown

    console.clearScreen();
    emptyLine(console);

    console.setColour(colour::Magenta);
    showLine(console, "ZEROMARK.EXE v1.0 - Sets all LASTREAD points to zero for all users.");
    emptyLine(console);

    console.setColour(colour::Cyan);
    showLine(console, "   Use this program to reset the last read pointers for all your users.");
    showLine(console, "   This means that all messages on your system will be new to each user");
    showLine(console, "   when he enters the message section. This program will also turn on");
    showLine(console, "   all subs for newscans.");
    emptyLine(console);

    console.setColour(colour::Yellow);
    show(console, "Proceed? (y/N): ");
    const std::string answer = console.readLine();
    checkIoStatus();
    emptyLine(console);
    if (declined(answer))
        return 0;

    show(console, "Working on user: ");
    console.setColour(colour::LightMagenta);

    // Wider than the board's 16-bit user numbers, so that a file of more
    // than 32,768 records is still walked record by record and never wraps
    // onto record numbers that belong to other users.
    UserRecord record;
    for (std::int32_t userNumber = 1;; ++userNumber) {
        // After the write of the user before, the position already stands at
        // this user's record; only the first user needs the move.
        if (userNumber == 1) {
            users.seek(userNumber);
            checkIoStatus();
        }
        const bool pastLastUser = users.atEnd();
        checkIoStatus();
        if (pastLastUser)
            break;

        const int column = console.cursorColumn();
        console.writeNumber(userNumber);
        checkIoStatus();
        show(console, "  ");
        console.moveCursor(column, console.cursorRow());

        users.seek(userNumber);
        checkIoStatus();
        users.readRecord(record.bytes);
        checkIoStatus();
        clearReadMarks(record);
        users.seek(userNumber);
        checkIoStatus();
        users.writeRecord(record.bytes);
        checkIoStatus();
    }

    users.close();
    checkIoStatus();
    emptyLine(console);
    return 0;
}

} // namespace mvx
