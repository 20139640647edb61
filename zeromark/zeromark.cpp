// The last-read reset tool, in the stop-on-failure use of the record layer.
#include "zeromark.h"

#include "board_lock.h"
#include "check_io_status.h"
#include "console.h"
#include "dos_error.h"
#include "dos_path.h"
#include "exit_status.h"
#include "io_status.h"
#include "record_file.h"
#include "user_record.h"

#include <cstdint>
#include <source_location>
#include <string>

namespace mvx {
namespace {

// The stop-on-failure check. Exit status 2 tells that a refused run changed
// nothing, so a failure after the start never ends with it: a file gone
// missing under the run is the general failure it is.
void check(std::source_location where = std::source_location::current()) {
    if (IoStatus == dos::FileNotFound)
        latchIoStatus(dos::GeneralFailure);
    checkIoStatus(where);
}

// One console text operation, then the stop-on-failure check, as every
// operation after the open is followed.
void show(Console& console, const std::string& text) {
    console.write(text);
    check();
}

void showLine(Console& console, const std::string& text) {
    show(console, text);
    console.lineEnd();
    check();
}

void emptyLine(Console& console) {
    console.lineEnd();
    check();
}

// The records the pass visits, a partial last one included, as its end test counts them.
std::uint64_t recordsVisited(std::uint64_t bytes) {
    return bytes / UserRecord::kSize + (bytes % UserRecord::kSize != 0 ? 1 : 0);
}

bool declined(const std::string& answer) {
    return answer.empty() || answer[0] == 'n' || answer[0] == 'N';
}

} // namespace

int runZeromark(Console& console, const std::vector<std::string>& /*args*/) {
    RecordFile users;
    users.setName(kUsersFileName);
    users.openExisting(UserRecord::kSize);
    if (takeIoStatus() != 0) {
        if (const auto& clash = lastNameClash()) {
            // Two spellings and neither is USERS: which one is the board's is
            // the operator's to say.
            showLine(console, describeClash(*clash) +
                                  "; rename or remove one of them. Nothing was changed.");
            return exit_status::kRefused;
        }
        return 0; // no USERS here: nothing to do, and nothing is shown
    }

    // Held for the whole run, so that no other run changes USERS meanwhile,
    // nor replaces it with a copy made before these resets.
    BoardLock lock;
    switch (lock.acquire(kUsersLockName, kUsersFileName)) {
    case LockResult::Held:
        break;
    case LockResult::Busy:
        showLine(console, boardBusyLine(kUsersLockName));
        return exit_status::kBoardBusy;
    case LockResult::Unavailable:
        check(); // stops with the code of why
        break;
    }

    // User numbers are counted and shown in 32 bits: a USERS with more records
    // is refused whole rather than reset in part.
    const std::uint64_t bytes = users.sizeInBytes();
    check();
    if (recordsVisited(bytes) > kMostUserRecords) {
        showLine(console, "USERS holds more than " + std::to_string(kMostUserRecords) +
                              " records, more than ZEROMARK can number. Nothing was changed.");
        return exit_status::kRefused;
    }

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
    check();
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
            check();
        }
        const bool pastLastUser = users.atEnd();
        check();
        if (pastLastUser)
            break;

        const int column = console.cursorColumn();
        console.writeNumber(userNumber);
        check();
        show(console, "  ");
        console.moveCursor(column, console.cursorRow());

        users.seek(userNumber);
        check();
        users.readRecord(record.bytes);
        check();
        clearReadMarks(record);
        users.seek(userNumber);
        check();
        users.writeRecord(record.bytes);
        check();
    }

    users.close();
    check();
    emptyLine(console);
    return 0;
}

} // namespace mvx
