// Links: listing, writing, changing and removing them, and finding addresses in text.

#include "quorvant_annot/links.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace links_test {

namespace {

using namespace annot_test;
namespace links = quorvant_annot::links;
namespace lookup = quorvant_annot::lookup;
using links::GoTo;
using links::LinkHighlight;
using links::Other;
using links::Uri;

// Three pages (objects 3, 4, 5); page 1's /Annots lists the given entries.
Doc three_pages(std::string_view annots, std::string_view objects) {
    // Both arguments are pasted in as PDF source. Objects 1 to 5 are taken, so callers number
    // theirs from 6. The second and third pages have no /Annots at all, which lets tests see one
    // being created.
    return doc_of(std::string("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> "
                              "endobj\n"
                              "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                              "/Annots [") +
                  std::string(annots) +
                  "] >> endobj\n"
                  "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >> endobj\n"
                  "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >> endobj\n" +
                  std::string(objects));
}

// Puts the given entries into one inline link on the first page and returns how links::list reads
// it. If nothing is listed, the failure is recorded and an empty item returned, so items[0] isn't
// read from an empty vector.
links::LinkItem only_link(std::string_view link) {
    const Doc doc = three_pages("<< /Subtype /Link " + std::string(link) + " >>", "");
    const auto items = links::list(doc);
    EXPECT_EQ(items.size(), 1u) << link;
    return items.empty() ? links::LinkItem{} : items[0];
}

TEST(LinksList, TargetsAndLooks) {
    struct Row {
        // The entries of the link dictionary besides /Subtype, as PDF source; also the trace text.
        const char* link;
        links::LinkAction action;
    };
    // Objects 3, 4 and 5 are pages 0, 1 and 2, so /Dest [5 0 R ...] gives GoTo{2}. A number is
    // taken as a page index as it stands, even 7 in a document of three pages. A negative number,
    // a reference to something that isn't a page and a real name share the label "named
    // destination". The byte \377 isn't valid UTF-8 and comes out as U+FFFD, which is EF BF BD. An
    // /A that isn't a dictionary, or has no /S, counts as no action.
    const Row rows[] = {
        {"/Rect [0 0 9 9] /Dest [5 0 R /XYZ 0 0 0]", GoTo{2}},
        {"/Rect [0 0 9 9] /Dest [7 /Fit]", GoTo{7}},
        {"/Rect [0 0 9 9] /Dest [-1 /Fit]", Other{"named destination"}},
        {"/Rect [0 0 9 9] /Dest [9 0 R /Fit]", Other{"named destination"}},
        {"/Rect [0 0 9 9] /Dest /Chapter1", Other{"named destination"}},
        {"/Rect [0 0 9 9] /Dest (Chapter1)", Other{"named destination"}},
        {"/Rect [0 0 9 9] /A << /S /GoTo /D [4 0 R /Fit] >>", GoTo{1}},
        {"/Rect [0 0 9 9] /A << /S /GoTo /D /Here >>", Other{"named destination"}},
        {"/Rect [0 0 9 9] /A << /S /Launch /F (x) >>", Other{"Launch"}},
        {"/Rect [0 0 9 9] /A << /S /JavaScript /JS (app.alert(1)) >>", Other{"JavaScript"}},
        {"/Rect [0 0 9 9] /A << /S /URI >>", Uri{""}},
        {"/Rect [0 0 9 9] /A << /S /URI /URI (http://a.example/\377) >>",
         Uri{"http://a.example/\xEF\xBF\xBD"}},
        {"/Rect [0 0 9 9] /A << /URI (x) >>", Other{"no action"}},
        {"/Rect [0 0 9 9] /A 5", Other{"no action"}},
        {"/Rect [0 0 9 9]", Other{"no action"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(only_link(row.link).action, row.action);
    }

    // Right, top, left, bottom in the file; the result is sorted. With no look given, the other
    // values are the defaults: blue, inverted when pressed, with a border.
    const auto plain = only_link("/Rect [300 700 100 650]");
    EXPECT_EQ(plain.rect, (links::LinkRect{100, 650, 300, 700}));
    EXPECT_EQ(plain.style.color, (std::array<double, 3>{0, 0, 1}));
    EXPECT_EQ(plain.style.highlight, LinkHighlight::Invert);
    EXPECT_TRUE(plain.style.bordered); // no border entry: width 1
    EXPECT_EQ(plain.page, 0u);
    EXPECT_EQ(plain.index, 0u);
    // An inline link has no object number; its page and index are what identifies it.
    EXPECT_FALSE(plain.object.has_value());

    // A width of 0 means no border, yet style.width reads 1. Whether there is a border has to be
    // asked of bordered, not of the width.
    const auto none = only_link("/Rect [0 0 9 9] /Border [0 0 0] /H /P /C [1 0 0]");
    EXPECT_FALSE(none.style.bordered);
    EXPECT_EQ(none.style.width, 1);
    EXPECT_EQ(none.style.highlight, LinkHighlight::Push);
    EXPECT_EQ(none.style.color, (std::array<double, 3>{1, 0, 0}));
    // /H /Q is no known highlight and /C has two numbers where three are needed. Both fall back to
    // their defaults without affecting the border read from /BS.
    const auto dashed = only_link("/Rect [0 0 9 9] /BS << /W 2 /S /D >> /H /Q /C [1 0]");
    EXPECT_TRUE(dashed.style.bordered);
    EXPECT_TRUE(dashed.style.dashed);
    EXPECT_EQ(dashed.style.width, 2);
    EXPECT_EQ(dashed.style.highlight, LinkHighlight::Invert);
    EXPECT_EQ(dashed.style.color, (std::array<double, 3>{0, 0, 1}));
    EXPECT_TRUE(only_link("/Rect [0 0 9 9] /BS << /S /U >>").style.underline);
}

TEST(LinksList, WhatIsLeftOutOrListedOnce) {
    // The entries stand at positions 0 to 5. Object 6 counts at 0 and is skipped when it comes
    // again at 2; object 7 has a rectangle of three numbers and object 8 isn't a link. That leaves
    // object 6, the inline link at 4 and object 9 at 5, whose /Rect is found through a reference.
    const Doc doc = three_pages(
        "6 0 R 7 0 R 6 0 R 8 0 R << /Subtype /Link /Rect [0 0 1 1] >> 9 0 R",
        "6 0 obj << /Subtype /Link /Rect [0 0 10 10] >> endobj\n"
        "7 0 obj << /Subtype /Link /Rect [0 0 10] >> endobj\n"
        "8 0 obj << /Subtype /Text /Rect [0 0 10 10] >> endobj\n"
        "9 0 obj << /Subtype /Link /Rect 10 0 R >> endobj\n"
        "10 0 obj [1 2 3 4] endobj\n");
    const auto items = links::list(doc);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].object, (ObjRef{6, 0}));
    // The index is the position in /Annots with the skipped entries counted, not the place in the
    // result. set and remove take the same kind of index.
    EXPECT_EQ(items[1].index, 4u);
    EXPECT_EQ(items[2].index, 5u);
    EXPECT_EQ(items[2].rect, (links::LinkRect{1, 2, 3, 4}));
    // A catalog without pages gives an empty list, not an error.
    EXPECT_TRUE(links::list(doc_of("1 0 obj << /Type /Catalog >> endobj\n")).empty());
}

TEST(LinksList, AddressBudget) {
    const std::string half(9u << 20, 'a'); // two of them pass 16 MiB
    const Doc doc = three_pages("6 0 R 7 0 R", "6 0 obj << /Subtype /Link /Rect [0 0 9 9] /A << /S "
                                               "/URI /URI (" + half + ") >> >> endobj\n"
                                               "7 0 obj << /Subtype /Link /Rect [0 0 9 9] /A << /S "
                                               "/URI /URI (" + half + ") >> >> endobj\n");
    const auto items = links::list(doc);
    // The limit is for the addresses of a document together. The first takes 9 of 16 MiB; the
    // second would bring the sum to 18, so that link is still listed but with a label in place of
    // its address.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::get<Uri>(items[0].action).address.size(), half.size());
    EXPECT_EQ(items[1].action, links::LinkAction(Other{"web address too long"}));
}

// Gives the annotation as the document holds it at this moment, for generation 0. It is returned
// by value, so a result taken before a change can be compared with one taken after.
Dict stored(const Doc& doc, std::uint32_t num) {
    return lookup::annot_dict(doc, {num, 0});
}

TEST(LinksWrite, AddWritesTheTableInOrder) {
    Doc doc = three_pages("", "");
    links::LinkStyle style;
    style.bordered = true;
    // Out of range on purpose, like two of the colour parts below; add is expected to limit them,
    // not to refuse.
    style.width = 40;
    style.dashed = true;
    style.color = {2, 0.5, -1};
    style.highlight = LinkHighlight::Outline;
    // The corners are given top right first, to see that they are sorted before writing.
    const auto at = links::add(doc, 0, {50, 60, 10, 20}, GoTo{2}, style);
    ASSERT_TRUE(at.has_value()) << at.error().message();
    // The result is the new link's position in /Annots, 0 here because the array was empty.
    EXPECT_EQ(*at, 0u);
    const auto entries = lookup::annots(doc, {3, 0});
    ASSERT_EQ(entries.size(), 1u);
    const Dict link = stored(doc, entries[0].as_ref()->num);
    // Iterating gives the keys in the order the dictionary holds them, so the comparison covers
    // the order as well as the set of keys.
    std::vector<std::string> keys;
    for (const auto& [k, v] : link)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "P", "F", "BS", "C", "H",
                                              "Dest"}));
    EXPECT_EQ(link.get("Rect")->as_array()->at(0).as_f64(), 10);
    EXPECT_EQ(link.reference("P"), (ObjRef{3, 0}));
    EXPECT_EQ(link.integer("F"), 4);
    const Dict* bs = link.get("BS")->as_dict();
    // The width of 40 is cut to 12. In the same way the colour {2, 0.5, -1} ends up as 1, 0.5 and
    // 0.
    EXPECT_EQ(bs->get("W")->as_f64(), 12);
    EXPECT_EQ(bs->name("S"), "D");
    EXPECT_EQ(bs->get("D")->as_array()->size(), 1u);
    EXPECT_EQ(link.get("C")->as_array()->at(0).as_f64(), 1);
    EXPECT_EQ(link.get("C")->as_array()->at(2).as_f64(), 0);
    EXPECT_EQ(link.name("H"), "O");
    // GoTo{2} is the third page, object 5. A page target is written as a /Dest, a web address as
    // an action in /A.
    EXPECT_EQ(link.get("Dest")->as_array()->at(0).as_ref(), (ObjRef{5, 0}));
    EXPECT_EQ(link.get("Dest")->as_array()->at(1).as_name(), "Fit");

    // A web address: trimmed, escaped, a literal string.
    ASSERT_TRUE(links::add(doc, 0, {0, 0, 10, 10}, Uri{"  example text \xC3\xA4 "}, {}));
    const Dict web = stored(doc, lookup::annots(doc, {3, 0})[1].as_ref()->num);
    const auto* uri = web.get("A")->as_dict()->get("URI")->as_string();
    EXPECT_EQ(uri->bytes, "example%20text%20%C3%A4");
    EXPECT_FALSE(uri->hex);
    EXPECT_EQ(web.get("A")->as_dict()->name("S"), "URI");
    // The default style has no border, and that has to be written as width 0: a link without any
    // border entry is read as having one of width 1.
    EXPECT_EQ(web.get("BS")->as_dict()->get("W")->as_f64(), 0);
    // A link gets either a /Dest or an /A, not both.
    EXPECT_EQ(web.get("Dest"), nullptr);
    // A percent sign is left alone, so an address that is already escaped isn't escaped a second
    // time. This holds even where no two hex digits follow.
    ASSERT_TRUE(links::add(doc, 0, {0, 0, 10, 10}, Uri{"a%b"}, {}));
    EXPECT_EQ(stored(doc, lookup::annots(doc, {3, 0})[2].as_ref()->num)
                  .get("A")->as_dict()->get("URI")->as_string()->bytes,
              "a%b");
}

TEST(LinksWrite, Refusals) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        std::size_t page;
        links::LinkRect rect;
        links::LinkAction action;
        std::string message;
    };
    // The narrow one is 11 - 10 = 1 wide. In the overflowing one each coordinate is finite but the
    // width, 3.4e308, is beyond a double and becomes infinite, so it is refused for its size and
    // not for its coordinates. An address of blanks is empty once trimmed. GoTo{3} and page index
    // 3 both give "page 4", because the messages count from 1.
    const Row rows[] = {
        {"too narrow", 0, {10, 10, 11, 50}, GoTo{0}, "the link area is too small or too large"},
        {"overflowing", 0, {-1.7e308, 0, 1.7e308, 10}, GoTo{0},
         "the link area is too small or too large"},
        {"not finite", 0, {0, 0, inf, 10}, GoTo{0}, "the link area must have finite coordinates"},
        {"no target", 0, {0, 0, 10, 10}, Other{"Launch"}, "choose a page or a web address"},
        {"empty address", 0, {0, 0, 10, 10}, Uri{" \t "}, "type the web address first"},
        {"no such target page", 0, {0, 0, 10, 10}, GoTo{3}, "page 4 does not exist"},
        {"no such page", 3, {0, 0, 10, 10}, GoTo{0}, "page 4 does not exist"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so an empty list of modified objects shows that this very
        // call wrote nothing.
        Doc doc = three_pages("", "");
        const auto r = links::add(doc, row.page, row.rect, row.action, {});
        // Has to stop the test on success, since there would be no error to read.
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), row.message);
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

TEST(LinksChange, SetKeepsWhatIsNotGiven) {
    // The link has an action that add couldn't write and a border in the older /Border form; the
    // text note is there for the refusals below.
    const std::string objects =
        "6 0 obj << /Subtype /Link /Rect [0 0 9 9] /A << /S /Launch /F (run.exe) >> "
        "/Border [0 0 1] >> endobj\n"
        "7 0 obj << /Subtype /Text /Rect [0 0 9 9] >> endobj\n";
    Doc doc = three_pages("6 0 R 7 0 R << /Subtype /Link /Rect [0 0 9 9] >>", objects);
    const Dict before = stored(doc, 6);
    links::LinkStyle red;
    red.color = {1, 0, 0};
    // The same label that links::list gives for this link, so the action is kept with its /F and
    // only the look is written.
    ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, Other{"Launch"}, red));
    const Dict after = stored(doc, 6);
    EXPECT_EQ(*after.get("A"), *before.get("A"));
    EXPECT_EQ(*after.get("Rect"), *before.get("Rect"));
    // The new style replaces the old border entry; the two don't stand side by side.
    EXPECT_EQ(after.get("Border"), nullptr);
    EXPECT_EQ(after.get("C")->as_array()->at(0).as_f64(), 1);
    // With nothing given the call succeeds and the dictionary stays equal to what it was.
    ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(stored(doc, 6), after);

    // A new kind of target takes the place of the old one: /A goes and a /Dest to the second page,
    // object 4, comes in.
    ASSERT_TRUE(links::set(doc, 0, 0, links::LinkRect{5, 5, 50, 50}, GoTo{1}, std::nullopt));
    const Dict moved = stored(doc, 6);
    EXPECT_EQ(moved.get("A"), nullptr);
    EXPECT_EQ(moved.get("Dest")->as_array()->at(0).as_ref(), (ObjRef{4, 0}));
    EXPECT_EQ(moved.get("Rect")->as_array()->at(2).as_f64(), 50);

    struct Row {
        std::size_t page;
        std::size_t index;
        std::string message;
    };
    // /Annots holds a link, a text note and an inline link, so index 3 is the first one past the
    // end. That message repeats page and index as given, from 0, while the one about the page
    // counts from 1.
    for (const Row& row : {Row{0, 1, "that annotation isn't a link"},
                           Row{0, 2, "an inline link can't be edited"},
                           Row{0, 3, "there is no comment 3 on page 0"},
                           Row{5, 0, "page 6 does not exist"}}) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(links::set(doc, row.page, row.index, std::nullopt, std::nullopt, red)
                      .error()
                      .message(),
                  row.message);
        // remove refuses the same entries with the same words as set. Since these calls fail, the
        // three entries stay in place for the steps below.
        EXPECT_EQ(links::remove(doc, row.page, row.index).error().message(), row.message);
    }
    // A refused change leaves the link as it was.
    EXPECT_FALSE(links::set(doc, 0, 0, links::LinkRect{0, 0, 1, 1}, std::nullopt, red));
    EXPECT_FALSE(links::set(doc, 0, 0, std::nullopt, Uri{""}, red));
    EXPECT_EQ(stored(doc, 6), moved);

    // Takes the entry out of /Annots, which leaves the text note and the inline link.
    ASSERT_TRUE(links::remove(doc, 0, 0));
    EXPECT_EQ(lookup::annots(doc, {3, 0}).size(), 2u);
    EXPECT_FALSE(stored(doc, 6).empty()); // left in the file, unreferenced
}

// Asked to go where it already goes, a link keeps its target as the file has it: the view of a
// destination, the entries of an action. A different target is written anew.
TEST(LinksChange, SameTargetIsLeftAsItIs) {
    // Both targets carry something that a newly written one would lose: the position and zoom of
    // /XYZ, where add writes /Fit, and the /IsMap entry.
    const std::string objects =
        "6 0 obj << /Subtype /Link /Rect [0 0 9 9] /Dest [4 0 R /XYZ 10 700 2] >> endobj\n"
        "7 0 obj << /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (https://a.example/) "
        "/IsMap false >> >> endobj\n";
    Doc doc = three_pages("6 0 R 7 0 R", objects);
    const Dict dest = stored(doc, 6);
    const Dict uri = stored(doc, 7);
    links::LinkStyle red;
    red.color = {1, 0, 0};
    // Object 4 is the second page, so GoTo{1} names the target the link already has.
    ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, GoTo{1}, red));
    ASSERT_TRUE(links::set(doc, 0, 1, std::nullopt, Uri{"https://a.example/"}, red));
    EXPECT_EQ(*stored(doc, 6).get("Dest"), *dest.get("Dest"));
    EXPECT_EQ(*stored(doc, 7).get("A"), *uri.get("A"));
    // The colour did arrive, so the targets were kept while the link was being rewritten.
    EXPECT_EQ(stored(doc, 7).get("C")->as_array()->at(0).as_f64(), 1);

    // Now the page differs, and the destination is replaced along with its view.
    ASSERT_TRUE(links::set(doc, 0, 0, std::nullopt, GoTo{2}, std::nullopt));
    EXPECT_EQ(stored(doc, 6).get("Dest")->as_array()->at(0).as_ref(), (ObjRef{5, 0}));
    ASSERT_TRUE(links::set(doc, 0, 1, std::nullopt, Uri{"https://b.example/"}, std::nullopt));
    EXPECT_EQ(links::list(doc)[1].action, (links::LinkAction{Uri{"https://b.example/"}}));
}

TEST(LinksChange, RemoveAllAndAddMany) {
    const std::string objects =
        "6 0 obj << /Subtype /Link /Rect [0 0 9 9] >> endobj\n"
        "7 0 obj << /Subtype /Text /Rect [0 0 9 9] >> endobj\n";
    // Four kinds of entry on the first page: a link object, a text note, an inline link and a
    // reference to an object that doesn't exist.
    Doc doc = three_pages("6 0 R 7 0 R << /Subtype /Link /Rect [0 0 9 9] >> 99 0 R", objects);
    // Pages 1 and 2 have no links and page 7 doesn't exist; such a page is passed over without an
    // error.
    EXPECT_EQ(links::remove_all(doc, std::vector<std::size_t>{1, 2, 7}).value(), 0u);
    EXPECT_TRUE(doc.modified_objects().empty());
    // No page list means the whole document. The two are object 6 and the inline link, which can
    // be removed here although remove refuses it.
    EXPECT_EQ(links::remove_all(doc, std::nullopt).value(), 2u);
    const auto left = lookup::annots(doc, {3, 0});
    // The note and the reference that leads nowhere are not links, so they stay, in their old
    // order.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].as_ref(), (ObjRef{7, 0}));
    EXPECT_EQ(left[1].as_ref(), (ObjRef{99, 0}));

    Doc many = three_pages("7 0 R", objects);
    // Each request has a page, its areas and one address, and makes one link per area: 1 + 2 + 1 =
    // 4. The pages are out of order, and two requests share the third page.
    const std::vector<links::UrlLink> requests = {
        {2, {{0, 0, 10, 10}}, "https://a.example"},
        {0, {{0, 0, 10, 10}, {20, 0, 30, 10}}, "mailto:x@y.example"},
        {2, {{40, 0, 50, 10}}, "https://b.example"},
    };
    EXPECT_EQ(links::add_many(many, requests, {}).value(), 4u);
    // The note that was there already and the two new links.
    EXPECT_EQ(lookup::annots(many, {3, 0}).size(), 3u);
    const auto third = lookup::annots(many, {5, 0});
    ASSERT_EQ(third.size(), 2u);
    const auto listed = links::list(many);
    // links::list goes by page and leaves out the note: two links of the first page, then those of
    // the third in the order of their requests.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[2].action, links::LinkAction(Uri{"https://a.example"}));
    EXPECT_EQ(listed[3].action, links::LinkAction(Uri{"https://b.example"}));

    // One bad request: nothing at all is made.
    for (const links::UrlLink& bad :
         {links::UrlLink{3, {{0, 0, 10, 10}}, "https://a.example"},
          links::UrlLink{0, {{0, 0, 10, 10}}, "  "},
          links::UrlLink{0, {{0, 0, 1, 10}}, "https://a.example"}}) {
        // The bad request comes after three good ones, so anything written before the whole list
        // had been checked would show up as a modified object. The faults are a missing page, a
        // blank address and an area 1 wide.
        Doc untouched = three_pages("", "");
        std::vector<links::UrlLink> with_bad = requests;
        with_bad.push_back(bad);
        EXPECT_FALSE(links::add_many(untouched, with_bad, {}).has_value());
        EXPECT_TRUE(untouched.modified_objects().empty());
    }
}

TEST(FindUrls, Cases) {
    struct Row {
        const char* text;
        std::vector<std::pair<std::u32string, std::string>> found; // matched text, address
    };
    // Mail addresses get "mailto:". The part before the @ may not start or end with a dot or have
    // two in a row; a host label may not start or end with a hyphen, and ".o" is too short as the
    // last one. Where "_" or "@" follows directly, the address is dropped as a whole and not cut
    // down to the part that would fit.
    const Row rows[] = {
        {"See https://example.com/a.", {{U"https://example.com/a", "https://example.com/a"}}},
        {"(see www.example.com)", {{U"www.example.com", "http://www.example.com"}}},
        {"go to http://x.example/?q=1, then", {{U"http://x.example/?q=1", "http://x.example/?q=1"}}},
        {"HTTP://EXAMPLE.COM", {{U"HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"}}},
        {"WWW.EXAMPLE.COM", {{U"WWW.EXAMPLE.COM", "http://WWW.EXAMPLE.COM"}}},
        {"xwww.example.com", {}},
        {"\xC3\xA9www.example.com", {}},
        {"\"www.example.com\"", {{U"www.example.com", "http://www.example.com"}}},
        {"http://localhost", {}},
        {"www.a.", {}},
        {"www.ab", {}},
        {"www.a.b", {{U"www.a.b", "http://www.a.b"}}},
        {"www. here", {}},
        {"Write to ada@example.org.", {{U"ada@example.org", "mailto:ada@example.org"}}},
        {"a..b@example.org", {}},
        {".ab@example.org", {}},
        {"(ab@example.org)", {{U"ab@example.org", "mailto:ab@example.org"}}},
        {"ab.@example.org", {}},
        {"ada@localhost", {}},
        {"ada@example.o", {}},
        {"ada@-example.org", {}},
        {"ada@example-.org", {}},
        {"ada@example.org_", {}},
        {"ada@example.org@x", {}},
        {"www.a.example ada@b.example",
         {{U"www.a.example", "http://www.a.example"}, {U"ada@b.example", "mailto:ada@b.example"}}},
        {"\xE2\x80\x82www.example.com", {{U"www.example.com", "http://www.example.com"}}},
        {"Ø1www.example.com", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::u32string text;
        std::string_view bytes = row.text;
        std::size_t pos = 0;
        // find_urls works on code points, so the UTF-8 text is decoded first; next_char moves pos
        // past the character it reads, which is what ends the loop.
        while (pos < bytes.size())
            text.push_back(quorvant_fonts::detail::next_char(bytes, pos));
        const auto found = links::find_urls(text);
        ASSERT_EQ(found.size(), row.found.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(text.substr(found[i].start, found[i].end - found[i].start),
                      row.found[i].first);
            EXPECT_EQ(found[i].address, row.found[i].second);
        }
    }
    // The length limits of a mail address.
    const std::u32string local64(64, U'a');
    // 64 characters before the @ are the most that is accepted. With 65 nothing is found, so the
    // match isn't shortened to the last 64.
    EXPECT_EQ(links::find_urls(local64 + U"@example.org").size(), 1u);
    EXPECT_TRUE(links::find_urls(local64 + U"a@example.org").empty());
    const std::u32string label63(63, U'b');
    // A host label may have 63 characters; one more and the address is refused.
    EXPECT_EQ(links::find_urls(U"x@" + label63 + U".org").size(), 1u);
    EXPECT_TRUE(links::find_urls(U"x@" + label63 + U"b.org").empty());
    std::u32string domain;
    // Each turn adds 10 characters, so the loop stops at 250 and "org" brings the domain to 253.
    // One more label makes 263, which is refused. The labels are short, so it is the total length
    // that decides.
    while (domain.size() < 250)
        domain += U"abcdefghi.";
    EXPECT_EQ(links::find_urls(U"x@" + domain + U"org").size(), 1u); // 253 characters
    domain += U"abcdefghi.";
    EXPECT_TRUE(links::find_urls(U"x@" + domain + U"org").empty());
}

} // namespace

}  // namespace links_test
