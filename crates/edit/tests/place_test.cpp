// Tagged placement: how a page's earlier content is judged, where wrapper streams and new
// streams go in /Contents, the exact bytes written, and the resources page marks need.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvant_edit/place.hpp"
#include "support.hpp"

namespace place_test {

namespace {

using namespace edit_test;
namespace place = quorvant_edit::place;
using place::Isolation;
using Kind = Isolation::Kind;

TEST(Place, ClosingWrapperForms) {
    const struct {
        const char* bytes;
        bool close;
    } cases[] = {
        {"\nQ %Quorvant\n", true},
        {"Q %Quorvant\n", true},
        {"\nEMC\nEMC\nQ\nQ %Quorvant\n", true},
        {"\nQ\nQ\nQ %Quorvant\n", true},
        {"\nQQ %Quorvant\n", true},
        {"\nEMC\nQ %Quorvant\n", true},
        {"\nQ\nEMC\nQ %Quorvant\n", false},  // a marked sequence closed after a restore
        {"\nQ %Quorvant\n ", false},
        {"\nQ %Quorvant", false},
        {"\nQ %Quorvant\n\n", false},
        {"\n\nQ %Quorvant\n", false},
        {"Q", false},
        {"", false},
        {"q %Quorvant\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        const std::string s = c.bytes;
        EXPECT_EQ(place::is_wrap_close(std::span(reinterpret_cast<const std::uint8_t*>(s.data()),
                                                 s.size())),
                  c.close);
    }
}

// A content list of unfiltered streams; a leading "W:" tags a stream "Wrap", "B:" "Background",
// "M:" "Watermark".
std::vector<Object> streams(Doc& doc, const std::vector<std::string>& datas) {
    std::vector<Object> list;
    for (const auto& d : datas) {
        Dict dict;
        std::string data = d;
        if (d.starts_with("W:")) dict = tag("Wrap");
        if (d.starts_with("B:")) dict = tag("Background");
        if (d.starts_with("M:")) dict = tag("Watermark");
        if (!dict.empty()) data = d.substr(2);
        list.emplace_back(add_stream(doc, data, dict));
    }
    return list;
}

TEST(Place, IsolationOutcomes) {
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    const struct {
        const char* name;
        std::vector<std::string> contents;
        Kind kind;
        std::size_t split = 0;
        std::size_t saves = 0;
        std::size_t marked = 0;
        Pairs pairs = {};
    } cases[] = {
        {"nothing", {}, Kind::NoWrap},
        {"restores itself", {"q 1 0 0 1 50 50 cm BT /F1 12 Tf (a) Tj ET Q"}, Kind::NoWrap},
        {"draws at top level", {"1 0 0 1 50 50 cm 0 0 m 10 10 l S"}, Kind::NeedsWrap},
        {"two saves and a text object open", {"q q BT"}, Kind::Unbalanced, 0, 2},
        {"one open marked sequence", {"/P BMC"}, Kind::NeedsWrap, 0, 0, 1},
        {"open marked sequence inside a save", {"q /P <</MCID 0>> BDC"}, Kind::Unbalanced, 0, 1, 1},
        {"open path", {"0 0 m 1 1 l"}, Kind::Unbalanced},
        {"restore without save", {"Q"}, Kind::Unbalanced},
        {"save with operands", {"1 q Q"}, Kind::Unbalanced},
        {"a second BT", {"BT BT ET ET"}, Kind::Unbalanced},
        {"ET without BT", {"ET"}, Kind::Unbalanced},
        {"broken saves count 0", {"q q Q Q Q q"}, Kind::Unbalanced, 0, 0},
        {"unreadable bytes", {"q ) Q"}, Kind::Unbalanced},
        {"trailing comment", {"q Q % comment"}, Kind::NeedsWrap},
        {"comment ended by a line feed", {"q Q % comment\n"}, Kind::NoWrap},
        {"marks without a name change nothing", {"q Q 1 BMC (x) 2 BDC"}, Kind::NeedsWrap},
        {"EMC never goes below 0", {"q EMC EMC Q"}, Kind::NoWrap},
        // The split goes at the first stream from which top-level drawing starts.
        {"balanced streams before drawing", {"q Q", "q Q", "0 g", "q Q"}, Kind::NeedsWrap, 2},
        // A save spanning streams: no split at a stream that begins with a save open.
        {"save across streams", {"q", "Q", "0 g"}, Kind::NeedsWrap, 2},
        // A stream that begins inside a comment the stream before left open is no split.
        {"stream inside a comment", {"q Q %", "0 g\n1 g"}, Kind::NeedsWrap, 0},
        // A wrapped page.
        {"wrapped", {"W:q %Quorvant\n", "0 0 m 9 9 l S q", "W:\nQ\nQ %Quorvant\n", "q Q"},
         Kind::NoWrap, 3, 0, 0, Pairs{{0, 2}}},
        {"wrapped by the other ending", {"W:q %Quorvant\n", "0 g", "W:Q %Quorvant\n"}, Kind::NoWrap,
         0, 0, 0, Pairs{{0, 2}}},
        // An untagged "q %Quorvant" is no wrapper.
        {"untagged look-alike", {"q %Quorvant\n", "0 g", "W:\nQ %Quorvant\n"}, Kind::NoWrap, 0, 0, 0},
        {"backgrounds then content", {"B:q Q", "B:q Q", "M:q Q", "0 g"}, Kind::NeedsWrap, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = one_page();
        const auto list = streams(doc, c.contents);
        const Isolation got = place::isolation(doc, list);
        EXPECT_EQ(got.kind, c.kind);
        if (c.kind == Kind::Unbalanced) {
            EXPECT_EQ(got.saves, c.saves);
        } else {
            EXPECT_EQ(got.split, c.split);
            EXPECT_EQ(got.wrappers, c.pairs);
        }
        EXPECT_EQ(got.marked, c.marked);
    }
}

TEST(Place, OnTopWrapsOnlyWhatNeedsIt) {
    const struct {
        const char* name;
        std::vector<std::string> contents;
        std::vector<std::string> after;  // tags and data of /Contents after placing, in order
    } cases[] = {
        {"balanced and restored", {"q 1 0 0 1 50 50 cm BT ET Q"},
         {":q 1 0 0 1 50 50 cm BT ET Q", "Added:new"}},
        {"top-level drawing", {"1 0 0 1 50 50 cm 0 0 m 10 10 l S"},
         {"Wrap:q %Quorvant\n", ":1 0 0 1 50 50 cm 0 0 m 10 10 l S", "Wrap:\nQ %Quorvant\n",
          "Added:new"}},
        // The text object stays open: no ET is added.
        {"unbalanced", {"q q BT"},
         {"Wrap:q %Quorvant\n", ":q q BT", "Wrap:\nQ\nQ\nQ %Quorvant\n", "Added:new"}},
        {"open marked sequence", {"/P BMC"},
         {"Wrap:q %Quorvant\n", ":/P BMC", "Wrap:\nEMC\nQ %Quorvant\n", "Added:new"}},
        {"open marked sequence and save", {"/P BMC q"},
         {"Wrap:q %Quorvant\n", ":/P BMC q", "Wrap:\nEMC\nQ\nQ %Quorvant\n", "Added:new"}},
        {"trailing comment", {"q Q % comment"},
         {"Wrap:q %Quorvant\n", ":q Q % comment", "Wrap:\nQ %Quorvant\n", "Added:new"}},
        // The opening wrapper goes at the split, after the leading backgrounds and watermark.
        {"behind marks first", {"B:q Q", "B:q Q", "M:q Q", "0 g"},
         {"Background:q Q", "Background:q Q", "Watermark:q Q", "Wrap:q %Quorvant\n", ":0 g",
          "Wrap:\nQ %Quorvant\n", "Added:new"}},
        // Unbalanced: the wrapper opens after the leading marks.
        {"behind marks then unbalanced", {"B:q Q", "M:q Q", "q"},
         {"Background:q Q", "Watermark:q Q", "Wrap:q %Quorvant\n", ":q",
          "Wrap:\nQ\nQ %Quorvant\n", "Added:new"}},
        // Nothing but leading marks, unbalanced: nothing to wrap.
        {"only unbalanced marks", {"B:q"}, {"Background:q", "Added:new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc = one_page();
        const auto list = streams(doc, c.contents);
        std::vector<ObjRef> refs;
        for (const auto& o : list) refs.push_back(*o.as_ref());
        set_contents(doc, refs);
        const auto added = place::place_tagged(doc, {3, 0}, "Added", bytes_of("new"), false);
        ASSERT_TRUE(added.has_value()) << added.error().message();
        std::vector<std::string> after;
        for (ObjRef r : content_refs(doc)) after.push_back(tag_of(doc, r) + ":" + data_of(doc, r));
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(content_refs(doc).back(), *added);
        // The earlier streams are still listed, as the same objects.
        const auto now = content_refs(doc);
        for (ObjRef r : refs) EXPECT_NE(std::find(now.begin(), now.end(), r), now.end());
    }
}

TEST(Place, StreamsAreWrittenByteForByte) {
    Doc doc = one_page();
    set_contents(doc, {add_stream(doc, "0 0 m 9 9 l S")});
    const auto added = place::place_tagged(doc, {3, 0}, "OCR", bytes_of("BT ET"), false);
    ASSERT_TRUE(added);
    const auto refs = content_refs(doc);
    ASSERT_EQ(refs.size(), 4u);
    // The wrappers: no filter, /QVMark alone.
    for (ObjRef r : {refs[0], refs[2]}) {
        const auto& s = *doc.get(r.num)->as_stream();
        EXPECT_EQ(s.dict, tag("Wrap"));
    }
    const auto raw = [&](ObjRef r) {
        const auto data = doc.get(r.num)->as_stream()->data.view();
        return std::string(data.begin(), data.end());
    };
    EXPECT_EQ(raw(refs[0]), "q %Quorvant\n");
    EXPECT_EQ(raw(refs[2]), "\nQ %Quorvant\n");
    // The new stream: /QVMark first, then the filter; compressed.
    const auto& s = *doc.get(added->num)->as_stream();
    ASSERT_EQ(s.dict.size(), 2u);
    EXPECT_EQ(s.dict.entries()[0].first, "QVMark");
    EXPECT_EQ(s.dict.entries()[1].first, "Filter");
    EXPECT_EQ(s.dict.name("Filter"), "FlateDecode");
    EXPECT_EQ(data_of(doc, *added), "BT ET");
}

TEST(Place, PlacingTwiceAddsNoSecondWrapperPair) {
    Doc doc = one_page();
    set_contents(doc, {add_stream(doc, "0 0 m 9 9 l S q")});
    ASSERT_TRUE(place::place_tagged(doc, {3, 0}, "Added", bytes_of("q 1 g Q"), false));
    const auto first = content_refs(doc);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_TRUE(place::place_tagged(doc, {3, 0}, "Added", bytes_of("q 0 g Q"), false));
    ASSERT_TRUE(place::place_tagged(doc, {3, 0}, "OCR", bytes_of("q 0.5 g Q"), false));
    const auto refs = content_refs(doc);
    ASSERT_EQ(refs.size(), 6u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), refs.begin()));
    EXPECT_EQ(data_of(doc, refs[4]), "q 0 g Q");
    EXPECT_EQ(data_of(doc, refs[5]), "q 0.5 g Q");
    const auto iso = place::isolation(doc, place::contents(doc, {3, 0}));
    EXPECT_EQ(iso.kind, Kind::NoWrap);
    EXPECT_EQ(iso.split, 5u);  // after the last stream
    EXPECT_EQ(iso.wrappers, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}}));
}

TEST(Place, BelowGoesAfterEarlierBackgroundsAndBeforeBehindWatermarks) {
    Doc doc = one_page();
    const auto list = streams(doc, {"B:q Q", "B:q Q", "M:q Q", "0 g"});
    std::vector<ObjRef> refs;
    for (const auto& o : list) refs.push_back(*o.as_ref());
    set_contents(doc, refs);
    const auto bg = place::place_tagged(doc, {3, 0}, "Background", bytes_of("q bg Q"), true);
    ASSERT_TRUE(bg);
    auto now = content_refs(doc);
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[2], *bg);
    // Below adds no wrapper; a later stream on top opens its wrapper after all leading marks.
    const auto top = place::place_tagged(doc, {3, 0}, "Added", bytes_of("top"), false);
    ASSERT_TRUE(top);
    now = content_refs(doc);
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(tag_of(doc, now[4]), "Wrap");
    EXPECT_EQ(data_of(doc, now[4]), "q %Quorvant\n");
    EXPECT_EQ(now[5], refs[3]);
    EXPECT_EQ(data_of(doc, now[6]), "\nQ %Quorvant\n");
    // A watermark behind, with no background before it, goes first.
    Doc other = one_page();
    const auto wm = streams(other, {"M:q Q", "0 g"});
    set_contents(other, {*wm[0].as_ref(), *wm[1].as_ref()});
    const auto behind = place::place_tagged(other, {3, 0}, "Background", bytes_of("x"), true);
    ASSERT_TRUE(behind);
    EXPECT_EQ(content_refs(other).front(), *behind);
}

TEST(Place, PagesWithoutOrWithDirectContents) {
    // No /Contents: the new stream alone.
    Doc bare = one_page();
    const auto a = place::place_tagged(bare, {3, 0}, "Added", bytes_of("x"), false);
    ASSERT_TRUE(a);
    EXPECT_EQ(content_refs(bare), std::vector<ObjRef>{*a});
    // A direct stream becomes an object so that it can be listed (and wrapped).
    Doc direct = one_page();
    ASSERT_TRUE(direct.update_dict(3, 0, [&](Dict& d) {
        d.set("Contents", Object(Stream::from_raw({}, bytes_of("0 g 0 0 10 10 re f"))));
    }));
    EXPECT_TRUE(place::check_on_top(direct, {3, 0}));
    EXPECT_FALSE(direct.get(3)->as_dict()->get("Contents")->as_ref());  // the check changed nothing
    const auto listed = place::contents(direct, {3, 0});
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_TRUE(listed[0].as_ref());
    EXPECT_EQ(data_of(direct, *listed[0].as_ref()), "0 g 0 0 10 10 re f");
    const auto b = place::place_tagged(direct, {3, 0}, "Added", bytes_of("x"), false);
    ASSERT_TRUE(b);
    const auto refs = content_refs(direct);
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(data_of(direct, refs[1]), "0 g 0 0 10 10 re f");
    // A reference to a single stream is a list of that reference.
    Doc single = one_page();
    const ObjRef s = add_stream(single, "q Q");
    ASSERT_TRUE(single.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(s)); }));
    EXPECT_EQ(place::contents(single, {3, 0}), (std::vector<Object>{Object(s)}));
}

TEST(Place, PageThatIsNoDictionaryIsRefused) {
    Doc doc = one_page();
    const ObjRef bogus = doc.add(Object::integer(5));
    const auto r = place::place_tagged(doc, bogus, "Added", bytes_of("x"), false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, quorvant_edit::EditError::Kind::Cos);
    EXPECT_EQ(r.error().message(), "object " + bogus.to_string() + " is not a dictionary");
    // With no content list there is no wrapper to go inside: nothing to do.
    EXPECT_TRUE(place::place_inside_wrapper(doc, bogus, bytes_of("x")));
    EXPECT_TRUE(place::check_on_top(doc, bogus));
    quorvant_model::Page page;
    page.id = bogus;
    const auto res = place::add_page_resources(doc, page, 0.5, {});
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().message(), "object " + bogus.to_string() + " is not a dictionary");
}

TEST(Place, InsideTheWrapperGoesRightAfterTheFirstWrap) {
    Doc doc = one_page();
    set_contents(doc, {add_stream(doc, "0 g")});
    // Nothing to do before the page is wrapped.
    ASSERT_TRUE(place::place_inside_wrapper(doc, {3, 0}, bytes_of("1 0 0 1 5 5 cm")));
    EXPECT_EQ(content_refs(doc).size(), 1u);
    ASSERT_TRUE(place::place_tagged(doc, {3, 0}, "HeaderFooter", bytes_of("q Q"), false));
    ASSERT_TRUE(place::place_inside_wrapper(doc, {3, 0}, bytes_of("1 0 0 1 5 5 cm")));
    const auto refs = content_refs(doc);
    ASSERT_EQ(refs.size(), 5u);
    EXPECT_EQ(tag_of(doc, refs[1]), "HeaderFooter");
    EXPECT_EQ(data_of(doc, refs[1]), "1 0 0 1 5 5 cm");
    // Still one wrapper pair around the earlier content and the transformation.
    EXPECT_EQ(place::isolation(doc, place::contents(doc, {3, 0})).wrappers,
              (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}}));
}

TEST(Place, StampAddsTheFontAndPlacesOnTop) {
    Doc doc = one_page("/Rotate 90");
    set_contents(doc, {add_stream(doc, "0 0 m 9 9 l S")});
    const auto s = place::stamp(doc, 0, "OCR", bytes_of("BT /QVHelv 9 Tf /QVCour 9 Tf ET"));
    ASSERT_TRUE(s);
    const auto page = doc.get(3);
    const Dict* res = page->as_dict()->get("Resources")->as_dict();
    ASSERT_TRUE(res);
    const Dict* fonts = res->get("Font")->as_dict();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->get("QVHelv"));
    EXPECT_TRUE(fonts->get("QVCour"));
    EXPECT_FALSE(fonts->get("QVTimes"));
    EXPECT_EQ(content_refs(doc).back(), *s);
    EXPECT_EQ(tag_of(doc, *s), "OCR");

    const auto past = place::stamp(doc, 1, "OCR", bytes_of("x"));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind, quorvant_edit::EditError::Kind::NoPage);
    EXPECT_EQ(past.error().message(), "page 2 does not exist");
}

TEST(Place, ResourcesAreCopiedOntoThePage) {
    // Two pages share one /Resources object; a third inherits from the tree.
    Doc doc = open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 /Resources << /Font << /F9 7 0 R >> >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R >> endobj
5 0 obj << /Font << /F1 7 0 R >> /ExtGState 8 0 R >> endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
7 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
8 0 obj << /GS1 << /CA 1 >> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    const auto pages = quorvant_model::pages(doc);
    ASSERT_EQ(pages.size(), 3u);
    const std::pair<std::string, std::string> fonts[] = {{"QVHelv", "Helvetica"}};
    ASSERT_TRUE(place::add_page_resources(doc, pages[0], 0.505, fonts));
    ASSERT_TRUE(place::add_page_resources(doc, pages[2], 0.5, fonts));
    EXPECT_FALSE(doc.is_edited(5));
    EXPECT_FALSE(doc.is_edited(2));
    EXPECT_FALSE(doc.is_edited(4));
    EXPECT_FALSE(doc.is_edited(8));
    const Dict* first = doc.get(3)->as_dict()->get("Resources")->as_dict();
    ASSERT_TRUE(first);
    const Dict* f = first->get("Font")->as_dict();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->get("F1"));
    const Dict* helv = f->get("QVHelv")->as_dict();
    ASSERT_TRUE(helv);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *helv) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
    const Dict* gs = first->get("ExtGState")->as_dict();
    ASSERT_TRUE(gs);
    EXPECT_TRUE(gs->get("GS1"));
    ASSERT_TRUE(gs->get("QVGS51"));
    EXPECT_EQ(gs->get("QVGS51")->as_dict()->get("CA")->as_f64(), 0.505);
    const Dict* third = doc.get(6)->as_dict()->get("Resources")->as_dict();
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->get("Font")->as_dict()->get("F9"));
    EXPECT_TRUE(third->get("ExtGState")->as_dict()->get("QVGS50"));
    // page_fonts reads the page's resources, inherited or its own.
    EXPECT_TRUE(place::page_fonts(doc, quorvant_model::pages(doc)[1]).get("F1"));
    EXPECT_FALSE(place::page_fonts(doc, quorvant_model::pages(doc)[1]).get("QVHelv"));
}

TEST(Place, FreeFontNames) {
    Doc doc = one_page();
    const auto font = [](const char* base, bool extra) {
        Dict d;
        d.set("Type", Object::name("Font"));
        d.set("Subtype", Object::name("Type1"));
        d.set("BaseFont", Object::name(base));
        d.set("Encoding", Object::name("WinAnsiEncoding"));
        if (extra) d.set("FirstChar", Object::integer(32));
        return d;
    };
    Dict fonts;
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Helvetica"), "QVHelv");
    fonts.set("QVHelv", Object(font("Helvetica", false)));
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Helvetica"), "QVHelv");  // reused
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Courier"), "QVHelv_1");
    fonts.set("QVHelv", Object(font("Helvetica", true)));
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Helvetica"), "QVHelv_1");
    fonts.set("QVHelv_1", Object::integer(1));
    fonts.set("QVHelv_2", Object(doc.add(Object(font("Helvetica", false)))));  // resolved
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Helvetica"), "QVHelv_2");
    EXPECT_EQ(place::free_font_name(doc, fonts, "QVHelv", "Times-Roman"), "QVHelv_3");
}

TEST(Place, MarkBytes) {
    EXPECT_EQ(place::begin(quorvant_edit::added::MarkKind::Watermark, "Watermark",
                           {0, 1, -1, 0, 792.5, 0}),
              "q\n/Artifact <</Type /Pagination /Subtype /Watermark /QVMark /Watermark>> BDC\n"
              "0 1 -1 0 792.5 0 cm\n");
    EXPECT_EQ(place::begin(quorvant_edit::added::MarkKind::HeaderFooter, "Header", {}),
              "q\n/Artifact <</Type /Pagination /Subtype /Header /QVMark /HeaderFooter>> BDC\n"
              "1 0 0 1 0 0 cm\n");
    EXPECT_EQ(place::text_op("Caf\xC3\xA9 (1)", 10.0004, 20.5),
              "1 0 0 1 10 20.5 Tm (Caf\xE9 \\(1\\)) Tj\n");
    EXPECT_EQ(place::undrawable(U'\u4E2D').message(),
              "the standard fonts can't draw \"\xE4\xB8\xAD\" (U+4E2D); only Western European "
              "characters can be added as text for now");
    EXPECT_EQ(place::undrawable(U'\U0001F600').message().find("(U+1F600)") != std::string::npos,
              true);
    EXPECT_EQ(place::tagged("Flattened"), tag("Flattened"));
}

}  // namespace

}  // namespace place_test
