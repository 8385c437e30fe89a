// Password protection and its removal as real edits: the saved files are read by qpdf, which
// reports the handler, the permissions and which password opened them.

#include <gtest/gtest.h>


#include <fmt/core.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "save_support.hpp"

namespace protect_test {

namespace {

using namespace quorvant_engine;
using namespace save_test;
using quorvant_crypt::SecretBytes;
using quorvant_testkit::run_tool;

// Only the text qpdf prints is returned and its exit code is dropped, so a password that doesn't
// fit shows up in the tests as expected words missing from the output.
std::string show_encryption(const std::string& path, const std::string& password) {
    return run_tool({"qpdf", "--show-encryption", "--password=" + password, path}).out;
}

// The /Encrypt dictionary of the file as qpdf prints it.
std::string encrypt_dict(const std::string& path, const std::string& password) {
    // The trailer only refers to the dictionary, as in "/Encrypt 53 0 R", so two runs are needed:
    // the first finds the object number, the second prints that object.
    auto trailer = run_tool({"qpdf", "--password=" + password, "--show-object=trailer", path}).out;
    const auto at = trailer.find("/Encrypt ");
    if (at == std::string::npos) return {};
    // "/Encrypt " is nine characters long, so `start` is the first digit of the object number. For
    // "/Encrypt 53 0 R" the text up to the next blank is "53".
    const auto start = at + 9;
    const auto end = trailer.find(' ', start);
    const std::string num = trailer.substr(start, end - start);
    return run_tool({"qpdf", "--password=" + password, "--show-object=" + num, path}).out;
}

// Applies the edit to the file opened with `password`, saves, checks and writes it.
std::string protect_and_save(const quorvant_testkit::TempDir& dir, const std::string& name,
                             const Edit& edit, const std::string& file,
                             const std::optional<std::string>& password) {
    // An empty result means that no file was written, because the open or the save failed. The
    // checks are EXPECT and not ASSERT since a function that returns a value can't use ASSERT;
    // callers must therefore test the returned path before they use it.
    Session session;
    auto id = session.open(name, {}, read_bytes(file), password);
    EXPECT_TRUE(id.has_value());
    if (!id) return {};
    auto applied = session.apply(*id, edit);
    EXPECT_TRUE(applied.has_value()) << applied.error().message();
    auto bytes = session.save_bytes(*id);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    if (!bytes) return {};
    // The bytes go through the session's own check before they reach the disk, so a fault that the
    // engine sees is reported here and not only as a qpdf failure later.
    auto checked = session.check_save(*id, *bytes);
    EXPECT_TRUE(checked.has_value()) << checked.error().message();
    auto out = dir.file(name);
    quorvant_testkit::write_file(out, text_of(*bytes));
    return out;
}

TEST(Protect, EveryLevelWithAndWithoutMetadataGivesTheHandlerAndPermissionsAsked) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    quorvant_testkit::TempDir dir;
    // Indexed by level: levels 0 to 3 must give revisions 2, 3, 4 and 6, so the order matters.
    const char* revisions[] = {"R = 2", "R = 3", "R = 4", "R = 6"};
    for (std::uint8_t level = 0; level < 4; ++level) {
        for (bool metadata : {true, false}) {
            if (level < 2 && !metadata) continue;  // RC4 handlers always encrypt metadata
            SCOPED_TRACE(testing::Message() << "level " << int(level) << " metadata " << metadata);
            Protection p;
            p.open_password = SecretBytes::from_text("open1");
            p.permissions_password = SecretBytes::from_text("perm1");
            p.level = level;
            p.encrypt_metadata = metadata;
            p.printing = 1;
            p.changes = 3;
            p.copy = false;
            p.accessibility = true;
            // Each combination gets a file of its own; level 2 without metadata encryption is
            // "p2n.pdf".
            const std::string name = "p" + std::to_string(level) + (metadata ? "m" : "n") + ".pdf";
            auto out = protect_and_save(dir, name, edit::ProtectWithPassword{p},
                                        corpus("qpdf/20-pages.pdf"), "owner");
            ASSERT_FALSE(out.empty());

            const auto as_user = show_encryption(out, "open1");
            EXPECT_NE(as_user.find(revisions[level]), std::string::npos) << as_user;
            EXPECT_NE(as_user.find("Supplied password is user password"), std::string::npos) << as_user;
            // The mask 0xF3C keeps the permission bits that can vary, and 0xFFFFF0C0 sets the
            // reserved bits that must be one. The lowest two bits stay zero. With every permission
            // granted the result is 0xFFFFFFFC, or -4; with none it is 0xFFFFF0C0, or -3904. The
            // cast to a signed type matters because qpdf prints the value as a signed number.
            const std::int32_t expected =
                static_cast<std::int32_t>((static_cast<std::uint32_t>(p.permission_bits()) & 0xF3Cu) |
                                          0xFFFFF0C0u);
            // The line break ends the number, so that -4 can't be found inside -44.
            EXPECT_NE(as_user.find("P = " + std::to_string(expected) + "\n"), std::string::npos)
                << as_user << " wanted " << expected;
            EXPECT_NE(as_user.find("extract for any purpose: not allowed"), std::string::npos);
            // The oldest handler has no accessibility bit of its own.
            if (level > 0) {
                EXPECT_NE(as_user.find("extract for accessibility: allowed"), std::string::npos);
            }

            // The same file must accept the second password too, and qpdf must tell the two roles
            // apart.
            const auto as_owner = show_encryption(out, "perm1");
            EXPECT_NE(as_owner.find("Supplied password is owner password"), std::string::npos) << as_owner;
            EXPECT_EQ(qpdf_check(out, "open1"), 0);
            EXPECT_EQ(qpdf_pages(out, "open1"), 20);
            // Without a password nothing opens it.
            EXPECT_NE(run_tool({"qpdf", "--check", out}).exit_code, 0);

            const auto dict = encrypt_dict(out, "open1");
            if (level >= 2) {
                // Compares two truths: the entry with the value false must be there when metadata
                // is left readable, and must not be there otherwise. Leaving the entry out and
                // writing it as true both pass.
                EXPECT_EQ(dict.find("/EncryptMetadata false") != std::string::npos, !metadata) << dict;
            }
        }
    }
}

// The system source, with every draw kept.
std::vector<std::array<std::uint8_t, 32>> draws;
// The draw comes from a separate context whose `random` is left at its default, since the context
// under test has this function as its source. The caller gets the very bytes that were recorded,
// which lets a test work out the password made from them.
std::array<std::uint8_t, 32> recorded_entropy() {
    edit::run::EditCtx system;
    draws.push_back(system.entropy());
    return draws.back();
}

TEST(Protect, WithoutAPermissionsPasswordTheOwnerPasswordIsRandomHex) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    std::vector<std::string> owners;
    // Two rounds with the same input, so that the owner passwords can be compared at the end.
    for (int round = 0; round < 2; ++round) {
        auto doc = quorvant_cos::document::Document::open_as(
                       read_bytes(corpus("qpdf/20-pages.pdf")),
                       [] {
                           quorvant_cos::document::Credentials c;
                           c.password = "owner";
                           return c;
                       }(),
                       quorvant_cos::document::Document::kMaxDecodeLimit)
                       .value();
        auto services = Services::defaults();
        edit::run::EditCtx ctx;
        ctx.services = &services;
        // The seed is drawn first, then the owner password.
        draws.clear();
        ctx.random = recorded_entropy;
        Protection p;
        p.open_password = SecretBytes::from_text("u");
        // The edit is run directly and not through a Session, because the source of random bytes
        // is set on the context.
        ASSERT_TRUE(edit::run::run_edit(doc, edit::ProtectWithPassword{p}, ctx));
        // Exactly two draws are expected, and this must hold before draws[1] is read below.
        ASSERT_EQ(draws.size(), 2u);
        std::string owner;
        // Two digits for each byte, with a leading zero where needed: 0x0a gives "0a". Without the
        // padding the text could be shorter than the 64 characters expected for 32 bytes, and
        // would not match the password.
        for (std::uint8_t b : draws[1]) owner += fmt::format("{:02x}", b);
        owners.push_back(owner);

        auto bytes = quorvant_cos::writer::write_incremental(doc, {}).value();
        auto out = dir.file("r" + std::to_string(round) + ".pdf");
        quorvant_testkit::write_file(out, std::string(bytes.begin(), bytes.end()));
        EXPECT_NE(show_encryption(out, "u").find("Supplied password is user password"),
                  std::string::npos);
        // qpdf accepts the text built from the second draw, which ties the owner password to those
        // bytes in lowercase hex.
        EXPECT_NE(show_encryption(out, owner).find("Supplied password is owner password"),
                  std::string::npos);
    }
    EXPECT_EQ(owners[0].size(), 64u);
    EXPECT_NE(owners[0], owners[1]);
}

TEST(Protect, RemovingSecurityGivesAFileThatOpensWithoutAPassword) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    quorvant_testkit::TempDir dir;
    for (const auto& [file, password] :
         std::vector<std::pair<std::string, std::string>>{{"qpdf/20-pages.pdf", "owner"},
                                                          {"qpdf/V4.pdf", ""},
                                                          {"qpdf/V4-aes-clearmeta.pdf", ""}}) {
        SCOPED_TRACE(file);
        // Each round writes over the same plain.pdf, so the path has to be checked before the next
        // file is handled.
        auto out = protect_and_save(dir, "plain.pdf", edit::RemoveSecurity{}, corpus(file), password);
        ASSERT_FALSE(out.empty());
        // No password is given here, so the check passes only if the protection is really gone
        // from the written file.
        EXPECT_EQ(qpdf_check(out, std::nullopt), 0);
        auto r = run_tool({"qpdf", "--show-encryption", out});
        EXPECT_NE(r.out.find("File is not encrypted"), std::string::npos) << r.out;
    }
    // An unencrypted file has nothing to remove.
    Session session;
    auto id = session.open("plain.pdf", {}, read_bytes(corpus("qpdf/annotations-rotated-180.pdf")),
                           std::nullopt);
    ASSERT_TRUE(id.has_value());
    // The edit is refused with an error and doesn't pass as a change that does nothing, so a
    // caller can tell the user why.
    auto r = session.apply(*id, edit::RemoveSecurity{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, EditError::Kind::Security);
    EXPECT_EQ(r.error().message(), "the document isn't protected");
}

}  // namespace

}  // namespace protect_test
