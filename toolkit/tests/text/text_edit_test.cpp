// The text field, headless: typing, moves, selection, clipboard, undo, password mode and IME.

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

namespace text_edit_test {

namespace {

using namespace quorvant_toolkit;
namespace qt = quorvant_toolkit::text;

std::size_t te_chars(std::string_view s) { return text_editing::char_of_byte(s, s.size()); }

Modifiers ctrl() { return Modifiers::ctrl_only(); }
Modifiers shift() { return Modifiers::shift_only(); }
Modifiers ctrl_shift() { return Modifiers::ctrl_only().plus(Modifiers::shift_only()); }

// One field in a window, with the engine installed once for all tests (faces cost time).
struct Field {
    std::string text;
    bool password = false;
    bool multiline = false;
    std::size_t limit = 0;
    TextEditOutput last;
    Harness h;

    Field()
        : h([this](Ui& ui) {
              auto edit = multiline ? TextEdit::multi_line(text) : TextEdit::single_line(text);
              last = edit.id_salt("field").label("Name").password(password).char_limit(limit)
                         .desired_width(300).show(ui);
          }) {
        static auto fonts = std::make_shared<qt::Fonts>();
        h.ctx().set_label_painter(make_text_label_painter(h.ctx(), fonts));
        h.step();
    }
    void focus() {
        const auto& n = h.get(Role::TextField, "Name");
        h.click({n.bounds.max.x - 2, n.bounds.center().y});
        h.step();
        h.advance(1); // the next click is not a double click
    }
    void key(Key k, Modifiers m = {}) {
        h.key(k, m);
        h.step();
    }
    void type(std::string_view s) {
        h.type(s);
        h.step();
    }
    std::size_t cursor() const { return last.state.cursor; }
    std::size_t anchor() const { return last.state.anchor; }
};

TEST(TextEdit, TypingMovesAndSelectsOverMixedArabicAndLatin) {
    Field f;
    f.focus();
    EXPECT_TRUE(f.h.ctx().wants_keyboard_input());
    EXPECT_TRUE(f.h.output().platform.text_input);
    f.type("abc مرحبا def");
    EXPECT_EQ(f.text, "abc مرحبا def");
    EXPECT_EQ(f.cursor(), 13u); // characters, not bytes
    // Ctrl+Left from the end: start of "def"; again: start of the Arabic word.
    f.key(Key::ArrowLeft, ctrl());
    EXPECT_EQ(f.cursor(), 10u);
    f.key(Key::ArrowLeft, ctrl());
    EXPECT_EQ(f.cursor(), 4u);
    // Shift+Ctrl+Right selects the Arabic word.
    f.key(Key::ArrowRight, ctrl_shift());
    EXPECT_EQ(f.anchor(), 4u);
    EXPECT_EQ(f.cursor(), 9u);
    // Typing replaces the selection.
    f.type("ملف");
    EXPECT_EQ(f.text, "abc ملف def");
    // Home and End; Shift+End selects to the end.
    f.key(Key::Home);
    EXPECT_EQ(f.cursor(), 0u);
    f.key(Key::End, shift());
    EXPECT_EQ(f.anchor(), 0u);
    EXPECT_EQ(f.cursor(), 11u);
    // Select all, then an arrow collapses the selection.
    f.key(Key::A, ctrl());
    EXPECT_EQ(f.anchor(), 0u);
    EXPECT_EQ(f.cursor(), 11u);
    f.key(Key::ArrowLeft);
    EXPECT_EQ(f.cursor(), 0u);
    EXPECT_EQ(f.anchor(), 0u);
}

TEST(TextEdit, ArrowsMoveVisuallyAcrossRunsOfTheOtherDirection) {
    for (const char* text : {"abc שלום def", "مرحبا abc بكم"}) {
        SCOPED_TRACE(text);
        Field f;
        f.focus();
        f.type(text);
        const std::size_t chars = te_chars(text);
        // From the visual left edge, Right moves the caret rightwards every time until the right
        // edge, where it stays. (Where two runs meet, two offsets share one position.)
        const bool rtl = f.last.galley->rows[0].rtl;
        f.key(rtl ? Key::End : Key::Home);
        const std::size_t start = f.cursor();
        float x = f.h.output().platform.ime_rect->min.x;
        const float right_edge = f.last.galley_pos.x + f.last.galley->rows[0].rect.x1;
        std::size_t steps = 0;
        for (; steps < chars + 2; ++steps) {
            f.key(Key::ArrowRight);
            const float nx = f.h.output().platform.ime_rect->min.x;
            if (nx <= x) break;
            x = nx;
        }
        EXPECT_GE(steps, chars - 2);
        EXPECT_NEAR(x, right_edge, 1.0f);
        // Left walks back to where it started.
        for (std::size_t i = 0; i < steps; ++i) f.key(Key::ArrowLeft);
        EXPECT_EQ(f.cursor(), start);
    }
}

TEST(TextEdit, DeletesWholeGraphemeClusters) {
    Field f;
    f.focus();
    struct Case {
        const char* text;
        const char* after_backspace;
    };
    // A decomposed accent, a Devanagari conjunct with its vowel sign, a Thai mark, a flag.
    for (const Case c : {Case{"xe\u0301", "x"}, Case{"aक्षि", "a"}, Case{"bก็", "b"},
                         Case{"c\U0001F1EB\U0001F1F7", "c"}}) {
        SCOPED_TRACE(c.text);
        f.key(Key::A, ctrl());
        f.type(c.text);
        f.key(Key::Backspace);
        EXPECT_EQ(f.text, c.after_backspace);
    }
    // Delete forward, and Ctrl+Backspace takes a word.
    f.key(Key::A, ctrl());
    f.type("one two three");
    f.key(Key::Backspace, ctrl());
    EXPECT_EQ(f.text, "one two ");
    f.key(Key::Home);
    f.key(Key::Delete);
    EXPECT_EQ(f.text, "ne two ");
}

TEST(TextEdit, UndoAndRedoStayInsideTheField) {
    Field f;
    f.focus();
    f.type("hello");
    f.type(" world"); // typing joins one undo step
    f.key(Key::A, ctrl());
    f.key(Key::Delete);
    EXPECT_EQ(f.text, "");
    f.key(Key::Z, ctrl());
    EXPECT_EQ(f.text, "hello world");
    f.key(Key::Z, ctrl());
    EXPECT_EQ(f.text, "");
    f.key(Key::Z, ctrl_shift());
    EXPECT_EQ(f.text, "hello world");
    f.key(Key::Y, ctrl());
    EXPECT_EQ(f.text, "");
    // The field consumed Ctrl+Z: nothing else sees it.
    EXPECT_FALSE(f.h.ctx().input().key_pressed(Key::Z));
}

TEST(TextEdit, ClipboardThroughInputEvents) {
    Field f;
    f.focus();
    f.type("copy me");
    f.key(Key::A, ctrl());
    f.h.push(event::Copy{});
    f.h.step();
    bool copied = false;
    for (const auto& c : f.h.output().platform.commands)
        copied = copied || (c.kind == WindowCommand::Kind::CopyText && c.text == "copy me");
    EXPECT_TRUE(copied);
    f.h.push(event::Cut{});
    f.h.step();
    EXPECT_EQ(f.text, "");
    f.h.push(event::Paste{"line one\nline two"});
    f.h.step();
    EXPECT_EQ(f.text, "line oneline two"); // one row: the line feed is dropped
}

TEST(TextEdit, PasswordNeverReachesTheTreeOrTheClipboard) {
    Field f;
    f.password = true;
    f.focus();
    f.type("s3cret");
    EXPECT_EQ(f.text, "s3cret");
    const auto& node = f.h.get(Role::TextField, "Name");
    EXPECT_TRUE(node.value_text.empty());
    f.key(Key::A, ctrl());
    f.h.push(event::Copy{});
    f.h.step();
    for (const auto& c : f.h.output().platform.commands) EXPECT_NE(c.kind, WindowCommand::Kind::CopyText);
    // The galley shows one bullet per character.
    ASSERT_TRUE(f.last.galley);
    EXPECT_EQ(f.last.galley->job->text, "••••••");
    // No undo step keeps an earlier text, so Ctrl+Z brings nothing back.
    f.key(Key::Backspace);
    f.type("x");
    EXPECT_TRUE(f.last.state.undo.empty());
    EXPECT_TRUE(f.last.state.redo.empty());
    f.key(Key::Z, ctrl());
    EXPECT_EQ(f.text, "x");
    // Without password mode the value is there.
    Field plain;
    plain.focus();
    plain.type("visible");
    EXPECT_EQ(plain.h.get(Role::TextField, "Name").value_text, "visible");
}

TEST(TextEdit, ImePreeditShowsAtTheCaretAndCommitInserts) {
    Field f;
    f.focus();
    f.type("ab");
    f.key(Key::ArrowLeft);
    f.h.push(event::Ime{event::Ime::Kind::Preedit, "にほ"});
    f.h.step();
    EXPECT_EQ(f.text, "ab"); // not in the text yet
    EXPECT_EQ(f.last.state.preedit, "にほ");
    ASSERT_TRUE(f.h.output().platform.ime_rect.has_value());
    const float caret_with_preedit = f.h.output().platform.ime_rect->min.x;
    f.h.push(event::Text{"日本"}); // what SDL_TEXTINPUT becomes
    f.h.step();
    EXPECT_EQ(f.text, "a日本b");
    EXPECT_TRUE(f.last.state.preedit.empty());
    EXPECT_EQ(f.cursor(), 3u);
    EXPECT_GT(caret_with_preedit, f.h.output().platform.ime_rect->min.x - 40);
    // Leaving the field ends text input.
    f.h.ctx().clear_focus();
    f.h.step();
    f.h.step();
    EXPECT_FALSE(f.h.output().platform.text_input);
    EXPECT_FALSE(f.h.ctx().wants_keyboard_input());
}

TEST(TextEdit, CharacterLimitAndPointerSelection) {
    Field f;
    f.limit = 5;
    f.focus();
    f.type("abcdefgh");
    EXPECT_EQ(f.text, "abcde");
    f.h.push(event::Paste{"xyz"});
    f.h.step();
    EXPECT_EQ(f.text, "abcde");
    // Double-click selects the word under the pointer.
    Field g;
    g.focus();
    g.type("first second");
    const Vec2 pos = g.last.galley_pos;
    const auto caret = g.last.galley->cursor_rect(8);
    const Vec2 at{pos.x + caret.x0, pos.y + (caret.y0 + caret.y1) / 2};
    g.h.click(at);
    g.h.step();
    g.h.click(at);
    g.h.step();
    EXPECT_EQ(g.anchor(), 6u);
    EXPECT_EQ(g.cursor(), 12u);
}

TEST(TextEdit, LongTextScrollsToKeepTheCaretInside) {
    Field f;
    f.focus();
    const auto field = f.h.get(Role::TextField, "Name").bounds;
    f.type("a long line of text that is much wider than the three hundred points of the field");
    // The caret at the end is inside the field: the text moved left.
    const auto caret = f.h.output().platform.ime_rect;
    ASSERT_TRUE(caret.has_value());
    EXPECT_LE(caret->max.x, field.max.x);
    EXPECT_GE(caret->min.x, field.min.x);
    EXPECT_LT(f.last.galley_pos.x, field.min.x);
    // Home brings the start back.
    f.key(Key::Home);
    EXPECT_GE(f.last.galley_pos.x, field.min.x);
    EXPECT_GE(f.h.output().platform.ime_rect->min.x, field.min.x);
}

TEST(TextEdit, MultiLineEnterAndVerticalMoves) {
    Field f;
    f.multiline = true;
    f.focus();
    f.type("top");
    f.key(Key::Enter);
    f.type("bottom");
    EXPECT_EQ(f.text, "top\nbottom");
    f.key(Key::ArrowUp);
    EXPECT_LE(f.cursor(), 3u);
    f.key(Key::ArrowDown);
    EXPECT_GT(f.cursor(), 3u);
}

} // namespace

namespace {

// The margin sets where the text starts inside the frame; a minimum height grows the frame
// and keeps a single line in its middle.
TEST(TextEdit, MarginAndMinimumHeightPlaceTheText) {
    auto shown = [](Vec2 margin, float min_height) {
        std::string text = "Ag";
        TextEditOutput out;
        Harness h([&](Ui& ui) {
            out = TextEdit::single_line(text).id_salt("f").margin(margin).min_height(min_height)
                      .desired_width(200).show(ui);
        });
        static auto fonts = std::make_shared<qt::Fonts>();
        h.ctx().set_label_painter(make_text_label_painter(h.ctx(), fonts));
        h.run(2);
        return std::pair{out.response.rect, out.galley_pos};
    };
    const auto [plain, plain_at] = shown({4, 4}, 0);
    const auto [wide, wide_at] = shown({10, 6}, 0);
    EXPECT_FLOAT_EQ(plain_at.x - plain.min.x, 4);
    EXPECT_FLOAT_EQ(wide_at.x - wide.min.x, 10);
    EXPECT_FLOAT_EQ(wide_at.y - wide.min.y, 6);
    EXPECT_FLOAT_EQ(wide.height(), plain.height() + 4) << "two more points above and below";
    const float natural = wide.height();
    const auto [tall, tall_at] = shown({10, 6}, natural + 20);
    EXPECT_FLOAT_EQ(tall.height(), natural + 20);
    EXPECT_FLOAT_EQ(tall_at.y - tall.min.y, 6 + 10) << "the extra room split above and below";
    const auto [short_min, short_at] = shown({10, 6}, 5);
    EXPECT_FLOAT_EQ(short_min.height(), natural) << "a minimum below the natural height is moot";
}

}  // namespace

namespace {

// A multi-line field wraps its lines instead of moving them sideways: typing a long paragraph,
// a word longer than the field and spaces at the end of a full line keeps the text's left edge
// at the field's and the caret inside the field, on the line it is on.
TEST(TextEdit, MultiLineWrapsLongLinesAndKeepsTheCaretInside) {
    const std::string_view typed[] = {
        "xyz second line of a comment that runs well past the width of the field and on",
        "a_single_word_far_longer_than_the_field_is_wide_and_still_going_on_and_on",
        "words that fill the line            ",
    };
    for (const std::string_view t : typed) {
        SCOPED_TRACE(t);
        Field f;
        f.multiline = true;
        f.h.step();
        f.focus();
        const auto field = f.h.get(Role::TextField, "Name").bounds;
        for (std::size_t i = 0; i < t.size(); ++i) {
            f.type(t.substr(i, 1));
            EXPECT_EQ(f.last.galley_pos.x, field.min.x + 4) << "after " << i + 1 << " characters";
            const auto caret = f.h.output().platform.ime_rect;
            ASSERT_TRUE(caret.has_value());
            EXPECT_LE(caret->max.x, field.max.x) << "after " << i + 1 << " characters";
            EXPECT_GE(caret->min.x, field.min.x);
            EXPECT_LE(caret->max.y, field.max.y);
            EXPECT_GE(caret->min.y, field.min.y);
        }
        EXPECT_EQ(f.text, t);
    }
}

} // namespace

}  // namespace text_edit_test
