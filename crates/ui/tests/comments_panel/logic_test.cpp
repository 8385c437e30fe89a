// What the Comments pane derives from a comment list: thread map and page counts, labels, the
// search match, status and checkmark, icon colours, initials and the place of a typed note.

#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_ui/panels/comment_filters.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"

namespace logic_test {

namespace {

namespace cp = quorvant_ui::panels::comments_panel;
namespace cf = quorvant_ui::panels::comment_filters;
namespace inspect = quorvant_render::inspect;
using quorvant_ui::theme::Rgba;

// Builds an annotation with nothing set but its key (page, index) and its subtype. With no link
// and no state it counts as a thread top, so a test adds only the fields it is about.
inspect::Annotation note(std::uint64_t page, std::uint64_t index, std::string subtype = "Text") {
    inspect::Annotation a;
    a.page = page;
    a.index = index;
    a.subtype = std::move(subtype);
    return a;
}
// The link is always set; `state` decides what the record becomes in the thread map. Left empty it
// is a plain reply, and with a text it is a state record attached to the annotation it links to.
inspect::Annotation reply(std::uint64_t page, std::uint64_t index, inspect::AnnotKey to,
                          std::optional<std::string> state = std::nullopt) {
    inspect::Annotation a = note(page, index);
    a.in_reply_to = to;
    a.state = std::move(state);
    return a;
}

// Flattens the pointers to (page, index) pairs, so an expectation compares the identity and order
// of the replies, and a failure prints readable numbers.
std::vector<std::pair<std::uint64_t, std::uint64_t>> keys(const cp::Replies& r) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto* a : r) out.emplace_back(a->page, a->index);
    return out;
}

TEST(CommentThreads, RepliesGoToTheirTopAndStatesToTheirParent) {
    std::vector<inspect::Annotation> list = {
        note(0, 0),
        reply(0, 1, {0, 0}),              // a reply
        reply(0, 2, {0, 1}),              // a reply to the reply
        reply(0, 3, {0, 1}, "Accepted"),  // a state of the reply, not of the top
        reply(0, 4, {0, 0}, "Marked"),
        note(1, 0, "Ink"),
        note(1, 1),
        inspect::Annotation{},  // a state record without a link belongs nowhere
    };
    // The last entry is default-built, so it needs its key and state set by hand. Its link stays
    // empty on purpose: `reply` could not make such a record.
    list.back().page = 1;
    list.back().index = 2;
    list.back().state = "Rejected";
    const cp::Threads t = cp::thread_map(list);
    using K = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // (0,2) links to (0,1), which itself links to (0,0), so the chain is followed up and the reply
    // lands under the top. State (0,4) links to the top directly and is listed there too, in list
    // order. State (0,3) stays with its own parent (0,1), as the next expectation shows.
    EXPECT_EQ(keys(t.of(list[0])), (K{{0, 1}, {0, 2}, {0, 4}}));
    EXPECT_EQ(keys(t.of(list[1])), (K{{0, 3}}));
    EXPECT_TRUE(t.of(list[5]).empty());
    // Tops only: replies and states are not counted.
    EXPECT_EQ(t.count_on(0), 1u);
    // Page 1 holds three records: the Ink, the Text and the unlinked state. The state is no top,
    // which leaves 2.
    EXPECT_EQ(t.count_on(1), 2u);
    // A page that the list never mentions counts as zero.
    EXPECT_EQ(t.count_on(7), 0u);
    // A state disqualifies a record with or without a link: `list[3]` has one and `list[7]` has
    // none.
    EXPECT_FALSE(cp::is_thread_top(list[3]));
    EXPECT_FALSE(cp::is_thread_top(list[7]));
    // An orphan (its target missing, so the inspection cleared the link) is a top.
    EXPECT_TRUE(cp::is_thread_top(note(2, 9)));
}

TEST(CommentLabels, IntentFirstThenSubtype) {
    struct Row {
        const char* subtype;
        std::optional<std::string> intent;
        std::string_view label;
    };
    // FreeText and StrikeOut appear both with and without an intent, so these rows show the intent
    // overriding the subtype's label. An intent that is not recognised falls back to the subtype,
    // as in the Highlight row.
    const Row rows[] = {
        {"Text", {}, "Note"},
        {"Ink", {}, "Drawing"},
        {"Caret", {}, "Insert text"},
        {"Square", {}, "Rectangle"},
        {"Circle", {}, "Oval"},
        {"FreeText", {}, "Text box"},
        {"FreeText", "FreeTextCallout", "Callout"},
        {"FreeText", "FreeTextTypeWriter", "Typewriter"},
        {"Polygon", "PolygonCloud", "Cloud"},
        {"StrikeOut", "StrikeOutTextEdit", "Replace text"},
        {"StrikeOut", {}, "Strikethrough"},
        {"PolyLine", {}, "Polyline"},
        {"FileAttachment", {}, "Attachment"},
        {"Highlight", "freetextcallout", "Highlight"},  // intents compare exactly
        {"Stamp", {}, "Stamp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.subtype);
        inspect::Annotation a = note(0, 0, row.subtype);
        a.intent = row.intent;
        EXPECT_EQ(cp::kind_label(a), row.label);
    }
}

TEST(CommentSearch, MatchesAuthorContentsOrEnglishKindAsTyped) {
    inspect::Annotation ink = note(0, 0, "Ink");
    ink.author = "Ana Lopez";
    ink.contents = "Check the margin";
    struct Row {
        std::string query;
        bool hit;
    };
    // Matching ignores letter case and looks for the query inside one field at a time. "Ana Lopez
    // Check" therefore misses, although the author ends where the contents begin. "note" misses
    // because an Ink is labelled "Drawing", and " margin" hits because the contents have a space
    // before that word.
    const Row rows[] = {
        {"ana", true},          {"LOPEZ", true},      {"the margin", true},
        {"drawing", true},      {" margin", true},    {"margin ", false},  // spaces as typed
        {"Zeichnung", false},   {"note", false},      {"Ana Lopez Check", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(cp::matches(ink, row.query), row.hit);
    }
    // An absent query and one of blanks only both count as no search. Surrounding blanks do not
    // switch off a query that has a letter in it.
    EXPECT_FALSE(cp::search_active(std::nullopt));
    EXPECT_FALSE(cp::search_active(std::string("   \t")));
    // U+3000 takes three bytes in UTF-8, so a blank test on single ASCII characters would wrongly
    // report an active search here.
    EXPECT_FALSE(cp::search_active(std::string("\xE3\x80\x80")));  // ideographic space
    EXPECT_TRUE(cp::search_active(std::string(" a ")));
}

TEST(CommentStatus, ReadFromTheStateRepliesFromTheLast) {
    struct Row {
        std::vector<const char*> states;  // in thread order; "" is a plain reply
        bool checked;
        std::optional<std::string_view> status;
        std::string status_key;
    };
    // Checkmark and review status are tracked apart, and in both the last relevant state wins. In
    // {"Rejected", "Marked", ""} the mark does not replace "Rejected", and the plain reply changes
    // neither. An explicit "None" is a status of its own, while no review state gives an empty
    // optional; both share the key "None". An unknown state is passed on as written.
    const Row rows[] = {
        {{}, false, {}, "None"},
        {{"Marked", "Accepted"}, true, "Accepted", "Accepted"},
        {{"Marked", "Unmarked"}, false, {}, "None"},
        {{"Unmarked", "Marked"}, true, {}, "None"},
        {{"Accepted", "Rejected"}, false, "Rejected", "Rejected"},
        {{"Rejected", "Marked", ""}, true, "Rejected", "Rejected"},
        {{"None"}, false, "None", "None"},
        {{"Reviewed-by-X"}, false, "Reviewed-by-X", "Reviewed-by-X"},
    };
    for (const Row& row : rows) {
        std::vector<inspect::Annotation> list;
        // Indices start at 1 because (0,0) is the top these replies link to.
        for (std::size_t i = 0; i < row.states.size(); ++i) {
            std::optional<std::string> s;
            if (*row.states[i]) s = row.states[i];
            list.push_back(reply(0, i + 1, {0, 0}, s));
        }
        // Pointers are taken only once `list` is complete, since a `push_back` may reallocate and
        // leave earlier ones dangling.
        std::vector<const inspect::Annotation*> r;
        for (const auto& a : list) r.push_back(&a);
        SCOPED_TRACE(::testing::PrintToString(row.status_key));
        EXPECT_EQ(cp::checked(r), row.checked);
        EXPECT_EQ(cp::review_status(r), row.status);
        EXPECT_EQ(cf::status_key(r), row.status_key);
        EXPECT_EQ(cf::checkmark_key(r), row.checked ? "Checked" : "Unchecked");
    }
    // Only some states have a badge: "None" and unknown states yield an empty result, even though
    // `review_status` reports them.
    EXPECT_TRUE(cp::status_badge("Accepted"));
    EXPECT_EQ(cp::status_badge("Rejected")->colour, (Rgba{0xD3, 0x2F, 0x2F, 255}));
    EXPECT_EQ(cp::status_badge("Cancelled")->icon, "circle-x");
    EXPECT_FALSE(cp::status_badge("None"));
    EXPECT_FALSE(cp::status_badge("Reviewed-by-X"));
}

TEST(CommentCard, IconsColoursAndInitials) {
    EXPECT_EQ(cp::kind_icon("Ink"), "pencil");
    EXPECT_EQ(cp::kind_icon("Redact"), "rectangle-horizontal");
    EXPECT_EQ(cp::kind_icon("Sound"), "message-square-text");

    inspect::Annotation yellow = note(0, 0);
    yellow.color = inspect::Rgb{1.0f, 209.0f / 255.0f, 0.0f};
    const Rgba accent{217, 72, 15, 255};
    const Rgba c = cp::card_colour(yellow, accent);
    EXPECT_EQ(c, (Rgba{255, 209, 0, 255}));
    // With `false` a light colour is darkened by nearly the same factor per channel, which keeps
    // its hue: 255 to 140 is about 0.549, and 209 to 114 about 0.545. With `true` it comes back
    // unchanged.
    EXPECT_EQ(cp::icon_colour(c, false), (Rgba{140, 114, 0, 255}));
    EXPECT_EQ(cp::icon_colour(c, true), c);
    EXPECT_EQ(cp::card_colour(note(0, 1), accent), accent);  // no colour: the accent
    EXPECT_EQ(cp::icon_colour(accent, false), accent);       // dark enough already

    struct Row {
        std::optional<std::string_view> author;
        std::string initials;
    };
    // At most two words contribute, so "Lopez" adds nothing, and runs of spaces or tabs separate
    // words. One letter may still give two characters, as "SS" shows. The literal with "e" after ß
    // is split because a hex escape would otherwise take the "e" as a further digit.
    const Row rows[] = {
        {"Ana Maria Lopez", "AM"}, {"\xC3\xA9milie", "\xC3\x89"},  // é → É
        {"stra\xC3\x9F" "e", "S"}, {"\xC3\x9F" "x", "SS"},        // ß upper-cases to two letters
        {"   ", "?"},              {std::nullopt, "?"},
        {" bo  \t kim ", "BK"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.initials);
        EXPECT_EQ(cp::initials(row.author), row.initials);
    }
}

TEST(CommentNote, SitsFortyFourLeftAndTwentyFourDownOnThePageAsShown) {
    for (const std::uint16_t rot : {std::uint16_t{0}, std::uint16_t{90}, std::uint16_t{180}, std::uint16_t{270}}) {
        SCOPED_TRACE(rot);
        inspect::PageInfo p;
        // The box is 612 by 792 but does not start at the origin, so a result that ignored the
        // offset of (10, 20) would fail.
        p.visible_box = {10, 20, 622, 812};
        p.rotation = rot;
        // `size` is the page as shown, so width and height swap when the rotation is 90 or 270,
        // where `rot % 180` is not zero.
        p.size = rot % 180 ? std::pair{792.0f, 612.0f} : std::pair{612.0f, 792.0f};
        // The expected point is measured from the right edge as shown: (568, 24) at 0 and 180,
        // (748, 24) at 90 and 270, before it is mapped back to user space.
        const auto at = cp::note_point(p);
        // The page box mapping of the inspection is the oracle.
        const auto [ux, uy] = p.view_to_user(p.size.first - 44, 24);
        EXPECT_NEAR(at[0], ux, 0.01);
        EXPECT_NEAR(at[1], uy, 0.01);
    }
}

TEST(CommentFilters, EmptyListsPassEverythingAndPageOrderKeepsTheList) {
    std::vector<inspect::Annotation> list = {note(0, 0), note(0, 1, "Ink"), note(1, 0)};
    list[1].author = "zed";
    list[0].color = inspect::Rgb{1.0f, 0.94f, 0.0f};
    // A default view has empty hidden lists, and an empty list hides nothing.
    quorvant_ui::tools::comments::state::CommentView v;
    std::vector<const inspect::Annotation*> shown;
    for (const auto& a : list) {
        EXPECT_TRUE(cf::passes(a, {}, v));
        shown.push_back(&a);
    }
    const auto before = shown;
    cf::sort(shown, cf::SortOrder::Page);
    EXPECT_EQ(shown, before);
    // Channels are cut, not rounded: 0.94 * 255 is 239.7, which gives EF (239) and not F0.
    EXPECT_EQ(cf::colour_key(list[0]), "FFEF00");
    // Kinds are hidden by their label, so an Ink is matched by "Drawing" and not by its subtype.
    v.hidden_kinds = {"Drawing"};
    EXPECT_FALSE(cf::passes(list[1], {}, v));
    EXPECT_TRUE(cf::passes(list[0], {}, v));
}


TEST(CommentFilters, OfferedValuesComeFromThreadTopsInByteOrder) {
    std::vector<inspect::Annotation> list = {note(0, 0), note(0, 1, "Ink"), note(1, 0), note(1, 1),
                                             reply(1, 2, {1, 0}), note(2, 0), note(2, 1)};
    list[0].author = "bo";
    list[0].color = inspect::Rgb{1.0f, 0.941f, 0.003f};
    list[1].author = "Ana";
    list[2].author = "bo";
    list[2].color = inspect::Rgb{1.0f, 0.94f, 0.0f};
    list[3].color = inspect::Rgb{0.53f, 0.53f, 0.53f};  // 0.03 from Gray
    // The reply gets an author and a colour found nowhere else in the list, so either would show
    // up below if replies were read.
    list[4].author = "Only a reply";
    list[4].color = inspect::Rgb{0.0f, 0.0f, 1.0f};
    // Up to 0.019 off black still earns the name "Black", while the 0.03 from Gray above is too
    // far and falls back to the hex key. The key itself stays exact: 0.019 * 255 is 4.8, cut to
    // 04.
    list[5].color = inspect::Rgb{0.005f, 0.0f, 0.019f};
    const cf::Values v = cf::values(list);
    EXPECT_EQ(v.kinds, (std::vector<std::string>{"Drawing", "Note"}));
    // Annotations without an author share the empty key, which sorts first. Byte order puts "Ana"
    // before "bo" because capitals precede small letters.
    EXPECT_EQ(v.authors, (std::vector<std::string>{"", "Ana", "bo"}));
    struct Row {
        std::string key, label;
        std::optional<inspect::Rgb> colour;
    };
    const Row rows[] = {
        {"", "No colour", std::nullopt},
        {"010004", "Black", list[5].color},
        {"878787", "#878787", list[3].color},
        {"FFEF00", "Yellow", list[0].color},  // both near-yellows, the first one's colour
    };
    // An assertion rather than an expectation, because the loop indexes `v.colours` by row and
    // must not run past its end.
    ASSERT_EQ(v.colours.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(v.colours[i].key, rows[i].key);
        EXPECT_EQ(v.colours[i].colour, rows[i].colour);
        EXPECT_EQ(cf::colour_label(v.colours[i]), rows[i].label);
    }
    EXPECT_EQ(cf::comment_pages(list), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(cf::values({}).kinds.empty());
}

TEST(CommentFilters, GroupsCombineWithAndValuesWithOr) {
    std::vector<inspect::Annotation> list = {note(0, 0), note(0, 1, "Ink"), note(0, 2), note(0, 3),
                                             reply(0, 4, {0, 2}, "Marked"), reply(0, 5, {0, 3}, "Accepted")};
    list[0].author = "Ana";
    list[1].author = "Bo";
    list[0].color = inspect::Rgb{1.0f, 0.0f, 0.0f};
    const cp::Threads threads = cp::thread_map(list);
    struct Row {
        const char* name;
        // These are the values to hide, not to show. A top is dropped as soon as one group lists
        // its value.
        std::vector<std::string> kinds, authors, statuses, colours, checkmarks;
        std::vector<std::uint64_t> kept;  // indices of the thread tops that pass
    };
    // In "kind and author", "Note" drops 0, 2 and 3 and "Bo" drops 1, so nothing is left. Hiding
    // status "None" also drops 2, whose only state is a checkmark, and keeps 3, which is
    // "Accepted". Hiding "Unchecked" does the reverse and keeps only 2.
    const Row rows[] = {
        {"two authors", {}, {"Ana", "Bo"}, {}, {}, {}, {2, 3}},
        {"unknown author", {}, {""}, {}, {}, {}, {0, 1}},
        {"kind and author", {"Note"}, {"Bo"}, {}, {}, {}, {}},
        {"no review state, checkmarks only too", {}, {}, {"None"}, {}, {}, {3}},
        {"no colour", {}, {}, {}, {""}, {}, {0}},
        {"red", {}, {}, {}, {"FF0000"}, {}, {1, 2, 3}},
        {"unchecked", {}, {}, {}, {}, {"Unchecked"}, {2}},
        {"a key nothing has", {"Stamp"}, {}, {}, {}, {}, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quorvant_ui::tools::comments::state::CommentView v;
        v.hidden_kinds = row.kinds;
        v.hidden_authors = row.authors;
        v.hidden_statuses = row.statuses;
        v.hidden_colours = row.colours;
        v.hidden_checkmarks = row.checkmarks;
        // This looks at the lists and not at their effect: the "Stamp" row hides no comment and
        // still counts as hiding.
        EXPECT_TRUE(cf::any_hidden(v));
        std::vector<std::uint64_t> kept;
        for (const auto& a : list)
            if (cp::is_thread_top(a) && cf::passes(a, threads.of(a), v)) kept.push_back(a.index);
        EXPECT_EQ(kept, row.kept);
        cf::show_all(v);
        EXPECT_FALSE(cf::any_hidden(v));
    }
    // Hiding a value twice stores it once, in order of first hiding. Showing it removes every
    // copy, including the duplicate pushed by hand below.
    std::vector<std::string> hidden;
    cf::set_shown(hidden, "Ana", false);
    cf::set_shown(hidden, "Bo", false);
    cf::set_shown(hidden, "Ana", false);
    EXPECT_EQ(hidden, (std::vector<std::string>{"Ana", "Bo"}));
    hidden.push_back("Ana");
    cf::set_shown(hidden, "Ana", true);
    EXPECT_EQ(hidden, (std::vector<std::string>{"Bo"}));
    EXPECT_FALSE(cf::shown(hidden, "Bo"));
}

TEST(CommentFilters, SortsAreStableOverPageOrder) {
    using O = cf::SortOrder;
    std::vector<inspect::Annotation> list;
    // `i / 3` spreads the notes over pages 0, 0, 0, 1, 1, 1, 2, while the index runs on from 0 to
    // 6 and so identifies a note by itself in the expected orders.
    for (std::uint64_t i = 0; i < 7; ++i) list.push_back(note(i / 3, i));
    const std::optional<std::string> dates[] = {"2024-05-01 10:00", std::nullopt, "D:garbage",
                                                "2024-05-02 09:00", std::nullopt, "2024-05-01 10:00",
                                                "2024-05-02 09:00"};
    const std::optional<std::string> authors[] = {"bob", std::nullopt, "Alice", "alice", "Émile", "",
                                                  "Bob"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].modified = dates[i];
        if (authors[i]) list[i].author = authors[i];
    }
    list[2].subtype = "Ink";
    list[5].subtype = "Highlight";
    list[0].color = inspect::Rgb{1.0f, 0.0f, 0.0f};
    list[4].color = inspect::Rgb{0.0f, 0.0f, 1.0f};
    list[6].color = inspect::Rgb{1.0f, 0.0f, 0.0f};
    struct Row {
        O order;
        std::vector<std::uint64_t> indices;
    };
    // Ties keep list order, as with 3 before 6 and 0 before 5 under Date. Type sorts by label:
    // "Drawing" (2) precedes "Highlight" (5), whereas the subtypes Ink and Highlight would give
    // the opposite. Colour follows the hex key, so uncoloured notes come first, then 0000FF, then
    // the two FF0000.
    const Row rows[] = {
        {O::Page, {0, 1, 2, 3, 4, 5, 6}},
        // The raw text sorts first ("D" after the digits), then newest first, undated last.
        {O::Date, {2, 3, 6, 0, 5, 1, 4}},
        // Unicode lower case: empty texts first, then "alice" twice, "bob" twice, and É last.
        {O::Author, {1, 5, 2, 3, 0, 6, 4}},
        {O::Type, {2, 5, 0, 1, 3, 4, 6}},
        {O::Colour, {1, 2, 3, 5, 4, 0, 6}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.order));
        // The pointers are collected afresh for each order. Sorting the previous result again
        // would let its order decide the ties.
        std::vector<const inspect::Annotation*> shown;
        for (const auto& a : list) shown.push_back(&a);
        cf::sort(shown, row.order);
        std::vector<std::uint64_t> got;
        for (const auto* a : shown) got.push_back(a->index);
        EXPECT_EQ(got, row.indices);
    }
}

}  // namespace

}  // namespace logic_test
