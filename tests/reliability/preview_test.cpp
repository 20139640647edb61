// A preview ends as its run would: on damaged and hostile boards, each tool's --dry-run and then
// its --yes run on the same board give the same status and the same reasons on standard error,
// and the preview changes nothing, not even a time stamp; its JSON document is valid and says
// the same. The real programs run in children. The cases only POSIX can arrange are in
// preview_posix_test.cpp.
#include "preview_run.h"

#include "config_record.h"
#include "json_reader.h"
#include "program_run.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace mvx::previews {
namespace {

namespace fs = std::filesystem;

// The programs end their lines of standard error as the host ends a line.
#if defined(_WIN32)
constexpr const char* kLineEnd = "\r\n";
#else
constexpr const char* kLineEnd = "\n";
#endif

// A value written back as compact JSON, so that two documents' parts compare as text and a
// difference shows where it is.
std::string jsonText(const test::JsonValue& value) {
    using Kind = test::JsonValue::Kind;
    switch (value.kind) {
    case Kind::Null:
        return "null";
    case Kind::Boolean:
        return value.boolean ? "true" : "false";
    case Kind::Number:
        return value.integer ? std::to_string(*value.integer) : std::to_string(value.number);
    case Kind::String:
        return '"' + value.text + '"';
    case Kind::Array: {
        std::string text = "[";
        for (const test::JsonValue& item : value.items)
            text += (text.size() > 1 ? ",\n" : "") + jsonText(item);
        return text + "]";
    }
    case Kind::Object: {
        std::string text = "{";
        for (const test::JsonValue::Member& member : value.members)
            text += (text.size() > 1 ? "," : "") + member.name + ":" + jsonText(member.value);
        return text + "}";
    }
    }
    return "?";
}

// What a document says was done, or would be: its counts and its changes, one by one.
std::string doneText(const test::JsonValue& document) {
    const test::JsonValue* summary = document.find("summary");
    const test::JsonValue* changes = document.find("changes");
    return "summary " + (summary ? jsonText(*summary) : "none") + "\nchanges " +
           (changes ? jsonText(*changes) : "none");
}

} // namespace

std::vector<Case> portableCases() {
    const auto nothing = [](const std::string&) { return done(); };
    return {
        {"a good board", nothing},
        {"no USERS",
         [](const std::string& b) {
             fs::remove(b + "/USERS");
             return done();
         }},
        {"no CONFIG.BBS",
         [](const std::string& b) {
             fs::remove(b + "/CONFIG.BBS");
             return done();
         }},
        {"a short CONFIG.BBS", nothing, false, -1, 4000},
        {"an upload factor of 0", nothing, false, -1, 5633, 0},
        {"a partial last USERS record",
         [](const std::string& b) {
             std::ofstream(b + "/USERS", std::ios::app | std::ios::binary) << std::string(100, 'x');
             return done();
         }},
        {"a folder named USERINDX.TMP",
         [](const std::string& b) {
             fs::create_directory(b + "/USERINDX.TMP");
             return done();
         }},
        {"a USERS.SLB of the operator's own",
         [](const std::string& b) {
             fs::copy_file(b + "/USERS", b + "/USERS.SLB");
             return done();
         }},
        {"a partial last AREA1.1 record",
         [](const std::string& b) {
             std::ofstream(b + "/AREA1.1", std::ios::app | std::ios::binary)
                 << std::string(100, 'x');
             return done();
         },
         false, -1, 5633, 10, 73},
        {"AREA1.1 marked read-only",
         [](const std::string& b) {
             fs::permissions(b + "/AREA1.1", fs::perms::all, fs::perm_options::remove);
             fs::permissions(b + "/AREA1.1", fs::perms::owner_read, fs::perm_options::add);
             return done();
         },
         false, -1, 5633, 10, 0},
        {"the area-list folder on a drive that is not mapped",
         [](const std::string& b) {
             // The board maker maps every drive it is given: CONFIG.BBS is pointed there after.
             const std::string folder = "Q:\\DATA\\";
             std::fstream config(b + "/CONFIG.BBS",
                                 std::ios::in | std::ios::out | std::ios::binary);
             config.seekp(ConfigRecord::kAreaListDirOffset);
             config.put(static_cast<char>(folder.size()))
                 .write(folder.data(), static_cast<std::streamsize>(folder.size()));
             return config ? done() : nullptr;
         },
         false, -1, 5633, 10, 66},
    };
}

// Every case gets a board of the same size; nothing but the length of CONFIG.BBS and the upload
// factor varies.
board::BoardPlan planFor(const Case& c) {
    board::BoardPlan plan;
    plan.users = 8;
    plan.mails = 10;
    plan.sections = 2;
    plan.areasPerSection = 2;
    plan.filesPerArea = 3;
    plan.areaListDir = "DATA\\";
    plan.configBytes = static_cast<int>(c.configBytes);
    plan.uploadFactor = c.uploadFactor;
    return plan;
}

void expectPreviewEndsAsItsRun(const Case& c, const char* tool) {
    SCOPED_TRACE(std::string(c.name) + ", " + tool);
    const test::TempFolder scratch;
    const std::string board = scratch.pathOf("board");
    ASSERT_TRUE(test::makeTestBoard(planFor(c), board));
    if (c.asUser >= 0)
        fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::add);
    const Arrangement arranged = c.arrange(board);
    ASSERT_TRUE(arranged) << "could not arrange: " << std::strerror(errno);

    const std::string program = std::string(MORVALUX_BIN_DIR) + "/" + tool;
    test::RunPlan plan;
    plan.asUser = c.asUser;
    const auto before = test::folderState(board);
    const test::ProgramRun preview = test::runProgram(board, {program, "--dry-run"}, "", plan);
    // Only a file's owner, or root, may read it without moving its access time.
    if (c.asUser < 0) {
        const auto after = test::folderState(board);
        for (const auto& [name, state] : before) {
            const auto found = after.find(name);
            EXPECT_TRUE(found != after.end() && found->second == state)
                << name << " changed in the preview";
        }
        EXPECT_EQ(after.size(), before.size()) << "the preview added or removed entries";
    }
    // The preview's document, read only as well: valid on every board,
    // with the preview's status and its reasons.
    const test::ProgramRun document =
        test::runProgram(board, {program, "--dry-run", "--json"}, "", plan);
    std::string problem;
    const auto parsed = test::parseJson(document.out, &problem);
    if (!parsed) {
        ADD_FAILURE() << problem << "\n" << document.out;
    } else {
        EXPECT_EQ((*parsed)["status"].asInt(), preview.exitStatus);
        std::string reasons;
        for (const test::JsonValue& reason : (*parsed)["reasons"].asArray())
            reasons += std::string(tool) + ": " + reason.asText() + kLineEnd;
        EXPECT_EQ(reasons, preview.err);
        EXPECT_EQ(document.err, preview.err);
    }
    const test::ProgramRun run = test::runProgram(board, {program, "--yes", "--json"}, "", plan);
    EXPECT_EQ(preview.exitStatus, run.exitStatus) << "preview:\n"
                                                  << preview.out << preview.err << "run:\n"
                                                  << run.out << run.err;
    EXPECT_EQ(preview.err, run.err) << "preview:\n" << preview.out;
    if (c.tollsetStatus >= 0 && std::string_view(tool) == "tollset") {
        EXPECT_EQ(run.exitStatus, c.tollsetStatus) << run.err;
    }
    // TOLLSET's preview lists what its run reports, area by area, with the same counts,
    // failures included: a write the run cannot make is not listed as a change to come. (The
    // others' previews also list where the run would stop, which the run tells in its reasons.)
    if (std::string_view(tool) != "tollset")
        return;
    const auto done = test::parseJson(run.out, &problem);
    if (!done) {
        ADD_FAILURE() << "the run's document: " << problem << "\n" << run.out;
    } else if (parsed) {
        EXPECT_EQ(doneText(*parsed), doneText(*done));
    }
}

namespace {

TEST(Previews, EndAsTheirRunsOnDamagedAndHostileBoards) {
    for (const Case& c : portableCases())
        for (const char* tool : kTools)
            expectPreviewEndsAsItsRun(c, tool);
}

// boardcheck's looks, like the previews, leave every file's time stamps as they were, the
// access times of a board just made included (the first read of a file moves its access time
// on a file system mounted relatime, unless the reader keeps it).
TEST(Previews, BoardcheckMovesNoTimeStamp) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"."}, {"report", "."}, {"diff", ".", "."}}) {
        SCOPED_TRACE(args.front());
        const test::TempFolder scratch;
        const std::string board = scratch.pathOf("board");
        ASSERT_TRUE(test::makeTestBoard(planFor(Case{"", nullptr}), board));
        std::vector<std::string> argv{std::string(MORVALUX_BIN_DIR) + "/boardcheck"};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto before = test::folderState(board);
        const test::ProgramRun run = test::runProgram(board, argv, "");
        EXPECT_LE(run.exitStatus, 1) << run.err;
        EXPECT_EQ(test::folderState(board), before);
    }
}

} // namespace
} // namespace mvx::previews
