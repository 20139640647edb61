// The access a user has to an entry, worked out from its owner, group, mode and access ACL.
#include "system_calls.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mvx {
namespace {

// An access ACL as the kernel's extended attribute holds it: version 2, then (tag, permission,
// id) entries of 2, 2 and 4 little-endian bytes.
std::string aclBytes(const std::vector<std::array<std::uint32_t, 3>>& entries) {
    std::string bytes{2, 0, 0, 0};
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    for (const auto& [tag, permission, id] : entries) {
        put(tag, 2);
        put(permission, 2);
        put(id, 4);
    }
    return bytes;
}

constexpr std::uint32_t kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08,
                        kMask = 0x10, kOther = 0x20, kNoId = 0xFFFFFFFF;

TEST(FactsAllow, OwnerGroupOtherRootAndTheAccessAcl) {
    const unsigned rw = sys::WantRead | sys::WantWrite;
    const unsigned wx = sys::WantWrite | sys::WantSearch;
    // A folder 0750 of user 10 and group 20, an ACL that lets user 30 write through a mask of
    // rwx, group 40 read only, and a mask that cuts user 31's rwx to read.
    const std::string acl = aclBytes({{kUserObject, 7, kNoId},
                                      {kUser, 7, 30},
                                      {kUser, 7, 31},
                                      {kGroupObject, 5, kNoId},
                                      {kGroup, 4, 40},
                                      {kMask, 7, kNoId},
                                      {kOther, 0, kNoId}});
    const std::string masked = aclBytes({{kUserObject, 7, kNoId},
                                         {kUser, 7, 31},
                                         {kGroupObject, 5, kNoId},
                                         {kMask, 4, kNoId},
                                         {kOther, 0, kNoId}});
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::string acl; // empty: none
        sys::UserIdentity user;
        unsigned want;
        bool allowed;
    };
    const Case cases[] = {
        {"the owner may write", 0750, "", {10, {99}, "owner"}, wx, true},
        {"the owner's bits alone count for the owner", 0570, "", {10, {20}, "owner"}, wx, false},
        {"a member of the group may not write", 0750, "", {11, {99, 20}, "member"}, wx, false},
        {"a member of the group may search", 0750, "", {11, {20}, "member"}, sys::WantSearch, true},
        {"others may do nothing", 0750, "", {12, {99}, "other"}, sys::WantRead, false},
        {"others' bits", 0646, "", {12, {99}, "other"}, rw, true},
        {"root reads and writes whatever the bits", 0000, "", {0, {0}, "root"}, rw, true},
        {"root searches only where someone may",
         0600,
         "",
         {0, {0}, "root"},
         sys::WantSearch,
         false},
        {"a user the ACL names may write", 0770, acl, {30, {99}, "named"}, wx, true},
        {"a group the ACL names may only read", 0770, acl, {41, {40}, "grouped"}, wx, false},
        {"a group the ACL names may read", 0770, acl, {41, {40}, "grouped"}, sys::WantRead, true},
        {"the ACL's other entry, not the mode's",
         0777,
         acl,
         {42, {99}, "other"},
         sys::WantRead,
         false},
        {"the mask cuts a named user's write", 0740, masked, {31, {99}, "masked"}, rw, false},
        {"the mask leaves a named user's read",
         0740,
         masked,
         {31, {99}, "masked"},
         sys::WantRead,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys::AccessFacts facts;
        facts.owner = 10;
        facts.group = 20;
        facts.mode = c.mode;
        if (!c.acl.empty())
            facts.attributes.push_back({"system.posix_acl_access", c.acl});
        EXPECT_EQ(sys::factsAllow(facts, c.user, c.want), c.allowed);
    }
}

} // namespace
} // namespace mvx
