// Times SLIMROLL's one-pass mail renumbering against one renumberEmail pass per kept user.
//
// Usage: renumber-bench FOLDER [--runs N] [--one-pass-only]
// FOLDER holds a board (USERS and EMAIL). The kept users are found first, outside
// the timed parts; then each way renumbers a scratch copy of EMAIL, the outputs are
// compared, and one tab-separated line is printed:
//   users mails kept onePassSeconds perUserSeconds same
// perUserSeconds is "-" with --one-pass-only; same is "yes", "no" or "-".
#include "email_record.h"
#include "email_renumber.h"
#include "io_status.h"
#include "mail_map.h"
#include "record_file.h"
#include "step_status.h"
#include "user_record.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both scratch files are made in the board's folder and removed at the end of main.
constexpr const char* kOnePassOutput = "BENCH1.TMP";
constexpr const char* kPerUserOutput = "BENCH2.TMP";

// The number a user has in USERS and the one it gets once the deleted users before it are gone.
struct Move {
    std::int16_t oldNumber;
    std::int16_t newNumber;
};

// The kept users in USERS order, numbered as the packing pass numbers them.
std::vector<Move> keptUsers(std::uint32_t& users) {
    mvx::RecordFile file;
    file.setName("USERS");
    file.openExisting(mvx::UserRecord::kSize);
    std::vector<Move> moves;
    users = 0;
    // An open that failed shows up here as a latched code; the result is then no moves and no
    // users.
    if (mvx::takeIoStatus() != 0)
        return moves;
    const std::uint64_t records = file.sizeInRecords();
    mvx::UserRecord user;
    // Reads follow one another, so this one must be made for the loop's first read to return
    // record 1.
    file.readRecord(user.bytes); // record 0 belongs to no user
    std::int32_t newNumber = 0;
    // 32767 is the highest user number that fits in 16 bits, so both casts below keep their value.
    for (std::uint64_t i = 1; i < records && i <= 32767; ++i) {
        file.readRecord(user.bytes);
        ++users;
        // Deleted users count in users but use up no new number: with user 2 of 3 deleted, the
        // moves are 1 to 1 and 3 to 2.
        if (!mvx::isDeleted(user))
            moves.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(++newNumber)});
    }
    file.close();
    // Clears whatever the reads latched, so it cannot reach the timed passes.
    mvx::takeIoStatus();
    return moves;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time covers building the map, opening, copying and closing, all of which the one-pass way
// needs.
double onePass(const std::vector<Move>& moves) {
    const auto start = Clock::now();
    mvx::slimroll::MailNumberMap map;
    for (const Move& move : moves)
        map.record(move.oldNumber, move.newNumber);
    mvx::RecordFile from;
    from.setName("EMAIL");
    from.openExisting(mvx::EmailRecord::kSize);
    mvx::RecordFile to;
    to.setName(kOnePassOutput);
    to.create(mvx::EmailRecord::kSize);
    mvx::program::StepFailure failure;
    if (!mvx::slimroll::copyRenumbered(from, "EMAIL", to, kOnePassOutput, map, failure))
        std::fprintf(stderr, "renumber-bench: %s %s failed with %u\n", failure.verb.c_str(),
                     failure.file.c_str(), static_cast<unsigned>(failure.code));
    to.close();
    from.close();
    mvx::takeIoStatus();
    return secondsSince(start);
}

double perUser(const std::vector<Move>& moves) {
    // Renumbering works in place, so every run needs a fresh copy of EMAIL. The copy is made
    // before the clock starts and is not part of the time.
    fs::copy_file("EMAIL", kPerUserOutput, fs::copy_options::overwrite_existing);
    const auto start = Clock::now();
    mvx::RecordFile email;
    email.setName(kPerUserOutput);
    email.openExisting(mvx::EmailRecord::kSize);
    // The order matters. Old numbers rise and a new number is never above its old one, so a number
    // just given is not moved again: 3 becomes 2 before 4 becomes 3. In reverse, mail for 4 would
    // end at 2.
    for (const Move& move : moves)
        mvx::slimroll::renumberEmail(email, move.oldNumber, move.newNumber);
    email.close();
    mvx::takeIoStatus();
    return secondsSince(start);
}

std::string contentsOf(const char* name) {
    // Binary mode and the unformatted iterators keep every byte, blanks and line ends included.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values come in by copy, so sorting leaves the caller's order alone. They must not be empty.
// An even count takes the mean of the middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: renumber-bench FOLDER [--runs N] [--one-pass-only]\n");
        return 2;
    }
    int runs = 3;
    bool perUserToo = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        // The count is raised to at least 1, so that median has a value to work on.
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--one-pass-only")
            perUserToo = false;
    }
    std::error_code error;
    // The board's files and the scratch files are named without a path, so the folder must be
    // entered before any is opened.
    fs::current_path(argv[1], error);
    if (error) {
        std::fprintf(stderr, "renumber-bench: cannot enter %s\n", argv[1]);
        return 2;
    }

    std::uint32_t users = 0;
    const std::vector<Move> moves = keptUsers(users);
    // On an error file_size returns a meaningless value, so mails counts only after the check
    // below. The division leaves out a partial last record.
    const std::uintmax_t mails = fs::file_size("EMAIL", error) / mvx::EmailRecord::kSize;
    if (error) {
        std::fprintf(stderr, "renumber-bench: no EMAIL in %s\n", argv[1]);
        return 2;
    }

    std::vector<double> onePassTimes;
    std::vector<double> perUserTimes;
    // The two ways take turns within each run, so a slow spell of the machine is more likely to
    // touch both.
    for (int run = 0; run < runs; ++run) {
        onePassTimes.push_back(onePass(moves));
        if (perUserToo)
            perUserTimes.push_back(perUser(moves));
    }
    std::string same = "-";
    // The files compared are those of the last run, so this must come before they are removed.
    if (perUserToo)
        same = contentsOf(kOnePassOutput) == contentsOf(kPerUserOutput) ? "yes" : "no";
    fs::remove(kOnePassOutput, error);
    fs::remove(kPerUserOutput, error);

    std::printf("%u\t%ju\t%zu\t%.6f\t", users, mails, moves.size(), median(onePassTimes));
    if (perUserToo)
        std::printf("%.6f\t%s\n", median(perUserTimes), same.c_str());
    else
        std::printf("-\t-\n");
    return 0;
}
