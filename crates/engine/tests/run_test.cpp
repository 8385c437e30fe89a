/*
 * Runs edits through run_edit with faked or default services, and checks the context that supplies
 * names, dates and seeds to them. The edit tests work on a one-page document built in memory and
 * look at the error, the edited objects and the page count. The context tests start from a seed
 * made of document id, change count and time, then draw names that depend on that seed and a
 * counter. The last test builds the context from a session and compares it with the same seed
 * formula.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace run_test {

namespace {

namespace run = quorvant_engine::edit::run;
namespace ed = quorvant_engine::edit;
using quorvant_cos::document::Document;

// The page is object 3, the number the batch test edits and then asks about.
Document small_doc() {
    auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
)");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return *doc;
}

TEST(RunEdit, BatchStopsAtAnUnavailableMemberAndTheCopyIsDropped) {
    auto services = quorvant_engine::Services::defaults();
    auto organize = std::make_shared<::testing::NiceMock<quorvant_organize::testing::FakeService>>();
    services.organize = organize;
    // A library that isn't built yet answers for the middle member.
    services.redact = quorvant_redact::default_service();
    // The first member really changes the copy it is given.
    EXPECT_CALL(*organize, rotate_pages)
        .WillOnce([](Document& doc, const auto&, std::int64_t) {
            // Replacing the page object with an integer is enough to mark object 3 as edited,
            // which the checks at the end look for.
            doc.set(3, 0, quorvant_cos::Object::integer(1));
            return quorvant_organize::Result<void>{};
        });

    Document session_doc = small_doc();
    // The edit runs on a clone, so a batch that fails halfway leaves its changes there and the
    // session's document untouched.
    Document copy = session_doc.clone();
    run::EditCtx ctx;
    ctx.services = &services;
    // The third member would rotate again, and WillOnce permits a single call, so the test also
    // fails if the batch carries on after the middle member.
    ed::Batch batch{"Tidy up", {ed::RotatePages{{0}, 90}, ed::SanitizeDocument{}, ed::RotatePages{{0}, 90}}};
    auto r = run::run_edit(copy, batch, ctx);
    ASSERT_FALSE(r.has_value());
    // The message names the member that failed, not the batch's title "Tidy up".
    EXPECT_EQ(r.error().message(), "Sanitize document isn't available yet");
    // run_edit doesn't roll back: the first member's change is still in the copy after the
    // failure, so the caller has to discard it.
    EXPECT_TRUE(copy.is_edited(3));
    EXPECT_FALSE(session_doc.is_edited(3));
}

TEST(RunEdit, EmptyBatchSucceedsAndLibraryErrorsPassUnchanged) {
    auto services = quorvant_engine::Services::defaults();
    auto organize = std::make_shared<::testing::NiceMock<quorvant_organize::testing::FakeService>>();
    services.organize = organize;
    ON_CALL(*organize, delete_pages).WillByDefault([](Document&, const auto&) {
        return quorvant_organize::Result<void>(std::unexpected(
            quorvant_organize::OrganizeError::message_of("a document must keep at least one page")));
    });
    Document doc = small_doc();
    run::EditCtx ctx;
    ctx.services = &services;
    // A batch without members succeeds and never reaches the fake library.
    EXPECT_TRUE(run::run_edit(doc, ed::Batch{}, ctx).has_value());
    auto r = run::run_edit(doc, ed::DeletePages{{0}}, ctx);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, quorvant_engine::EditError::Kind::Organize);
    EXPECT_EQ(r.error().message(), "a document must keep at least one page");
    // A library not built yet answers with the edit's own label.
    auto d = quorvant_engine::Services::defaults();
    d.redact = quorvant_redact::default_service();
    // The context keeps only a pointer, so `d` must outlive the calls below. The switch also
    // brings back the default page library, which the duplication at the end needs because the
    // fake adds no page.
    ctx.services = &d;
    EXPECT_EQ(run::run_edit(doc, ed::SanitizeDocument{}, ctx).error().message(),
              "Sanitize document isn't available yet");
    // Duplicating runs in the page library.
    ASSERT_TRUE(run::run_edit(doc, ed::DuplicatePages{std::nullopt, {0}}, ctx));
    EXPECT_EQ(quorvant_organize::pages::page_count(doc), 2u);
}

// Eight, four, four, four and twelve lower-case hex digits; the third group starts with 4 and
// the fourth with 8, 9, a or b.
bool uuid_shape(const std::string& s) {
    // The length, 32 digits and 4 dashes, is checked first because the fixed positions 14 and 19
    // are read at the end.
    if (s.size() != 36) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = s[i];
        // Refuses both a missing dash at one of the four positions and a stray dash anywhere else.
        if (dash != (c == '-')) return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return s[14] == '4' && std::string("89ab").find(s[19]) != std::string::npos;
}

TEST(EditCtx, NamesHaveTheUuidShapeRepeatAndDifferPerDraw) {
    // Shared by all seeds: 3 ids, 2 times and 20 draws must give 120 different names.
    std::set<std::string> seen;
    for (std::uint64_t id : {1u, 2u, 77u}) {
        for (std::int64_t secs : {0LL, 1772668800LL}) {
            const auto seed = run::seed_for({id}, 5, secs, 123456789);
            run::EditCtx a, b;
            // Only `a` gets a date, so equal names from both contexts show that the date has no
            // part in the name.
            a.seed = b.seed = seed;
            a.date = "D:20260305000000Z";
            for (int i = 0; i < 20; ++i) {
                auto ma = a.meta();
                auto mb = b.meta();
                EXPECT_TRUE(uuid_shape(ma.name)) << ma.name;
                EXPECT_EQ(ma.name, mb.name);  // same seed and counter, same name
                EXPECT_EQ(ma.date, a.date);
                EXPECT_FALSE(mb.date.has_value());
                EXPECT_TRUE(seen.insert(ma.name).second);
            }
            // Each meta() moves the counter on by two, so 20 draws end at 40.
            EXPECT_EQ(a.counter, 40u);
        }
    }
    // Without a readable time the names still differ per counter step.
    run::EditCtx c;
    c.seed = run::seed_for({1}, 0, std::nullopt, 0);
    EXPECT_NE(c.meta().name, c.meta().name);
}

TEST(EditCtx, SeedAndMixFollowTheFormula) {
    // SplitMix64 of 0 + gamma is the generator's well-known first output.
    EXPECT_EQ(run::mix(run::kGamma), 0xE220A8397B1DCDAFULL);
    // Without seconds the nanoseconds are left out as well: 99 is passed and the seed is still the
    // bare constant.
    EXPECT_EQ(run::seed_for({0}, 0, std::nullopt, 99), run::kGamma);
    EXPECT_EQ(run::seed_for({2}, 3, std::nullopt, 0), run::kGamma ^ (2ULL << 48) ^ 3);
    // With only the top and bottom bits set, a rotation by 17 can be told from a shift: bit 0
    // moves to bit 17 and bit 63 wraps round to bit 16, giving 0x30000, where a plain shift would
    // lose the top bit.
    const std::uint64_t s = 0x8000000000000001ULL;
    EXPECT_EQ(run::seed_for({0}, 0, static_cast<std::int64_t>(s), 5),
              run::kGamma ^ ((s << 17) | (s >> 47)) ^ (5ULL << 32));
    run::EditCtx ctx;
    // Even with the default seed, two draws from one context differ.
    auto a = ctx.entropy();
    auto b = ctx.entropy();
    EXPECT_NE(a, b);
}

}  // namespace

namespace {

TEST(EditCtx, ContextFollowsTheSession) {
    quorvant_engine::Session s;
    // A fixed clock at midnight UTC on 5 March 2026 makes the date text and the calendar fields
    // predictable. The seed's nanoseconds don't come from it, so only the low 32 bits of the seed
    // are compared below.
    s.clock = [] { return std::int64_t{1772668800}; };
    s.xfa_time_factor = 3;
    quorvant_engine::document::Document doc;
    doc.id = {4};
    doc.changes = 9;
    auto a = run::context_for(s, doc);
    EXPECT_EQ(a.services, &s.services());
    EXPECT_EQ(a.date, "D:20260305000000Z");
    EXPECT_EQ(a.today.year, 2026);
    EXPECT_EQ(a.today.month, 3u);
    EXPECT_EQ(a.today.day, 5u);
    EXPECT_EQ(a.script_time_factor, 3u);
    EXPECT_EQ(a.counter, 0u);
    // Only the system clock's nanoseconds (the high half) differ from the formula's seed.
    EXPECT_EQ((a.seed ^ run::seed_for({4}, 9, 1772668800, 0)) & 0xFFFFFFFFULL, 0u);
    EXPECT_EQ(a.xfa_template, nullptr);
}


}  // namespace

}  // namespace run_test
