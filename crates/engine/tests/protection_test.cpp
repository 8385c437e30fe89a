/*
 * Checks how a Protection value turns into a PDF permission bit mask and which password pairs it
 * accepts. A small helper builds each value from optional passwords and a level. The mask tests
 * then set the rights fields and compare exact bits, while the validation test walks a table of
 * values and expected messages. Nothing is shared between tests, and no document is encrypted
 * here.
 */
#include <gtest/gtest.h>

#include "quorvant_engine/protection.hpp"

namespace protection_test {

namespace {

using quorvant_crypt::SecretBytes;
using quorvant_engine::Protection;

// A nullopt password leaves its field unset, which is not the same as an empty string: `with("",
// "x")` sets an empty open password and must be refused, while `with(std::nullopt, "x")` has none
// at all.
Protection with(std::optional<std::string> open, std::optional<std::string> perms,
                std::uint8_t level = 3) {
    Protection p;
    if (open) p.open_password = SecretBytes::from_text(*open);
    if (perms) p.permissions_password = SecretBytes::from_text(*perms);
    p.level = level;
    return p;
}

TEST(Protection, PermissionBits) {
    Protection open_only = with("secret", std::nullopt);
    open_only.printing = 0;
    open_only.changes = 0;
    open_only.copy = true;
    // Without a permissions password the restrictions don't count, so every bit is set although
    // printing and changes are 0.
    EXPECT_EQ(open_only.permission_bits(), -1);

    Protection all = with(std::nullopt, "owner");
    all.printing = 2;
    all.changes = 4;
    all.copy = true;
    all.accessibility = true;
    // 0xB3C lacks 0x400, the bit that changes = 1 gives in the table below, so the levels of
    // `changes` don't simply add up.
    EXPECT_EQ(all.permission_bits(), 0xB3C);

    Protection none = with(std::nullopt, "owner");
    // This rests on the default field values: with a permissions password, whatever isn't granted
    // is denied.
    EXPECT_EQ(none.permission_bits(), 0);

    struct Row {
        std::uint8_t printing, changes;
        std::int32_t bits;
    };
    // Each row sets one field so that its bits show alone: printing 2 gives 0x800 | 0x4, and
    // changes 3 gives 0x100 | 0x20, which includes the bit of changes 2.
    for (const Row r : {Row{1, 0, 0x4}, Row{0, 1, 0x400}, Row{0, 2, 0x100}, Row{0, 3, 0x120}, Row{2, 0, 0x804}}) {
        Protection p = with(std::nullopt, "o");
        p.printing = r.printing;
        p.changes = r.changes;
        EXPECT_EQ(p.permission_bits(), r.bits);
    }
}

TEST(Protection, ValidateMessages) {
    const std::string soft_hyphen = "\u00ad";
    struct Row {
        Protection p;
        const char* message;  // nullptr: accepted
    };
    // Passwords equal as typed get the short "must be different" message; those equal only after
    // preparation get the longer one with the reason.
    const Row rows[] = {
        {with(std::nullopt, std::nullopt), "enter a password to open the document, a permissions password, or both"},
        {with("same", "same"), "the open password and the permissions password must be different"},
        {with("", "x"), "passwords can't be empty"},
        {with("valid", ""), "passwords can't be empty"},
        {with("\u00e4", std::nullopt, 1),
         "this compatibility level supports only plain ASCII passwords; use AES-256"},
        {with("ok", "tab\there", 0),
         "this compatibility level supports only plain ASCII passwords; use AES-256"},
        {with("\u00e4", std::nullopt, 3), nullptr},
        {with(soft_hyphen, std::nullopt, 3),
         "passwords can't be empty or made only of characters that passwords ignore, such as soft hyphens"},
        {with("ok", soft_hyphen, 3),
         "passwords can't be empty or made only of characters that passwords ignore, such as soft hyphens"},
        // Different as typed, the same once prepared: a soft hyphen vanishes at AES-256, and
        // the legacy levels cut passwords at 32 bytes.
        {with("pass", "pa" + soft_hyphen + "ss", 3),
         "the open password and the permissions password must be different (PDF readers treat these two as the same password)"},
        {with(std::string(32, 'a') + "1", std::string(32, 'a') + "2", 2),
         "the open password and the permissions password must be different (PDF readers treat these two as the same password)"},
        {with("user", "owner", 0), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.message ? r.message : "accepted");
        auto v = r.p.validate();
        if (!r.message) {
            EXPECT_TRUE(v.has_value());
            // An accepted row holds no error, so the checks below must not run for it.
            continue;
        }
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().kind, quorvant_engine::EditError::Kind::Security);
        EXPECT_EQ(v.error().message(), r.message);
    }
}

}  // namespace

}  // namespace protection_test
