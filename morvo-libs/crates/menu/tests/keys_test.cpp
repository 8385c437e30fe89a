/*
 * Checks the access letters of the menu bar, the key input around them, and keyboard and pointer
 * navigation. The letter tests feed labels or entries to an assignment and flatten the result into
 * a short string that is compared whole. Tests that need a toolkit context run their closure
 * inside a Harness, one call per pass, so what a pass stores is read by a later one. The pass
 * counters and the order of key events and steps are therefore part of what is tested. The
 * navigation tests need no harness and work on plain values.
 */
#include "morvo_menu/bar.hpp"
#include "morvo_menu/keys.hpp"
#include "morvo_menu/nav.hpp"

#include "menu_fixtures.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

namespace keys_test {

using namespace morvo_menu::bar;
namespace tk = quorvant_toolkit;

namespace {

// Gives one character per label, with '_' for a label that got no letter, so {U'A', nullopt} reads
// "A_". The cast to char keeps only ASCII letters and digits intact, which covers the letters
// expected here.
std::string letters_of(const std::vector<std::optional<char32_t>>& ls) {
    std::string s;
    for (auto l : ls) s.push_back(l ? static_cast<char>(*l) : '_');
    return s;
}

// The callback is kept inside the Draw. Tests pass lambdas that capture locals by reference, so
// those locals have to outlive the returned Draw.
Draw lettered_draw(std::function<std::optional<std::string>(const Labeled&)> english) {
    Draw d;
    d.mnemonics = true;
    d.english_label = std::move(english);
    return d;
}

}  // namespace

TEST(AccessLetters, AssignTable) {
    struct Case {
        std::vector<std::string> labels;
        std::vector<std::optional<char32_t>> preferred;
        std::string want;
    };
    // Letters are handed out in label order and not reused: "Open" takes O, so "Options" falls to
    // P. Word starts come before inner letters, which is why "Fit visible" gets V and not I. A
    // digit can serve as a letter, a label with no free candidate gets none, and the preferred
    // list may be shorter than the labels. The preference U'p' is folded to P and leaves O for
    // "Options".
    std::vector<Case> cases = {
        {{"Save", "Save As…"}, {}, "SA"},
        {{"Open", "Options"}, {}, "OP"},
        {{"Open", "Options"}, {std::nullopt, U'Z'}, "OP"},  // a preference the label lacks is ignored
        {{"Open", "Options"}, {U'p'}, "PO"},
        {{"A", "A", "A"}, {}, "A__"},
        {{"Файл", "1 Page"}, {}, "_1"},
        {{"Fit to width", "Fit visible"}, {}, "FV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(letters_of(keys::assign(c.labels, c.preferred)), c.want);
    }
}

TEST(AccessLetters, MnemonicsExtendLabelsWithoutLatinLetters) {
    std::vector<std::pair<std::string, std::string>> english = {
        {"Файл", "File"}, {"Открыть…", "Open…"}, {"…", "Xtra…"}, {"Edit", "Edit"}};
    // Looks up the English name by the shown title. A label without Latin letters takes its letter
    // from that name and shows it in parentheses before a trailing ellipsis, so "Открыть…" with
    // "Open…" becomes "Открыть(O)…". "Edit" holds its own letter and stays as it is.
    Draw d = lettered_draw([&](const Labeled& l) -> std::optional<std::string> {
        for (auto& [shown, en] : english) {
            if (shown == l.title) return en;
        }
        return std::nullopt;
    });
    std::vector<MnemonicEntry> es;
    // Each title views a string inside the english vector, so that vector must not be changed
    // while the entries are in use.
    for (auto& [shown, en] : english) es.push_back(MnemonicEntry{shown, std::nullopt, Labeled{Labeled::Kind::Title, shown, nullptr}});
    auto got = d.assign_mnemonics(es);
    EXPECT_EQ(got.labels, (std::vector<std::string>{"Файл(F)", "Открыть(O)…", "(X)…", "Edit"}));
    EXPECT_EQ(letters_of(got.letters), "FOXE");

    // With mnemonics off, the same entries give back their plain labels and no letters at all.
    d.mnemonics = false;
    auto off = d.assign_mnemonics(es);
    EXPECT_EQ(off.labels[0], "Файл");
    EXPECT_EQ(letters_of(off.letters), "____");
}

TEST(AccessLetters, ExplicitLettersByCommandId) {
    morvo_keymap::CommandRef save{"file.save", nullptr}, save_as{"file.save_as", nullptr};
    Draw d = lettered_draw({});
    // For a command entry the fixed letter is found by command id. The entries state no preference
    // of their own, so the V can come only from this map. They also hold pointers to save and
    // save_as, which must live as long as the entries.
    d.letters = {{"file.save_as", U'V'}};
    std::vector<MnemonicEntry> es{{"Save", std::nullopt, {Labeled::Kind::Command, {}, &save}},
                                  {"Save as…", std::nullopt, {Labeled::Kind::Command, {}, &save_as}}};
    EXPECT_EQ(letters_of(d.assign_mnemonics(es).letters), "SV");
}

// Asked again with the same entries the letters are the same; a changed label, English name
// or fixed letter gives the letters of the new entries, also after going back and forth.
TEST(AccessLetters, RepeatedAsksFollowEveryChangeOfTheEntries) {
    // Captured by reference below, so assigning to it later changes the callback's answer while
    // the Draw stays the same object.
    std::string english_of_first = "Open…";
    Draw d = lettered_draw([&](const Labeled& l) -> std::optional<std::string> {
        if (l.title == "…") return english_of_first;
        return std::string(l.title);
    });
    // The titles are literals: an entry's title only views its text.
    auto entries = [](std::initializer_list<const char*> shown) {
        std::vector<MnemonicEntry> es;
        for (const char* s : shown) es.push_back(MnemonicEntry{s, std::nullopt, Labeled{Labeled::Kind::Title, s, nullptr}});
        return es;
    };
    const auto a = entries({"Open", "Options"});
    const auto b = entries({"Options", "Open"});
    EXPECT_EQ(letters_of(d.assign_mnemonics(a).letters), "OP");
    EXPECT_EQ(letters_of(d.assign_mnemonics(a).letters), "OP");
    // Swapping the two labels gives the same letters again, since the first takes O and the second
    // P. The letters alone could not reveal a stale answer, so the labels are compared as well.
    EXPECT_EQ(letters_of(d.assign_mnemonics(b).letters), "OP");
    EXPECT_EQ(d.assign_mnemonics(b).labels, (std::vector<std::string>{"Options", "Open"}));
    EXPECT_EQ(letters_of(d.assign_mnemonics(entries({"Open", "Print"})).letters), "OP");
    EXPECT_EQ(letters_of(d.assign_mnemonics(entries({"Open", "Open"})).letters), "OP");
    // The same shown label with another English name.
    const auto c = entries({"…", "Edit"});
    EXPECT_EQ(d.assign_mnemonics(c).labels[0], "(O)…");
    english_of_first = "Xtra…";
    EXPECT_EQ(d.assign_mnemonics(c).labels[0], "(X)…");
    // A fixed letter given later.
    d.letters = {{"Options", U'T'}};
    EXPECT_EQ(letters_of(d.assign_mnemonics(a).letters), "OT");
    d.letters.clear();
    EXPECT_EQ(letters_of(d.assign_mnemonics(a).letters), "OP");
}

TEST(AccessLetters, UnderlinePieces) {
    // A label is split into the text before the letter, the underlined letter and the text after
    // it. Pieces are appended to the job, hence the clear between cases.
    std::vector<keys::Piece> job;
    keys::append_underlined(job, "Save As…", U'A');
    ASSERT_EQ(job.size(), 3u);
    // The first character equal to the letter, folded: the "a" of "Save".
    EXPECT_EQ(job[0].text, "S");
    EXPECT_TRUE(job[1].underline);
    EXPECT_EQ(job[1].text, "a");
    EXPECT_EQ(job[2].text, "ve As…");
    job.clear();
    keys::append_underlined(job, "File", U'Q');  // no such letter: no underline
    ASSERT_EQ(job.size(), 1u);
    EXPECT_FALSE(job[0].underline);
    job.clear();
    keys::append_underlined(job, "open", U'O');  // folded
    // Two pieces, not three: a match on the first character adds no empty piece in front.
    ASSERT_EQ(job.size(), 2u);
    EXPECT_TRUE(job[0].underline);
}

TEST(AccessLetters, KeyChar) {
    EXPECT_EQ(keys::key_char(tk::Key::A), U'A');
    EXPECT_EQ(keys::key_char(tk::Key::Num7), U'7');
    EXPECT_FALSE(keys::key_char(tk::Key::F1));
    EXPECT_FALSE(keys::key_char(tk::Key::Enter));
    // Minus prints a character and still gives none, so being printable is not enough.
    EXPECT_FALSE(keys::key_char(tk::Key::Minus));
}

TEST(AccessLetters, ConsumeLetterTakesPressAndText) {
    std::size_t left = 0;
    std::vector<std::string> texts;
    // The letter is consumed first and the remaining events are recorded afterwards, so both
    // variables describe what later code in the same pass would still see. They are reset on each
    // pass.
    tk::Harness h([&](tk::Ui& ui) {
        keys::consume_letter(ui.ctx(), tk::Modifiers::none(), tk::Key::X, U'X');
        left = 0;
        texts.clear();
        for (const tk::Event& e : ui.ctx().input().events()) {
            if (const auto* t = std::get_if<tk::event::Text>(&e)) texts.push_back(t->text);
            if (const auto* k = std::get_if<tk::event::KeyChanged>(&e); k && k->pressed) ++left;
        }
    });
    h.key_down(tk::Key::X);
    h.type("x");
    h.type("X");
    // Both "x" and "X" are taken as text, but a longer text such as "ab" is left alone.
    h.type("ab");
    h.step();
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(texts, (std::vector<std::string>{"ab"}));
}

TEST(AccessLetters, LeaveForShortcutTable) {
    struct Case {
        const char* name;
        tk::Key key;
        tk::Modifiers mods;
        bool leaves;
    };
    // Ctrl or Cmd with a letter leaves the menu, while the bare letter stays. F5 leaves and F10
    // does not, so function keys are not all treated alike.
    std::vector<Case> cases = {
        {"lone shift", tk::Key::ShiftLeft, tk::Modifiers::shift_only(), false},
        {"F10", tk::Key::F10, {}, false},
        {"plain letter", tk::Key::S, {}, false},
        {"Ctrl+S", tk::Key::S, tk::Modifiers::ctrl_only(), true},
        {"Cmd+S", tk::Key::S, tk::Modifiers{false, false, false, true, false}, true},
        {"F5", tk::Key::F5, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool got = false;
        bool focused_after = true;
        int pass = 0;
        // Pass 0 sets the focus mark, the key is queued between the steps, and pass 1 asks the
        // question. The mark from pass 0 still counts in pass 1, so a lost focus there is the work
        // of leave_for_shortcut.
        tk::Harness h([&](tk::Ui& ui) {
            if (pass == 0) keys::write_focus_mark(ui.ctx(), true);
            if (pass == 1) {
                got = keys::leave_for_shortcut(ui.ctx());
                focused_after = keys::is_focused(ui.ctx());
            }
            ++pass;
        });
        h.step();
        h.key_down(c.key, c.mods);
        h.step();
        EXPECT_EQ(got, c.leaves);
        EXPECT_EQ(focused_after, !c.leaves);
    }
}

TEST(AccessLetters, FocusMarkCountsForTwoPasses) {
    std::vector<bool> seen;
    int pass = 0;
    tk::Harness h([&](tk::Ui& ui) {
        if (pass == 0) keys::write_focus_mark(ui.ctx(), true);
        seen.push_back(keys::is_focused(ui.ctx()));
        ++pass;
    });
    // The mark written in pass 0 holds in that pass and the two after it, and is gone in pass 3
    // because nothing renewed it.
    h.run(4);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, false}));
}

TEST(Nav, StepWrapsOverDisabledRows) {
    nav::Nav n;
    // One inner list per level. The last field of a row says whether it is enabled, so row 1 is
    // skipped: forward goes 0, 2, then wraps to 0, and backward from 0 wraps to 2.
    n.rows.push_back({{std::nullopt, {}, {}, U'A', true},
                      {std::nullopt, {}, {}, std::nullopt, false},
                      {std::nullopt, {}, {}, U'C', true}});
    n.selected = {0};
    n.step(0, true);
    EXPECT_EQ(n.selection(0), 2u);
    n.step(0, true);
    EXPECT_EQ(n.selection(0), 0u);
    n.step(0, false);
    EXPECT_EQ(n.selection(0), 2u);
    EXPECT_TRUE(n.scroll);

    nav::Nav none;
    none.rows.push_back({{std::nullopt, {}, {}, std::nullopt, false}});
    // With no enabled row the step has to end without selecting anything, not search forever.
    none.step(0, true);
    EXPECT_FALSE(none.selection(0));

    // Stepping at level 0 forgets the level-1 selection.
    n.rows.push_back({{std::nullopt, {}, {}, std::nullopt, true}});
    n.selected = {0, 0};
    n.step(0, true);
    EXPECT_EQ(n.selected.size(), 1u);
    EXPECT_EQ(n.level, 0u);
}

TEST(Nav, HeadingTriangle) {
    // The rectangle is given by its corners, x 100 to 200 and y 50 to 150. The next two arguments
    // are the apex and the pointer. From (50, 100) the widened near edge spans y 26 to 174, so at
    // x 99 the upper limit is about 27.5 and y 30 is inside; at x 60 it is about 85, so y 40 is
    // outside.
    tk::Rect sub{{100, 50}, {200, 150}};
    EXPECT_TRUE(nav::heading(sub, {50, 100}, {80, 100}));
    EXPECT_TRUE(nav::heading(sub, {50, 100}, {99, 30}));    // within the 24-point widening
    EXPECT_FALSE(nav::heading(sub, {50, 100}, {60, 40}));   // turned away
    EXPECT_FALSE(nav::heading(sub, {50, 100}, {40, 100}));  // backwards
    EXPECT_TRUE(nav::heading(sub, {50, 100}, {50, 100}));   // on the apex
    EXPECT_FALSE(nav::heading(tk::Rect{{100, 50}, {100, 150}}, {50, 100}, {80, 100}));  // zero width
    // From the right of the centre the near edge is the right edge.
    EXPECT_TRUE(nav::heading(sub, {260, 100}, {230, 100}));
}

}  // namespace keys_test
