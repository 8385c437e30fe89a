// Storing appearances, the refusal to spoil text made elsewhere, restoring after a failed
// redraw, and the display copy with its cache.

#include "quorvant_annot/draw.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_annot/service.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace draw_test {

namespace {

using namespace annot_test;
namespace draw = quorvant_annot::draw;
namespace lookup = quorvant_annot::lookup;
using quorvant_annot::AnnotError;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A one-page document whose page (object 3) lists the given annotation objects.
Doc page_with(std::string_view annots, std::string_view objects) {
    // The annots text lands inside the /Annots brackets, so it may hold references, direct
    // dictionaries or both. The objects text follows the page, and since numbers 1 to 3 are taken
    // here, callers number theirs from 4 and end each with endobj.
    return doc_of(std::string("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                              "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
                              "/Annots [") +
                  std::string(annots) + "] >> endobj\n" + std::string(objects));
}

// Despite its name this reads /Rect, using the library's own number reader. The result is an
// optional, and the callers dereference it unchecked because their annotations carry a full
// rectangle.
std::optional<std::vector<double>> ap_nums(const Dict& d) {
    return quorvant_annot::appearance::nums(d, "Rect");
}

// Generation 0 is fixed here, which suits documents whose objects are written as "N 0 obj".
Dict object_dict(const Doc& doc, std::uint32_t num) {
    return lookup::annot_dict(doc, {num, 0});
}

// The content of the annotation's normal appearance, or "<none>".
std::string normal_content(const Doc& doc, std::uint32_t num) {
    const Dict d = object_dict(doc, num);
    const Object* ap = d.get("AP");
    const Dict* apd = ap ? ap->as_dict() : nullptr;
    const Object* normal = apd ? apd->get("N") : nullptr;
    if (normal == nullptr) return "<none>";
    const auto* s = doc.resolve(*normal)->as_stream();
    return s ? content_of(*s) : "<none>";
}

TEST(Apply, StoresTheAppearanceAndTidiesTheDictionary) {
    // Object 4 starts with a full set of old appearance entries, object 5 has a coordinate at the
    // size limit, and object 6 is a plain square for the repeated drawing.
    Doc doc = page_with("4 0 R 5 0 R 6 0 R",
                        "4 0 obj << /Subtype /Text /Rect [10 10 300 400] /AS /On "
                        "/AP << /N 9 0 R /D 9 0 R /R 9 0 R /X 1 >> >> endobj\n"
                        "5 0 obj << /Subtype /Text /Rect [10 10 300 1e7] >> endobj\n"
                        "6 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] >> endobj\n"
                        "9 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    ASSERT_TRUE(draw::draw_appearance(doc, {4, 0}));
    const Dict note = object_dict(doc, 4);
    // The icon has a fixed size of 20 by 20, so the rectangle shrinks around its top left corner:
    // x runs from 10 to 10 + 20 = 30 and y from 400 - 20 = 380 to 400.
    EXPECT_EQ(*ap_nums(note), (std::vector<double>{10, 380, 30, 400}));
    // /AS picks one state out of several under /N. Once /N is a single stream there is nothing to
    // pick, so the entry goes.
    EXPECT_EQ(note.get("AS"), nullptr);
    const Dict* ap = note.get("AP")->as_dict();
    ASSERT_NE(ap, nullptr);
    // The rollover and down appearances would still show the old drawing, so they are removed,
    // while the unknown key /X survives.
    EXPECT_EQ(ap->get("D"), nullptr);
    EXPECT_EQ(ap->get("R"), nullptr);
    EXPECT_NE(ap->get("X"), nullptr);
    // The drawing is a new object. Object 9 is not reused, so something else that refers to it
    // keeps its content.
    EXPECT_NE(ap->reference("N"), (ObjRef{9, 0}));
    // Without /C the note is filled with the default colour, 1 0.82 0.
    EXPECT_THAT(normal_content(doc, 4), StartsWith("1 0.82 0 rg\n"));

    // A coordinate of 10,000,000 or more leaves the rectangle alone.
    ASSERT_TRUE(draw::draw_appearance(doc, {5, 0}));
    // The drawing itself still succeeds; only the shrinking to 20 by 20 is skipped.
    EXPECT_EQ(ap_nums(object_dict(doc, 5))->at(3), 1e7);

    // Every application adds a stream of its own.
    ASSERT_TRUE(draw::draw_appearance(doc, {6, 0}));
    // The reference is kept by value before the second drawing, as the dictionary it came from is
    // replaced by that drawing.
    const auto first = object_dict(doc, 6).get("AP")->as_dict()->reference("N");
    ASSERT_TRUE(draw::draw_appearance(doc, {6, 0}));
    EXPECT_NE(object_dict(doc, 6).get("AP")->as_dict()->reference("N"), first);

    // Links have no drawing.
    Doc links = page_with("4 0 R", "4 0 obj << /Subtype /Link /Rect [0 0 5 5] >> endobj\n");
    // The refusal comes back as an error value with a message for the user, not as an exception.
    const auto refused = draw::draw_appearance(links, {4, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "Link comments can't be restyled yet (their appearance can't be regenerated)");
}

TEST(Apply, UndrawnMarkFollowsTheText) {
    // U+0378 is in no face: the appearance shows "?" and the mark records it.
    Doc doc = page_with("4 0 R", "4 0 obj << /Subtype /FreeText /Rect [0 0 100 50] "
                                 "/Contents <FEFF0378> >> endobj\n");
    // The text is UTF-16BE with a byte order mark, FEFF, followed by the single character U+0378.
    // With no /AP there is no earlier drawing to spoil, so the redraw goes ahead.
    ASSERT_TRUE(draw::set_appearance(doc, {4, 0}));
    // The mark stores the character that was lost, not the "?" drawn in its place. A later redraw
    // can then tell that the question mark came from this library.
    EXPECT_EQ(object_dict(doc, 4).get("QVUndrawn")->as_string()->to_text(), "\u0378");
    EXPECT_THAT(normal_content(doc, 4), HasSubstr("(?) Tj"));
    // The new text can be drawn in full, but the dictionary still carries the mark from before.
    // The redraw has to remove it, or it would go on naming a character no longer in the text.
    doc.set(4, 0,
            Object(dict_of("<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (O) "
                           "/QVUndrawn <FEFF0378> >>")));
    ASSERT_TRUE(draw::set_appearance(doc, {4, 0}));
    EXPECT_EQ(object_dict(doc, 4).get("QVUndrawn"), nullptr);
}

TEST(SetAppearance, RefusesToSpoilTextMadeElsewhere) {
    // Three things meet here: there is an /N already, the text holds a character the fonts lack,
    // and no /QVUndrawn says that the existing drawing has the same gap.
    const std::string made_elsewhere =
        "<< /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 9 0 R >> "
        "/Contents <FEFF0378> >>";
    Doc doc = page_with("4 0 R", "4 0 obj " + made_elsewhere +
                                     " endobj\n9 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    // A copy of the whole dictionary, so the comparison after the refusal covers every key.
    const Dict before = object_dict(doc, 4);
    const auto refused = draw::set_appearance(doc, {4, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, AnnotError::Kind::Undrawable);
    EXPECT_EQ(refused.error().message(),
              "Quorvant can't redraw this comment: the standard fonts can't draw \"\\u{378}\" "
              "(U+0378) in the comment's text, which would then show as ? (the comment was left "
              "as it is)");
    // Equal content alone would also hold if the same dictionary had been written back. The edit
    // flag shows that the refusal came before any write.
    EXPECT_EQ(object_dict(doc, 4), before);
    EXPECT_FALSE(doc.is_edited(4));

    // Each condition alone lets the redraw through.
    struct Row {
        const char* name;
        const char* annot;
    };
    // Each row changes one of the three conditions and leaves the others. In the third, \351 is
    // the single byte E9, an é in PDFDocEncoding, which the standard fonts can draw. In the last,
    // /D alone does not count as a normal appearance that could be lost.
    const Row rows[] = {
        {"no appearance yet", "<< /Subtype /FreeText /Rect [0 0 100 50] /Contents <FEFF0378> >>"},
        {"our own mark", "<< /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 9 0 R >> "
                         "/Contents <FEFF0378> /QVUndrawn <FEFF0378> >>"},
        {"text that encodes", "<< /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 9 0 R >> "
                              "/Contents (caf\351) >>"},
        {"an /AP without /N", "<< /Subtype /FreeText /Rect [0 0 100 50] /AP << /D 9 0 R >> "
                              "/Contents <FEFF0378> >>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doc d = page_with("4 0 R", std::string("4 0 obj ") + row.annot +
                                       " endobj\n9 0 obj << /Length 0 >> stream\n\nendstream "
                                       "endobj\n");
        // Only success is checked here; what gets drawn for such text is covered by the test of
        // the undrawn mark.
        EXPECT_TRUE(draw::set_appearance(d, {4, 0}));
    }

    // The escape of characters a message cannot show as they are (a format character no face
    // draws).
    Doc combining = page_with("4 0 R", "4 0 obj << /Subtype /FreeText /Rect [0 0 100 50] "
                                       "/AP << /N 9 0 R >> /Contents <FEFF0041DB40DC01> >> endobj\n"
                                       "9 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    // DB40 DC01 is a surrogate pair: 10000 + (340 << 10) + 1 gives E0001 in hexadecimal. The "A"
    // before it can be drawn and is left out of the quoted characters.
    EXPECT_THAT(draw::set_appearance(combining, {4, 0}).error().message(),
                HasSubstr("can't draw \"\\u{e0001}\" (U+E0001)"));
}

TEST(RedrawOrRestore, PutsTheEarlierDictionaryBack) {
    Doc doc = page_with("4 0 R", "4 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] "
                                 "/AP << /N 9 0 R >> >> endobj\n"
                                 "9 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    // This must be taken before the edit, since it is what the function puts back when the drawing
    // fails.
    const Dict before = object_dict(doc, 4);
    // An edit that leaves the comment undrawable: a colour of two components.
    Dict changed = before;
    // A PDF annotation colour has one, three or four components, so an array of two cannot be
    // turned into a colour operator.
    changed.set("C", Object(quorvant_cos::Array{Object::integer(1), Object::integer(0)}));
    doc.set(4, 0, Object(changed));
    // The caller writes its edit first and then calls this, handing over the earlier dictionary.
    // On failure the edit is undone and the drawing's own error is passed on.
    const auto failed = draw::redraw_or_restore(doc, {4, 0}, before);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, AnnotError::Kind::NotRestylable);
    // The colour is back to red and /AP still refers to object 9.
    EXPECT_EQ(object_dict(doc, 4), before);

    // A good edit keeps the change and draws it.
    changed.set("C", Object(quorvant_cos::Array{Object::integer(0)}));
    // The failed call put the old dictionary back, so the corrected edit has to be written again.
    // One component means grey, and 0 is black, drawn as "0 0 0 RG".
    doc.set(4, 0, Object(changed));
    ASSERT_TRUE(draw::redraw_or_restore(doc, {4, 0}, before));
    EXPECT_THAT(normal_content(doc, 4), HasSubstr("0 0 0 RG\n"));
}

TEST(BuildAppearance, PictureStampKeepsItsMatrix) {
    // The old appearance, object 9, holds a quarter turn that the stamp's own keys do not mention.
    // Its matrix takes (x, y) to (50 - y, x), which fits the 50 wide /Rect.
    Doc doc = page_with("4 0 R", "4 0 obj << /Subtype /Stamp /Rect [0 0 50 100] /QVPicture 8 0 R "
                                 "/QVPictureImage true /AP << /N 9 0 R >> >> endobj\n"
                                 "8 0 obj << /Length 0 >> stream\n\nendstream endobj\n"
                                 "9 0 obj << /Matrix [0 1 -1 0 50 0] /Length 0 >> stream\n\n"
                                 "endstream endobj\n");
    // The document is passed along with the dictionary because /N is a reference, and the old
    // matrix can only be read by following it.
    const auto s = draw::build_appearance(doc, object_dict(doc, 4));
    ASSERT_TRUE(s.has_value());
    const auto* m = s->dict.get("Matrix")->as_array();
    ASSERT_NE(m, nullptr);
    // The fifth number is the shift to the right. If the matrix were lost in a redraw, the picture
    // would no longer be turned the way it was.
    EXPECT_EQ((*m)[4].as_f64(), 50);
    // The matrix is added after the other entries of the new stream's dictionary.
    EXPECT_EQ(s->dict.entries().back().first, "Matrix");
}

TEST(MissingAppearances, DrawsWhatIsMissingOnACopy) {
    // Object 4 has no /AP and object 7 only a /D, so both lack a normal appearance. Object 6 has
    // one. The link, the popup and the unknown subtype have no drawing at all.
    const std::string objects =
        "4 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] >> endobj\n"
        "5 0 obj << /Subtype /Link /Rect [0 0 50 50] >> endobj\n"
        "6 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] /AP << /N 9 0 R >> >> endobj\n"
        "7 0 obj << /Subtype /Circle /Rect [0 0 50 50] /C [0 0 1] /AP << /D 9 0 R >> >> endobj\n"
        "8 0 obj << /Subtype /Popup /Rect [0 0 50 50] >> endobj\n"
        "9 0 obj << /Length 0 >> stream\n\nendstream endobj\n"
        "10 0 obj << /Subtype /Foo /Rect [0 0 50 50] >> endobj\n";
    const Doc doc = page_with(
        "4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 10 0 R 4 0 R << /Subtype /Square /Rect [0 0 9 9] /C [0] >>",
        objects);
    draw::AppearanceCache cache;
    const auto copy = draw::with_missing_appearances_cached(doc, cache);
    ASSERT_TRUE(copy.has_value());
    // Both are drawn in the colour of their own /C, red for object 4 and blue for object 7.
    EXPECT_THAT(normal_content(*copy, 4), HasSubstr("1 0 0 RG\n"));
    EXPECT_THAT(normal_content(*copy, 7), HasSubstr("0 0 1 RG\n"));
    // Object 7 gets the same tidying as an ordinary redraw: its old /D is gone once /N exists.
    EXPECT_EQ(object_dict(*copy, 7).get("AP")->as_dict()->get("D"), nullptr);
    EXPECT_EQ(normal_content(*copy, 5), "<none>");
    EXPECT_EQ(normal_content(*copy, 8), "<none>");
    EXPECT_EQ(object_dict(*copy, 6), object_dict(doc, 6));
    // The direct dictionary is passed over; the one listed twice is drawn once.
    EXPECT_EQ(lookup::annots(*copy, {3, 0}).back(), lookup::annots(doc, {3, 0}).back());
    // Objects 4 and 7 were built. The second mention of object 4 on the page counts neither as a
    // build nor as a hit.
    EXPECT_EQ(cache.builds(), 2u);
    EXPECT_EQ(cache.hits(), 0u);
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_GT(cache.cached_bytes(), 0u);
    // The document itself is untouched.
    EXPECT_TRUE(doc.modified_objects().empty());

    // The source document is unchanged, so its annotations still lack appearances and are walked
    // again, this time finding both streams in the cache.
    const auto again = draw::with_missing_appearances_cached(doc, cache);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(cache.builds(), 2u);
    EXPECT_EQ(cache.hits(), 2u);
    EXPECT_EQ(normal_content(*again, 4), normal_content(*copy, 4));
    // Clearing drops the entries and sets the hit counter back as well.
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.hits(), 0u);

    // Nothing missing: no copy.
    const Doc complete = page_with("6 0 R 5 0 R", objects);
    // Objects 4 and 7 are in this file too, but the page does not list them and the walk goes by
    // the page's /Annots.
    EXPECT_FALSE(draw::with_missing_appearances(complete).has_value());
    const Doc no_pages = doc_of("1 0 obj << /Type /Catalog >> endobj\n");
    // A catalog without a page tree yields an empty result in the same way, not an error.
    EXPECT_FALSE(draw::with_missing_appearances(no_pages).has_value());
}

TEST(MissingAppearances, StampsMadeElsewhere) {
    struct Row {
        const char* stamp;
        const char* content; // a piece of the content, or "<none>"
    };
    // Without /QVStamp the label comes from /Name. With no name, a missing /IT or /IT /Stamp falls
    // back to DRAFT, while another /IT or an unknown name gives a crossed box. That box is inset
    // by half its line width of 1: the rectangle 10 to 110 by 10 to 40 becomes 10.5 10.5 with size
    // 99 by 29. The last row has /QVStamp and takes the ordinary stamp drawing with its second
    // line.
    const Row rows[] = {
        {"/Name /TopSecret", "0.8 0.1 0.1 RG\n"},
        {"/Name /TopSecret", "(TOP SECRET) Tj"},
        {"/Name /TopSecret /C [0 0 1]", "0 0 1 RG\n"},
        {"", "(DRAFT) Tj"},
        {"/IT /Stamp", "(DRAFT) Tj"},
        {"/Name /Foo", "0.45 0.45 0.45 RG\n1 w\n10.5 10.5 99 29 re\n10.5 10.5 m 109.5 39.5 l\n"
                       "10.5 39.5 m 109.5 10.5 l\nS\n"},
        {"/IT /Other", "0.45 0.45 0.45 RG\n"},
        {"/IT /Other /Name /Sold", "(SOLD) Tj"},
        {"/Name /Foo /CA 0.5", "/GS0 gs\n0.45 0.45 0.45 RG\n"},
        {"/Name /Approved /QVStamp true /QVByLine (x)", "(x) Tj"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stamp);
        const Doc doc = page_with("4 0 R", std::string("4 0 obj << /Subtype /Stamp "
                                                       "/Rect [10 10 110 40] ") +
                                               row.stamp + " >> endobj\n");
        // The fallback belongs to this walk. Building the appearance directly gives nothing for a
        // stamp without /QVStamp, even one named Approved.
        const auto copy = draw::with_missing_appearances(doc);
        ASSERT_TRUE(copy.has_value());
        EXPECT_THAT(normal_content(*copy, 4), HasSubstr(row.content));
    }
    // The stamp is only 0.5 wide, too narrow for the fallback drawing. Nothing was drawn, so there
    // is no copy either.
    const Doc narrow =
        page_with("4 0 R", "4 0 obj << /Subtype /Stamp /Rect [10 10 10.5 40] >> endobj\n");
    EXPECT_FALSE(draw::with_missing_appearances(narrow).has_value());
}

TEST(MissingAppearances, TheServiceDrawsThemInPlace) {
    Doc doc = page_with("4 0 R", "4 0 obj << /Subtype /Text /Rect [0 0 5 5] >> endobj\n");
    const auto service = quorvant_annot::library_service();
    // Here the document passed in is changed itself, and the result says whether anything was
    // drawn.
    EXPECT_EQ(service->with_missing_appearances(doc), true);
    EXPECT_THAT(normal_content(doc, 4), StartsWith("1 0.82 0 rg\n"));
    // The first call left an /N behind, so the second finds nothing to do.
    EXPECT_EQ(service->with_missing_appearances(doc), false);
}

TEST(AppearanceCache, LimitsOfEntriesAndBytes) {
    draw::AppearanceCache cache;
    // Just over half of the limit: one such stream fits, two together are past it by at least one
    // byte.
    std::vector<std::uint8_t> big(draw::AppearanceCache::kMaxBytes / 2 + 1, 'x');
    const auto stream = quorvant_cos::Stream::from_raw(Dict(), big);
    const Dict source = dict_of("<< /Subtype /Square >>");
    cache.insert({1, 0}, source, stream);
    cache.insert({2, 0}, source, stream); // would pass 64 MiB: not kept
    EXPECT_EQ(cache.size(), 1u);
    // A build is counted even when its stream is not kept, so the counter tells how much drawing
    // was done and not how much is stored.
    EXPECT_EQ(cache.builds(), 2u);
    EXPECT_NE(cache.find({1, 0}, source), nullptr);
    EXPECT_EQ(cache.find({2, 0}, source), nullptr);
    // Only the successful lookup counts as a hit; the one for object 2 leaves the counter alone.
    EXPECT_EQ(cache.hits(), 1u);
    // Drawn again for the same reference, the new stream takes the old one's place and bytes.
    cache.insert({1, 0}, source, stream);
    // The old stream's bytes have to be taken off before the limit is checked. Otherwise the
    // replacement would look like a second big stream and be turned away.
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.cached_bytes(), big.size());
    // The same reference that was refused before is accepted now that its stream is one byte long.
    cache.insert({2, 0}, source, quorvant_cos::Stream::from_raw(Dict(), {'y'}));
    EXPECT_EQ(cache.cached_bytes(), big.size() + 1);
}

TEST(AppearanceCache, AnEntryServesOnlyTheDictionaryItWasDrawnFrom) {
    // Three comments without appearances; between walks one changes colour and the number of
    // another comes to name a different annotation, as after an undo.
    const std::string first =
        "4 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] >> endobj\n"
        "5 0 obj << /Subtype /Circle /Rect [0 0 50 50] /C [0 0 1] >> endobj\n"
        "6 0 obj << /Subtype /Square /Rect [10 10 40 40] /C [0 1 0] >> endobj\n";
    // Object 4 is the same as before, object 5 has another colour, and object 6 is now a line
    // instead of a square.
    const std::string second =
        "4 0 obj << /Subtype /Square /Rect [0 0 50 50] /C [1 0 0] >> endobj\n"
        "5 0 obj << /Subtype /Circle /Rect [0 0 50 50] /C [1 1 0] >> endobj\n"
        "6 0 obj << /Subtype /Line /Rect [0 0 60 60] /L [0 0 60 60] /C [0 1 0] >> endobj\n";
    // Two separate documents stand for the states before and after, with the same object numbers
    // in both, so a cache keyed by number alone would return stale drawings.
    const Doc before = page_with("4 0 R 5 0 R 6 0 R", first);
    const Doc after = page_with("4 0 R 5 0 R 6 0 R", second);
    draw::AppearanceCache cache;
    ASSERT_TRUE(draw::with_missing_appearances_cached(before, cache));
    EXPECT_EQ(cache.builds(), 3u);
    const auto shown = draw::with_missing_appearances_cached(after, cache);
    ASSERT_TRUE(shown);
    // Only the unchanged comment came from the cache; the others were drawn anew.
    EXPECT_EQ(cache.hits(), 1u);
    // Three builds from the first walk and two from the second, for objects 5 and 6.
    EXPECT_EQ(cache.builds(), 5u);
    // What shows equals a walk with no cache at all.
    const auto fresh = draw::with_missing_appearances(after);
    ASSERT_TRUE(fresh);
    for (const int num : {4, 5, 6}) {
        SCOPED_TRACE(num);
        EXPECT_EQ(normal_content(*shown, num), normal_content(*fresh, num));
    }
    EXPECT_THAT(normal_content(*shown, 5), HasSubstr("1 1 0 RG\n"));
    // Guards the comparison above: the two drawings of object 6 really differ, so a stale one
    // could not have passed as equal.
    EXPECT_NE(normal_content(*shown, 6), normal_content(*draw::with_missing_appearances(before), 6));
}

} // namespace

}  // namespace draw_test
