// Tag edits through the session on real tagged files, saved as incremental updates and read
// back with qpdf: a property lands in the element, a move reorders the parent's kids with one
// undo step, and a refused edit saves the bytes the unedited document saves.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"

#include "save_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace tags_save_test {

namespace {

using namespace quorvant_engine;
using namespace save_test;
namespace e = quorvant_engine::edit;

// Exit code 3 is how qpdf reports warnings without errors, and the output is still usable then, so
// it passes like 0. Any other code fails the test but the output is returned regardless.
std::string show_object(const std::string& path, std::uint32_t num) {
    auto r = quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(num), path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    return r.out;
}

// `unedited` is the baseline: `save` expects it as a prefix of its output, and a refused edit must
// reproduce it exactly.
struct Opened {
    Session session{Services::defaults()};
    doc_state::DocId id{};
    Bytes unedited;
};

// Returns void because gtest's ASSERT macros need a void function. The baseline has to be saved
// here, before a test applies its first edit.
void open(Opened& o, const std::string& rel) {
    auto opened = o.session.open(rel, {}, read_bytes(corpus(rel)), std::nullopt);
    ASSERT_TRUE(opened) << opened.error().message();
    o.id = *opened;
    o.unedited = o.session.save_bytes(o.id).value();
}

// Saves the edited document as an update and hands back the saved file's path.
std::string save(Opened& o, const quorvant_testkit::TempDir& dir, const std::string& name) {
    auto saved = o.session.save_bytes(o.id).value();
    // An incremental update appends to the bytes it started from, so the baseline must reappear
    // unchanged at the front of the edited save.
    EXPECT_TRUE(std::equal(o.unedited->begin(), o.unedited->end(), saved->begin()));
    const auto path = dir.file(name);
    quorvant_testkit::write_file(path, text_of(saved));
    return path;
}

TEST(TagEditsSaved, PropertiesOnIssue12706) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    // The alternative held by `want` picks the expectation: std::string for text in the saved
    // object, const char* for a refusal. A bare literal would select const char*, so the accepted
    // cases spell out std::string.
    struct Case {
        const char* name;
        e::SetTagProperty edit;
        std::uint32_t object;
        // A part of the saved object, or the refusal's text.
        std::variant<std::string, const char*> want;
    };
    // The last number of an edit selects the property: 1 goes with /T, 0 with /S and 5 with the
    // summary. The non-ASCII literal is split because the hex escape would otherwise take in the b
    // and e that follow it.
    const Case cases[] = {
        {"title", {std::string("Intro"), {26, 0}, 1}, 26, std::string("/T (Intro)")},
        {"type", {std::string("H1"), {31, 0}, 0}, 31, std::string("/S /H1")},
        {"type not ASCII", {std::string("\xC3\x9C" "berschrift"), {31, 0}, 0}, 31,
         "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen"},
        {"summary on the Sect", {std::string("x"), {15, 0}, 5}, 15, "summary applies only to Table tags"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session per case keeps one edit from showing up in the next case's baseline.
        Opened o;
        open(o, "pdfjs/issue12706.pdf");
        const auto applied = o.session.apply(o.id, e::Edit(c.edit));
        if (const auto* refusal = std::get_if<const char*>(&c.want)) {
            ASSERT_FALSE(applied);
            EXPECT_EQ(applied.error().message(), *refusal);
            EXPECT_EQ(text_of(o.session.save_bytes(o.id).value()), text_of(o.unedited));
            continue;
        }
        ASSERT_TRUE(applied) << applied.error().message();
        // Undoing and redoing before the save means the file checked below holds the redone edit,
        // not just the first application.
        const auto undone = o.session.undo(o.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, "Change tag properties");
        ASSERT_TRUE(o.session.redo(o.id));
        const auto shown = show_object(save(o, dir, std::string(c.name) + ".pdf"), c.object);
        EXPECT_NE(shown.find(std::get<std::string>(c.want)), std::string::npos) << shown;
    }
}

// The TBody's kids as qpdf shows them, up to the third.
std::string first_rows(const std::string& path) {
    const auto shown = show_object(path, 215);
    const auto at = shown.find("/K [");
    // 28 characters cover "/K [" (4) and three references such as " 233 0 R" (8 each), which holds
    // while the object numbers have three digits. Without a /K array the whole object is returned,
    // so a failed comparison prints it.
    return at == std::string::npos ? shown : shown.substr(at, 28);
}

TEST(TagEditsSaved, SummaryAndMovesOnTheTextSelectionFile) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    Opened o;
    open(o, "pdfjs/chrome-text-selection-markedContent.pdf");
    ASSERT_TRUE(o.session.apply(o.id, e::Edit(e::SetTagProperty{std::string("Stock prices"), {216, 0}, 5})));
    EXPECT_NE(show_object(save(o, dir, "summary.pdf"), 216).find("/A << /O /Table /Summary (Stock prices) >>"),
              std::string::npos);

    // With true, 214 lands right after 233: 214 233 254 becomes 233 214 254.
    ASSERT_TRUE(o.session.apply(o.id, e::Edit(e::MoveTag{{214, 0}, {233, 0}, true})));
    EXPECT_EQ(first_rows(save(o, dir, "moved.pdf")), "/K [ 233 0 R 214 0 R 254 0 R");
    const auto undone = o.session.undo(o.id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Move object");
    EXPECT_EQ(first_rows(save(o, dir, "undone.pdf")), "/K [ 214 0 R 233 0 R 254 0 R");
    ASSERT_TRUE(o.session.redo(o.id));
    // With false, 214 goes right before 233. The redo above has to come first, or the tag would
    // already be in that place.
    ASSERT_TRUE(o.session.apply(o.id, e::Edit(e::MoveTag{{214, 0}, {233, 0}, false})));
    EXPECT_EQ(first_rows(save(o, dir, "back.pdf")), "/K [ 214 0 R 233 0 R 254 0 R");

    // Refused: the document saves as before the refusal.
    const auto before = text_of(o.session.save_bytes(o.id).value());
    // The previous move left 214 directly before 233, so asking for it again changes nothing and
    // is refused.
    const auto refused = o.session.apply(o.id, e::Edit(e::MoveTag{{214, 0}, {233, 0}, false}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "the tag is already at the requested position");
    // Compared with the save taken just before, not with `unedited`, because the summary and the
    // moves are still in the document.
    EXPECT_EQ(text_of(o.session.save_bytes(o.id).value()), before);
}

}  // namespace

}  // namespace tags_save_test
