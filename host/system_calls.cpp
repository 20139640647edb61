// The system-call seam's portable part: the active table, counting, fault injection.
#include "system_calls.h"

#include "dos_codes.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace mvx::sys {
namespace {

// Sends the program's system requests to a replaceable table of functions, counting each one first
// so that a chosen call can be held, failed or made fatal. A wrapper asks faultHits before it
// turns to activeTable(); faultHits counts, then lets passGate hold the process, then consults the
// fault plan, so gates and faults share the same numbering. Plans are armed directly or, in builds
// with MORVALUX_TEST_HOOKS, read from the environment. factsAllow makes no call at all: it works
// out a permission from facts already read. The exhaustion flag at the end is set and cleared by
// callers only.
FaultPlan activePlan;
// Bit n stands for stream n: 5 means that streams 0 and 2 were closed.
unsigned streamsClosedAtStart = 0;
std::uint64_t totalCalls = 0;
std::array<std::uint64_t, kCallKinds> callsByKind{};
GatePlan activeGate;
void (*beforeGate)() = nullptr;

// Filled on first use, so code that runs during static initialisation already finds a complete
// table.
SystemCalls& activeTable() {
    static SystemCalls active = realTable();
    return active;
}

// Holds the process at the gate when this call is the one it stands before.
void passGate(Call call) {
    if (activeGate.atCalls.empty() || (activeGate.ofKind && call != activeGate.kind))
        return;
    // With a kind set, only calls of that kind count: in the order stat, open, stat, the 2nd stat
    // is reached at total call 3. The counters must already include the present call.
    const std::uint64_t reached =
        activeGate.ofKind ? callsByKind[static_cast<std::size_t>(call)] : totalCalls;
    // Only the first number is compared, and for equality, so the list has to ascend: a number the
    // counter has already passed would block those behind it.
    if (reached != activeGate.atCalls.front())
        return;
    // Makes the next number the one to wait for: {2, 4} becomes {4} after the first hold.
    activeGate.atCalls.erase(activeGate.atCalls.begin());
    // Runs before the wait, so that whoever watches the held process already sees what was
    // delivered.
    if (beforeGate != nullptr)
        beforeGate();
    waitAtGate(activeGate.path.c_str());
}

// Counts the call; answers the error it is to fail with, or 0.
HostError faultHits(Call call) {
    // Counted before anything is decided: the first call is number 1, and calls that are made to
    // fail count too.
    ++totalCalls;
    ++callsByKind[static_cast<std::size_t>(call)];
    // The gate comes before the plan, so a call chosen by both is held first and fails or kills
    // after its release.
    passGate(call);
    switch (activePlan.mode) {
    case FaultMode::None:
        return 0;
    // With atCall 3, FailOnce fails call 3 and lets call 4 through, while FailOnward fails both.
    case FaultMode::FailOnce:
        return totalCalls == activePlan.atCall ? activePlan.error : 0;
    case FaultMode::FailOnward:
        return totalCalls >= activePlan.atCall ? activePlan.error : 0;
    // The process dies before the table is reached: with atCall 2, the first call has been made
    // and the second never is.
    case FaultMode::Crash:
        if (totalCalls == activePlan.atCall)
            killThisProcess();
        return 0;
    }
    return 0;
}

#ifdef MORVALUX_TEST_HOOKS
// Kept here because a function registered with atexit takes no arguments.
std::string callCountFile;

// "N:PATH" or "N:KIND:PATH", N a call number or several in ascending order with commas between;
// a setting that cannot be read arms nothing.
void installGate(const char* setting) {
    // Collected in a local plan and armed only at the end, so a setting given up halfway leaves
    // the active gate as it was.
    GatePlan plan;
    const char* rest = setting;
    while (true) {
        char* end = nullptr;
        // strtoull gives 0 both for "0" and for text without digits, so one test refuses both; the
        // other refuses "1,1:" and "2,1:", which passGate could not serve in turn.
        const unsigned long long at = std::strtoull(rest, &end, 10);
        if (at == 0 || (!plan.atCalls.empty() && at <= plan.atCalls.back()))
            return;
        plan.atCalls.push_back(at);
        // Steps over the separator before it is checked. For the setting "1" this lands just past
        // the terminating null, so rest[-1] has to be tested before rest is read.
        rest = end + 1;
        if (*end != ',')
            break;
    }
    if (rest[-1] != ':')
        return;
    plan.path = rest;
    // The text up to the next colon is a kind only if it equals a call name in full; otherwise it
    // stays part of the path, which may therefore contain colons. "2,4:stat:/tmp/g" gives the
    // calls 2 and 4, the kind named stat and the path /tmp/g.
    const std::size_t colon = plan.path.find(':');
    for (int kind = 0; colon != std::string::npos && kind < kCallKinds; ++kind) {
        const Call call = static_cast<Call>(kind);
        if (plan.path.compare(0, colon, callName(call)) == 0) {
            plan.ofKind = true;
            plan.kind = call;
            plan.path.erase(0, colon + 1);
            break;
        }
    }
    if (!plan.path.empty())
        armGate(plan);
}

// Runs from atexit, so a process that ends by _exit or by a crash plan writes no count.
void writeCallCount() {
    if (callCountFile.empty())
        return;
    if (std::FILE* out = std::fopen(callCountFile.c_str(), "w")) {
        std::fprintf(out, "%llu\n", static_cast<unsigned long long>(totalCalls));
        std::fclose(out);
    }
}
#endif

} // namespace

// The value serves as the index, so the order of MORVALUX_CALL_KINDS must match that of Call; a
// value beyond the list gives "?".
const char* callName(Call call) {
    static constexpr const char* kNames[] = {
#define MORVALUX_CALL_NAME(kind, name) name,
        MORVALUX_CALL_KINDS(MORVALUX_CALL_NAME)
#undef MORVALUX_CALL_NAME
    };
    const auto index = static_cast<std::size_t>(call);
    return index < std::size(kNames) ? kNames[index] : "?";
}

// Hands out the table itself: an entry changed through the reference stays changed until
// restoreRealTable.
SystemCalls& table() {
    return activeTable();
}
void restoreRealTable() {
    activeTable() = realTable();
}

// atCall is compared with the running total, not counted from here. After 10 calls, a FailOnce
// plan for call 3 never fires, while FailOnward fires at the very next call; reset the counts
// first to number from 1.
void armFault(const FaultPlan& plan) {
    activePlan = plan;
}
void disarmFault() {
    activePlan = FaultPlan{};
}

void armGate(const GatePlan& plan) {
    activeGate = plan;
}
void disarmGate() {
    activeGate = GatePlan{};
}
void setBeforeGate(void (*deliver)()) {
    beforeGate = deliver;
}

std::uint64_t callCount() {
    return totalCalls;
}
std::uint64_t callCount(Call call) {
    return callsByKind[static_cast<std::size_t>(call)];
}
// Leaves armed plans in place, so a fault plan's numbers apply afresh; gate numbers already used
// up do not come back.
void resetCallCounts() {
    totalCalls = 0;
    callsByKind.fill(0);
}

// Does nothing in a build without MORVALUX_TEST_HOOKS. The fault setting is read last because its
// early returns leave the function, and the call count and gate must be set up by then.
void installFaultsFromEnvironment() {
#ifdef MORVALUX_TEST_HOOKS
    // The calls of a run are counted from here: what came before (the
    // standard streams put right at start) is the program's, not the run's.
    resetCallCounts();
    if (const std::string countFile = environmentValue("MORVALUX_CALL_COUNT"); !countFile.empty()) {
        callCountFile = countFile;
        std::atexit(writeCallCount);
    }
    if (const std::string gate = environmentValue("MORVALUX_GATE"); !gate.empty())
        installGate(gate.c_str());
    const std::string plan = environmentValue("MORVALUX_FAULT");
    if (plan.empty())
        return;
    const char* setting = plan.c_str();
    char* rest = nullptr;
    const unsigned long long at = std::strtoull(setting, &rest, 10);
    if (at == 0 || rest == nullptr || *rest != ':')
        return;
    const std::string tail(rest + 1);
    if (tail == "crash") {
        armFault({FaultMode::Crash, at, 0});
        return;
    }
    const std::size_t colon = tail.find(':');
    // Without a colon, substr takes the whole tail. "3:EIO:onward" fails every call from the 3rd
    // on, "3:EIO" only the 3rd; any mode word but "onward" also means once.
    const std::string errName = tail.substr(0, colon);
    const std::string modeName = colon == std::string::npos ? "once" : tail.substr(colon + 1);
    const HostError error = errorFromName(errName.c_str());
    // An error of 0 would read as success, so such a plan is not armed.
    if (error == 0)
        return;
    armFault({modeName == "onward" ? FaultMode::FailOnward : FaultMode::FailOnce, at, error});
#endif
}

HostError open(const char* path, OpenMode mode, FileHandle& handle) {
    // Set before the fault check, so a failed open never leaves an old handle in the caller's
    // variable.
    handle = kNoHandle;
    if (const HostError error = faultHits(Call::Open))
        return error;
    return activeTable().open(path, mode, handle);
}

HostError close(FileHandle handle) {
    if (const HostError error = faultHits(Call::Close)) {
        // A failed close still releases the handle on the hosts served; do the
        // same, so that injected faults leak no handles.
        activeTable().close(handle);
        return error;
    }
    return activeTable().close(handle);
}

HostError readAt(FileHandle handle, void* buffer, std::size_t count, FileOffset offset,
                 std::size_t& got) {
    // An injected failure must report no bytes moved, as callers may go by the count.
    got = 0;
    if (const HostError error = faultHits(Call::Read))
        return error;
    return activeTable().readAt(handle, buffer, count, offset, got);
}

HostError writeAt(FileHandle handle, const void* buffer, std::size_t count, FileOffset offset,
                  std::size_t& put) {
    put = 0;
    if (const HostError error = faultHits(Call::Write))
        return error;
    return activeTable().writeAt(handle, buffer, count, offset, put);
}

// Unlike most wrappers this one does not clear its output first, so size means something only when
// the answer is 0.
HostError fileSize(FileHandle handle, FileOffset& size) {
    if (const HostError error = faultHits(Call::FileSize))
        return error;
    return activeTable().fileSize(handle, size);
}

HostError pathFacts(const char* path, PathFacts& facts) {
    facts = PathFacts{};
    if (const HostError error = faultHits(Call::PathFacts))
        return error;
    return activeTable().pathFacts(path, facts);
}

HostError linkFacts(const char* path, PathFacts& facts) {
    facts = PathFacts{};
    if (const HostError error = faultHits(Call::LinkFacts))
        return error;
    return activeTable().linkFacts(path, facts);
}

HostError unlink(const char* path) {
    if (const HostError error = faultHits(Call::Unlink))
        return error;
    return activeTable().unlink(path);
}

HostError rename(const char* from, const char* to) {
    if (const HostError error = faultHits(Call::Rename))
        return error;
    return activeTable().rename(from, to);
}

HostError sync(FileHandle handle) {
    if (const HostError error = faultHits(Call::Sync))
        return error;
    return activeTable().sync(handle);
}

HostError openFolder(const char* path, FolderHandle& folder) {
    folder = nullptr;
    if (const HostError error = faultHits(Call::OpenFolder))
        return error;
    return activeTable().openFolder(path, folder);
}

HostError readFolder(FolderHandle folder, FolderEntry& entry, bool& end) {
    end = false;
    if (const HostError error = faultHits(Call::ReadFolder))
        return error;
    return activeTable().readFolder(folder, entry, end);
}

HostError closeFolder(FolderHandle folder) {
    // As in close, the folder is really closed even when the fault reports an error; the caller
    // must not close it again.
    if (const HostError error = faultHits(Call::CloseFolder)) {
        activeTable().closeFolder(folder);
        return error;
    }
    return activeTable().closeFolder(folder);
}

HostError lock(FileHandle handle) {
    if (const HostError error = faultHits(Call::Lock))
        return error;
    return activeTable().lock(handle);
}

HostError mayWrite(const char* path) {
    if (const HostError error = faultHits(Call::MayWrite))
        return error;
    return activeTable().mayWrite(path);
}

HostError stamp(const char* path, FileStamp& stamp) {
    stamp = FileStamp{};
    if (const HostError error = faultHits(Call::Stamp))
        return error;
    return activeTable().stamp(path, stamp);
}

HostError handleStamp(FileHandle handle, FileStamp& stamp) {
    stamp = FileStamp{};
    if (const HostError error = faultHits(Call::HandleStamp))
        return error;
    return activeTable().handleStamp(handle, stamp);
}

HostError link(const char* existing, const char* newName) {
    if (const HostError error = faultHits(Call::Link))
        return error;
    return activeTable().link(existing, newName);
}

HostError replaceCheck(const char* path, ReplaceObstacle& obstacle) {
    obstacle = ReplaceObstacle::None;
    if (const HostError error = faultHits(Call::ReplaceCheck))
        return error;
    return activeTable().replaceCheck(path, obstacle);
}

HostError lockShared(FileHandle handle) {
    if (const HostError error = faultHits(Call::LockShared))
        return error;
    return activeTable().lockShared(handle);
}

HostError readAccess(const char* path, AccessFacts& facts) {
    facts = AccessFacts{};
    if (const HostError error = faultHits(Call::ReadAccess))
        return error;
    return activeTable().readAccess(path, facts);
}

HostError applyAccess(FileHandle handle, const AccessFacts& facts) {
    if (const HostError error = faultHits(Call::ApplyAccess))
        return error;
    return activeTable().applyAccess(handle, facts);
}

HostError ownershipReach(const AccessFacts& facts, OwnershipReach& reach) {
    reach = OwnershipReach{};
    if (const HostError error = faultHits(Call::OwnershipReach))
        return error;
    return activeTable().ownershipReach(facts, reach);
}

HostError openStandardStreams() {
    if (const HostError error = faultHits(Call::StandardStreams))
        return error;
    unsigned closed = 0;
    const HostError error = activeTable().openStandardStreams(closed);
    // Added to what is known, even if the table reports an error, so a second call cannot forget
    // streams found closed by the first.
    streamsClosedAtStart |= closed;
    return error;
}

bool standardStreamClosedAtStart(int stream) {
    // The range is tested before the shift, which is undefined for a negative count.
    return stream >= 0 && stream < 3 && (streamsClosedAtStart & (1u << stream)) != 0;
}

HostError changeFolder(const char* path) {
    if (const HostError error = faultHits(Call::ChangeFolder))
        return error;
    return activeTable().changeFolder(path);
}

// However long the list, this is one counted call.
HostError holders(const std::vector<std::string>& paths, HolderSurvey& survey) {
    survey = HolderSurvey{};
    if (const HostError error = faultHits(Call::Holders))
        return error;
    return activeTable().holders(paths, survey);
}

HostError userIdentity(const char* name, UserIdentity& identity) {
    identity = UserIdentity{};
    if (const HostError error = faultHits(Call::UserIdentity))
        return error;
    return activeTable().userIdentity(name, identity);
}

namespace {

// The POSIX access ACL's entries as the kernel keeps them in its extended attribute: a 4-byte
// version (2), then 8-byte entries of a tag, the permission bits and the user or group id.
struct AclEntry {
    std::uint16_t tag = 0;
    std::uint16_t permission = 0;
    // Matters only for entries that name a user or group.
    std::uint32_t id = 0;
};
constexpr std::uint16_t kAclUser = 0x02;
constexpr std::uint16_t kAclGroupObject = 0x04;
constexpr std::uint16_t kAclGroup = 0x08;
constexpr std::uint16_t kAclMask = 0x10;
constexpr std::uint16_t kAclOther = 0x20;

// Starts at the highest byte, so the bytes 34 12 (hex) give 0x12 and then 0x1234 on any host. The
// cast keeps a byte of 0x80 or more from spreading its sign. The caller must make sure that size
// bytes exist from at.
std::uint32_t littleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Empty if the attribute is absent, too short or of another version; factsAllow then judges by the
// mode alone.
std::vector<AclEntry> accessAclOf(const AccessFacts& facts) {
    std::vector<AclEntry> entries;
    for (const AccessFacts::Attribute& attribute : facts.attributes) {
        if (attribute.name != "system.posix_acl_access" || attribute.value.size() < 4 ||
            littleEndian(attribute.value, 0, 4) != 2)
            continue;
        // A value of 44 bytes gives five entries, at 4, 12, 20, 28 and 36; an incomplete one at
        // the end is dropped.
        for (std::size_t at = 4; at + 8 <= attribute.value.size(); at += 8)
            entries.push_back({static_cast<std::uint16_t>(littleEndian(attribute.value, at, 2)),
                               static_cast<std::uint16_t>(littleEndian(attribute.value, at + 2, 2)),
                               littleEndian(attribute.value, at + 4, 4)});
    }
    return entries;
}

// Looks at groups alone, so that list has to include the user's primary group.
bool inGroup(const UserIdentity& identity, std::uint32_t group) {
    for (const std::uint32_t member : identity.groups)
        if (member == group)
            return true;
    return false;
}

} // namespace

// The first class that fits the user decides, with no second chance in a later one: under mode
// 0604 a member of the file's group may not read, though strangers may.
bool factsAllow(const AccessFacts& facts, const UserIdentity& identity, unsigned want) {
    want &= 7;
    if (identity.user == 0) // root: all but running (searching) where no one may
        return (want & WantSearch) == 0 || (facts.mode & 0111) != 0;
    const std::vector<AclEntry> acl = accessAclOf(facts);
    // All wanted bits must be there: wanting 6 against a permission of 4 is refused.
    const auto grants = [want](unsigned permission) { return (permission & want) == want; };
    // Comes before the ACL is consulted, because neither its named entries nor its mask limit the
    // owner.
    if (identity.user == facts.owner)
        return grants((facts.mode >> 6) & 7);
    if (acl.empty()) {
        if (inGroup(identity, facts.group))
            return grants((facts.mode >> 3) & 7);
        return grants(facts.mode & 7);
    }
    // With an ACL, the mode's group bits are its mask.
    unsigned mask = 7;
    // Without a mask entry 7 stays and takes nothing away. An entry of 6 under a mask of 4 leaves
    // 4: reading, but no writing.
    for (const AclEntry& entry : acl)
        if (entry.tag == kAclMask)
            mask = entry.permission;
    // A user's own entry settles the matter even when it refuses; the groups are not asked.
    for (const AclEntry& entry : acl)
        if (entry.tag == kAclUser && entry.id == identity.user)
            return grants(entry.permission & mask);
    bool groupMatched = false;
    for (const AclEntry& entry : acl) {
        const bool member = (entry.tag == kAclGroupObject && inGroup(identity, facts.group)) ||
                            (entry.tag == kAclGroup && inGroup(identity, entry.id));
        if (!member)
            continue;
        groupMatched = true;
        // One entry has to grant everything wanted: reading from one group and writing from
        // another do not add up to both.
        if (grants(entry.permission & mask))
            return true;
    }
    // A member whom no group entry satisfied is refused here and does not fall through to the
    // entry for others.
    if (groupMatched)
        return false;
    // The mask does not apply to others.
    for (const AclEntry& entry : acl)
        if (entry.tag == kAclOther)
            return grants(entry.permission);
    return false;
}

namespace {
// Once set, it stays set until forgetExhaustion, so it can be asked about long after the failure.
bool exhausted = false;
} // namespace

// Only classifies the code; recording it is left to noteExhaustion.
bool isExhaustion(std::uint16_t code) {
    return code == dos::kTooManyOpenFiles || code == dos::kNotEnoughMemory;
}

bool exhaustionMet() {
    return exhausted;
}

void forgetExhaustion() {
    exhausted = false;
}

void noteExhaustion() {
    exhausted = true;
}

} // namespace mvx::sys
