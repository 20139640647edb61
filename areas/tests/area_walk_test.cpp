// The walk over the sections: a look tells, step for step, what the run then does, and the
// failures a pass leaves are counted against the next list in both.
#include "area_walk.h"
#include "dos_error.h"
#include "io_status.h"
#include "test_board.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mvx {
namespace {

using test::areaListBytes;
using test::Bytes;
using test::costAt;
using test::fileListBytes;
using test::TempFolder;

// Every call of the walk as a line, with what the open met.
class WalkLog final : public AreaWalkVisitor {
public:
    explicit WalkLog(bool measured) : measured_(measured) {}
    std::vector<std::string> lines;

    bool measures() const override { return measured_; }
    void sectionUnopenable(int section, const std::string& list, const ListOpen& open) override {
        add("section " + std::to_string(section) + " " + list + " unopenable: " + met(open));
    }
    void sectionSkipped(int section, const std::string& list, const ListOpen& open,
                        const std::string& pending) override {
        add("section " + std::to_string(section) + " " + list + " skipped for " + pending + ": " +
            met(open));
    }
    void sectionWalked(int section, const std::string& list, std::uint64_t areas) override {
        add("section " + std::to_string(section) + " " + list + " walked, " +
            std::to_string(areas) + " areas");
    }
    void areaOpened(int, std::uint64_t area, const std::string& name,
                    const std::string& list) override {
        add("  area " + std::to_string(area) + " (" + name + ") " + list + " opened");
    }
    void areaUnopenable(int, std::uint64_t area, const std::string& name, const std::string& list,
                        const ListOpen& open) override {
        add("  area " + std::to_string(area) + " (" + name + ") " + list +
            " unopenable: " + met(open));
    }
    void areaSkipped(int, std::uint64_t area, const std::string& name, const std::string& list,
                     const ListOpen& open, const std::string& pending) override {
        add("  area " + std::to_string(area) + " (" + name + ") " + list + " skipped for " +
            pending + ": " + met(open));
    }
    void costChanges(const std::string& list, std::uint64_t record, std::int16_t now,
                     std::int16_t set, std::int32_t) override {
        add("    " + list + " " + std::to_string(record) + ": " + std::to_string(now) + " -> " +
            std::to_string(set));
    }
    void areaRecosted(int, std::uint64_t area, const std::string&, const std::string& list,
                      const RecostCounts& counts) override {
        const ListEnd end = listEnd(counts);
        add("  area " + std::to_string(area) + " " + list +
            " re-costed: " + std::to_string(counts.files) + " files, " +
            std::to_string(counts.costsChanged) + " costs, " + std::to_string(counts.records) +
            " records, end " + (end.failedStep != nullptr ? end.failedStep : "-") + " " +
            std::to_string(end.code) + " tail " + std::to_string(end.tail));
    }
    void partialAreaRecord(int, const std::string& list, std::uint64_t record, std::uint64_t bytes,
                           const std::string& phantom, const ListOpen& open) override {
        add("  " + list + " record " + std::to_string(record) + ": " + std::to_string(bytes) +
            " bytes, " + phantom + " not re-costed: " + met(open));
    }

private:
    static std::string met(const ListOpen& open) {
        return "code " + std::to_string(open.code) + (open.pending ? " pending" : "") +
               (open.failureBefore ? " after a failure" : "");
    }
    void add(std::string line) { lines.push_back(std::move(line)); }
    bool measured_;
};

class AreaWalk : public testing::Test {
protected:
    void SetUp() override { takeIoStatus(); }
    void TearDown() override { takeIoStatus(); }

    std::vector<std::string> walk(const ListAccess& access, bool measured) {
        WalkLog log(measured);
        walkAreas("", 1, access, std::nullopt, log);
        return log.lines;
    }
    void append(const std::string& name, std::size_t bytes) {
        Bytes list = folder.read(name);
        list.resize(list.size() + bytes, 0x33);
        folder.write(name, list);
    }

    TempFolder folder;
};

// Section 1: a partial last record in AREA2.1 is counted against AREA3.1. Section 2: a
// missing list, one marked read-only, and a partial area record whose phantom list is there.
// Section 3 has no area list; section 4's last list ends in a partial record, which is counted
// against section 5's area list.
void writeBoard(TempFolder& folder) {
    folder.write("AREADIR.1", areaListBytes({"One", "Two", "Three"}));
    folder.write("AREA1.1", fileListBytes({{1500, 0}, {2500, 3}}));
    folder.write("AREA2.1", fileListBytes({{4000, 0}}));
    folder.write("AREA3.1", fileListBytes({{4000, 0}}));
    folder.write("AREADIR.2", areaListBytes({"Gone", "Kept"}));
    folder.write("AREA2.2", fileListBytes({{9000, 0}}));
    folder.makeReadOnly("AREA2.2");
    folder.write("AREA3.2", fileListBytes({{9000, 0}}));
    folder.write("AREADIR.4", areaListBytes({"Four"}));
    folder.write("AREA1.4", fileListBytes({{2000, 0}}));
    folder.write("AREADIR.5", areaListBytes({"Five"}));
    folder.write("AREA1.5", fileListBytes({{2000, 0}}));
}

TEST_F(AreaWalk, ALookTellsWhatTheRunThenDoesAndWritesNothing) {
    writeBoard(folder);
    append("AREA2.1", 20);
    append("AREADIR.2", 40);
    append("AREA1.4", 10);
    const std::vector<std::string> names = folder.entries();
    std::vector<Bytes> before;
    for (const std::string& name : names)
        before.push_back(folder.read(name));

    const std::vector<std::string> looked = walk(ListAccess::looking(), true);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(folder.read(names[i]), before[i]) << names[i] << " changed by the look";
    EXPECT_EQ(IoStatus, 0) << "the look leaves the status as it found it";

    int written = 0;
    const std::vector<std::string> ran =
        walk(ListAccess::recosting([&written] { ++written; }), true);
    EXPECT_EQ(ran, looked);
    EXPECT_EQ(written, 4) << "AREA1.1's two records, AREA2.1's and AREA1.4's";
    EXPECT_EQ(costAt(folder.read("AREA1.1"), 0), 2);
    EXPECT_EQ(costAt(folder.read("AREA3.1"), 0), 0) << "skipped for AREA2.1's partial record";
    EXPECT_EQ(costAt(folder.read("AREA1.5"), 0), 0) << "its section skipped";

    // The steps where a failure is counted against the next list, as both tell them.
    const std::string shortRead = "code " + std::to_string(dos::kShortRead);
    for (const std::string& line :
         {"  area 3 (Three) AREA3.1 skipped for the partial last record of AREA2.1: " + shortRead +
              " pending after a failure",
          "  AREADIR.2 record 2: 40 bytes, AREA3.2 not re-costed: " + shortRead +
              " pending after a failure",
          "section 5 AREADIR.5 skipped for the partial last record of AREA1.4: " + shortRead +
              " pending after a failure",
          std::string("section 3 AREADIR.3 unopenable: code ") +
              std::to_string(dos::kFileNotFound)}) {
        SCOPED_TRACE(line);
        EXPECT_NE(std::find(ran.begin(), ran.end(), line), ran.end());
    }
}

// A run that keeps no record measures nothing: the same opens and passes, without the size
// requests, and a partial area record is then one more list whose open takes the short read.
TEST_F(AreaWalk, AnUnmeasuredRunWalksTheSameListsAndSkipsThePhantom) {
    writeBoard(folder);
    append("AREADIR.2", 40);
    const std::vector<std::string> ran = walk(ListAccess::recosting(), false);
    EXPECT_EQ(std::count_if(ran.begin(), ran.end(),
                            [](const std::string& line) {
                                return line.find(" opened") != std::string::npos;
                            }),
              5); // AREA1.1 to AREA3.1, and AREA1.4 and AREA1.5, whose section follows clean
    const auto phantom = std::find_if(ran.begin(), ran.end(), [](const std::string& line) {
        return line.find("AREA3.2 skipped") != std::string::npos;
    });
    ASSERT_NE(phantom, ran.end());
    EXPECT_NE(phantom->find("pending after a failure"), std::string::npos) << *phantom;
    EXPECT_EQ(costAt(folder.read("AREA3.2"), 0), 0);
    EXPECT_EQ(costAt(folder.read("AREA1.5"), 0), 2);
}

// A failure latched before the walk (a short CONFIG.BBS) is counted against section 1: a run
// has it latched, a look latches it for the walk and leaves the status as it found it.
TEST_F(AreaWalk, AFailureBeforeTheWalkSkipsSectionOne) {
    writeBoard(folder);
    WalkLog looked(true);
    latchIoStatus(dos::kAccessDenied);
    walkAreas("", 1, ListAccess::looking(), "the short read of CONFIG.BBS", looked);
    EXPECT_EQ(IoStatus, dos::kAccessDenied);
    takeIoStatus();
    ASSERT_FALSE(looked.lines.empty());
    EXPECT_EQ(looked.lines.front().rfind("section 1 AREADIR.1 skipped for the short read of "
                                         "CONFIG.BBS: code ",
                                         0),
              0u)
        << looked.lines.front();

    WalkLog ran(true);
    latchIoStatus(dos::kShortRead);
    walkAreas("", 1, ListAccess::recosting(), "the short read of CONFIG.BBS", ran);
    EXPECT_EQ(ran.lines, looked.lines);
    EXPECT_EQ(costAt(folder.read("AREA1.1"), 0), 0);
    EXPECT_EQ(costAt(folder.read("AREA1.4"), 0), 2);
}

} // namespace
} // namespace mvx
