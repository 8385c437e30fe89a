// Flattening on small documents: what is chosen, the lines drawn, what leaves /Annots and the
// field tree, and the refusals that leave the document untouched.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_edit/flatten.hpp"
#include "quorvant_model/page_tree.hpp"
#include "support.hpp"

namespace flatten_test {

namespace {

using namespace edit_test;
namespace flatten = quorvant_edit::flatten;
using flatten::FlattenWhich;

// A document of the objects given (numbered from 1; 1 must be the catalog).
Doc pdf(const std::string& body) {
    // The words in double braces are left for build_pdf to fill in, so a test can list its objects
    // without working out offsets, the object count or the place of the cross-reference table.
    return open_bytes(quorvant_testkit::build_pdf("%PDF-1.7\n" + body +
                                                  "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                                  "startxref\n{{startxref}}\n%%EOF\n"));
}

// An appearance stream object.
std::string form(int num, const std::string& bbox, const std::string& extra = "") {
    // The content only moves the current point and paints nothing: these tests compare operators
    // and references, not pixels. What matters is /BBox, and the /Matrix some cases pass in
    // `extra`.
    return std::to_string(num) + " 0 obj << /Type /XObject /Subtype /Form /BBox " + bbox + " " + extra +
           " /Length {{len}} >>\nstream\n0 0 m\nendstream\nendobj\n";
}

std::string obj(int num, const std::string& text) {
    return std::to_string(num) + " 0 obj " + text + " endobj\n";
}

// One page (object 3) whose /Annots is `annots`; `rest` holds objects from 4 on.
Doc page_with(const std::string& annots, const std::string& rest, const std::string& catalog_extra = "") {
    // Objects 1 to 3 are taken here, so `rest` must not define them again. `catalog_extra` goes
    // into the catalog's dictionary, which is how a test adds an /AcroForm.
    return pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>") +
               obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>") +
               obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots + " >>") +
               rest);
}

const std::vector<std::uint64_t> kFirst{0};

// The stream flattening put on top of the page: the last /Contents entry, when tagged.
std::string flattened(const Doc& doc, ObjRef page = {3, 0}) {
    // An empty result means that the page has no content streams or that the topmost one does not
    // carry the tag. Comparing with an empty string therefore checks that no flattened stream was
    // put on top.
    const auto refs = content_refs(doc, page);
    if (refs.empty() || tag_of(doc, refs.back()) != "Flattened") return "";
    return data_of(doc, refs.back());
}

// A missing /Annots and one that is not an array both come back as an empty list. A test that must
// tell a removed entry from an emptied array has to look at the page's dictionary itself. The page
// object must exist, as it is used without a check.
std::vector<ObjRef> annots(const Doc& doc, ObjRef page = {3, 0}) {
    const auto p = doc.get(page.num);
    const Object* a = p->as_dict()->get("Annots");
    if (!a) return {};
    const auto arr = doc.resolve(*a);
    return arr->as_array() ? quorvant_cos::object::refs_of(*arr->as_array()) : std::vector<ObjRef>{};
}

// Each case puts one square comment with a box of 100 by 50 on the page and changes only its
// rectangle or the matrix of its appearance, so the expected line shows that one effect.
TEST(Flatten, DrawsTheAppearanceFittedToTheRectangle) {
    const struct {
        const char* rect;
        const char* matrix;
        // The matrix in this line takes the box, after /Matrix, onto the rectangle. In the third
        // case /Matrix sends (x, y) to (-y, x), so the box spans -50 to 0 across and 0 to 100 up.
        // The rectangle is also 50 by 100, so the scale is 1, and the shift is 10 - (-50) = 60
        // across and 20 up. In the fourth case 50/100 and 25/50 both give the scale 0.5.
        const char* line;
    } cases[] = {
        {"[10 20 110 70]", "", "q 1 0 0 1 10 20 cm /QVFl0 Do Q\n"},
        {"[110 70 10 20]", "", "q 1 0 0 1 10 20 cm /QVFl0 Do Q\n"},  // corners swapped
        {"[10 20 60 120]", "/Matrix [0 1 -1 0 0 0]", "q 1 0 0 1 60 20 cm /QVFl0 Do Q\n"},
        {"[0 0 50 25]", "", "q 0.5 0 0 0.5 0 0 cm /QVFl0 Do Q\n"},
        {"[10 20 110 70]", "/Matrix [1 0 0]", "q 1 0 0 1 10 20 cm /QVFl0 Do Q\n"},  // short: identity
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect + std::string(" ") + c.matrix);
        Doc doc = page_with("[4 0 R]", obj(4, std::string("<< /Type /Annot /Subtype /Square /Rect ") + c.rect +
                                                  " /AP << /N 5 0 R >> >>") +
                                           form(5, "[0 0 100 50]", c.matrix));
        const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, false);
        ASSERT_TRUE(n.has_value()) << n.error().message();
        EXPECT_EQ(*n, 1u);
        EXPECT_EQ(flattened(doc), c.line);
        EXPECT_EQ(doc.get(3)->as_dict()->get("Annots"), nullptr);  // direct and now empty: removed
        const auto res = doc.get(3)->as_dict()->get("Resources");
        // The page starts without /Resources, so flattening has to create the dictionary on the
        // page, with the /XObject entry that the Do operator looks its name up in.
        ASSERT_NE(res, nullptr);
        ASSERT_NE(res->as_dict(), nullptr);
        // The name leads to object 5, the annotation's own appearance stream, and not to a new
        // object with a copy of it.
        EXPECT_EQ(res->as_dict()->get("XObject")->as_dict()->reference("QVFl0"), (ObjRef{5, 0}));
        EXPECT_NE(doc.get(4)->as_dict(), nullptr);  // the annotation object stays in the file
    }
}

TEST(Flatten, AttachedFileStaysWithItsAnnotation) {
    // Flattening comments draws the square and leaves the attachment, whose file is data.
    Doc doc = page_with("[4 0 R 6 0 R]",
                        obj(4, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>") +
                            form(5, "[0 0 10 10]") +
                            obj(6, "<< /Type /Annot /Subtype /FileAttachment /Rect [20 0 30 10] /FS 7 0 R "
                                   "/AP << /N 8 0 R >> >>") +
                            obj(7, "<< /Type /Filespec /F (data.csv) /EF << /F 9 0 R >> >>") +
                            form(8, "[0 0 10 10]") +
                            "9 0 obj << /Type /EmbeddedFile /Length {{len}} >>\nstream\na,b\nendstream\nendobj\n");
    // Both annotations have an appearance that could be drawn, and `fields` is on, so object 6 can
    // only stay because of its subtype. The count of 1 is the square alone.
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, true);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    EXPECT_EQ(*n, 1u);
    EXPECT_EQ(annots(doc), (std::vector<ObjRef>{{6, 0}}));
    EXPECT_EQ(flattened(doc), "q 1 0 0 1 0 0 cm /QVFl0 Do Q\n");
}

// An annotation is left out when its /F has 2 or 32 set; 34 is both together, and 4 alone does not
// hide. The number may be written as a real if it is whole, as 2.0 is. A fraction, a string or a
// number too large for a double hides nothing, so the comment is drawn.
TEST(Flatten, FlagsWordDecidesWhatIsHidden) {
    const struct {
        const char* f;
        std::uint64_t drawn;
    } cases[] = {{"2", 0}, {"32", 0}, {"2.0", 0}, {"34", 0}, {"4", 1}, {"2.5", 1}, {"(text)", 1}, {"1e400", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        Doc doc = page_with("[4 0 R]", obj(4, std::string("<< /Subtype /Square /Rect [0 0 10 10] /F ") + c.f +
                                                  " /AP << /N 5 0 R >> >>") +
                                           form(5, "[0 0 10 10]"));
        const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, false);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(*n, c.drawn);
        // A drawn comment leaves the list and a hidden one stays in it: one drawn leaves 1 - 1 = 0
        // entries, none drawn leaves 1 - 0 = 1.
        EXPECT_EQ(annots(doc).size(), 1u - c.drawn);
    }
}

// Only the choice is tested, on bare dictionaries that are not part of the document. A widget
// follows `fields` under Comments and NoComments alike, but FillSignMarks refuses it even with
// `fields` on. An annotation without a subtype is treated as a comment.
TEST(Flatten, ChoiceByWhichAndFields) {
    const auto d = [](const char* subtype) {
        Dict a;
        // An empty string in the table stands for an annotation with no /Subtype key at all, not
        // for one with an empty name.
        if (*subtype) a.set("Subtype", Object::name(subtype));
        // Every dictionary carries the fill and sign mark, so where FillSignMarks still answers
        // false, the subtype has decided it and not a missing mark.
        a.set("QVFillSign", Object::boolean(true));
        return a;
    };
    Doc doc = one_page();
    const struct {
        const char* subtype;
        FlattenWhich which;
        bool fields;
        bool chosen;
    } cases[] = {
        {"Widget", FlattenWhich::NoComments, true, true},   {"Widget", FlattenWhich::NoComments, false, false},
        {"Widget", FlattenWhich::Comments, true, true},     {"Widget", FlattenWhich::Comments, false, false},
        {"Widget", FlattenWhich::FillSignMarks, true, false}, {"Square", FlattenWhich::NoComments, true, false},
        {"Square", FlattenWhich::Comments, false, true},    {"", FlattenWhich::Comments, false, true},
        {"Link", FlattenWhich::Comments, true, false},      {"Popup", FlattenWhich::Comments, true, false},
        {"Link", FlattenWhich::FillSignMarks, false, false}, {"Popup", FlattenWhich::FillSignMarks, false, false},
        {"FileAttachment", FlattenWhich::Comments, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subtype) + " " + std::to_string(int(c.which)) + " " + std::to_string(c.fields));
        EXPECT_EQ(flatten::selected(doc, d(c.subtype), c.which, c.fields), c.chosen);
    }
}

TEST(Flatten, AppearanceOnlyByReferenceToAStream) {
    Doc doc = page_with("[]", form(4, "[0 0 1 1]") + obj(5, "<< /On 4 0 R /Off 6 0 R >>") + obj(6, "<< >>") +
                                  obj(7, "<< /N 4 0 R >>"));
    const auto ap = [&](const std::string& text) {
        Doc d = doc;
        const ObjRef r = d.add(Object(Dict{}));
        (void)r;
        // The annotation under test is parsed from text as object 8 of a fresh document, beside a
        // stream (4), a state dictionary (5), an empty dictionary (6) and an appearance dictionary
        // (7) that it can refer to.
        auto parsed = page_with("[]", form(4, "[0 0 1 1]") + obj(5, "<< /On 4 0 R /Off 6 0 R >>") +
                                          obj(6, "<< >>") + obj(7, "<< /N 4 0 R >>") + obj(8, text));
        return flatten::appearance(parsed, *parsed.get(8)->as_dict());
    };
    // The four accepted shapes end at the same stream: /AP direct or by reference, and /N as the
    // stream itself or as a dictionary of states, again direct or by reference, in which /AS picks
    // the entry.
    EXPECT_EQ(ap("<< /AP << /N 4 0 R >> >>"), (ObjRef{4, 0}));
    EXPECT_EQ(ap("<< /AP 7 0 R >>"), (ObjRef{4, 0}));
    EXPECT_EQ(ap("<< /AP << /N 5 0 R >> /AS /On >>"), (ObjRef{4, 0}));
    EXPECT_EQ(ap("<< /AP << /N << /On 4 0 R >> >> /AS /On >>"), (ObjRef{4, 0}));
    EXPECT_EQ(ap("<< /AP << /N 5 0 R >> /AS /Off >>"), std::nullopt);  // not a stream
    EXPECT_EQ(ap("<< /AP << /N 5 0 R >> >>"), std::nullopt);           // no state
    EXPECT_EQ(ap("<< /AP << /N 6 0 R >> >>"), std::nullopt);
    // A /D appearance does not stand in for a missing /N: only the normal appearance is ever used
    // for flattening.
    EXPECT_EQ(ap("<< /AP << /D 4 0 R >> >>"), std::nullopt);
    EXPECT_EQ(ap("<< >>"), std::nullopt);
}

TEST(Flatten, PageIndexPastTheLastFailsUnchanged) {
    Doc doc = page_with("[4 0 R]", obj(4, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>") +
                                       form(5, "[0 0 10 10]"));
    // Index 0 is valid and its comment could be drawn, so this also checks that one bad index
    // stops the call before the good page is changed. The message counts pages from 1, which turns
    // index 1 into page 2.
    const std::vector<std::uint64_t> pages{0, 1};
    const auto n = flatten::flatten_which(doc, pages, FlattenWhich::Comments, true);
    ASSERT_FALSE(n.has_value());
    EXPECT_EQ(n.error().message(), "page 2 does not exist");
    EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(Flatten, NothingChosenChangesNothing) {
    Doc doc = page_with("[4 0 R]", obj(4, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> >>") +
                                       form(5, "[0 0 10 10]"));
    // The only annotation is a comment, and NoComments without fields leaves nothing to take. That
    // is a success with a count of 0, and the page and its /Annots must not be marked as modified
    // either.
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::NoComments, false);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 0u);
    EXPECT_TRUE(doc.modified_objects().empty());
}

// /QVUndrawn on an annotation names text its appearance shows as a question mark. Flattening would
// fix that in the page, so one such annotation refuses the whole call.
TEST(Flatten, UndrawnCharacterRefusesEverything) {
    const struct {
        const char* subtype;
        // The octal escape 351 is 3*64 + 5*8 + 1 = 233, or E9 in hexadecimal, which the message
        // prints as UTF-8 and as U+00E9. The tab is a control character, so the message shows it
        // as a backslash and a t.
        const char* mark;
        const char* message;
    } cases[] = {
        {"Square", "(\\351)", "can't flatten a comment on page 3: it shows ? in place of \"\xC3\xA9\" (U+00E9)"},
        {"Widget", "(\\351)", "can't flatten a form field on page 3: it shows ? in place of \"\xC3\xA9\" (U+00E9)"},
        {"Widget", "(\\t)", "can't flatten a form field on page 3: it shows ? in place of \"\\t\" (U+0009)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Three pages; the first carries a drawable comment that must not be flattened either.
        Doc doc = pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R >>") +
                      obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>") +
                      obj(3, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>") +
                      obj(4, "<< /Type /Page /Parent 2 0 R >>") +
                      obj(5, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>") +
                      obj(6, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 8 0 R >> >>") +
                      obj(7, std::string("<< /Subtype /") + c.subtype +
                                 " /Rect [0 0 10 10] /AP << /N 8 0 R >> /QVUndrawn " + c.mark + " >>") +
                      form(8, "[0 0 10 10]"));
        // The marked annotation is on the last of the three pages, index 2, which the message
        // calls page 3. A call that changed pages as it went would already have altered the first
        // one.
        const std::vector<std::uint64_t> pages{0, 1, 2};
        // Comments together with `fields` takes both squares and widgets, so the same call reaches
        // the marked annotation in every case of the table.
        const auto n = flatten::flatten_which(doc, pages, FlattenWhich::Comments, true);
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error().message(),
                  c.message + std::string(", which its font can't draw, and flattening would make that "
                                          "permanent (nothing was flattened); change or remove that text first"));
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

TEST(Flatten, NamesSkipTheOnesThePageHas) {
    Doc doc = pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R >>") + obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>") +
                  obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /QVFl0 9 0 R >> >> /Annots [5 0 R 6 0 R] >>") +
                  obj(4, "<< /Type /Page /Parent 2 0 R /Annots [7 0 R] >>") +
                  obj(5, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 8 0 R >> >>") +
                  obj(6, "<< /Subtype /Square /Rect [0 0 20 20] /AP << /N 8 0 R >> >>") +
                  obj(7, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 8 0 R >> >>") + form(8, "[0 0 10 10]") +
                  form(9, "[0 0 1 1]"));
    const std::vector<std::uint64_t> pages{0, 1};
    const auto n = flatten::flatten_which(doc, pages, FlattenWhich::Comments, false);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*n, 3u);
    // The first page already uses QVFl0, so its two comments get QVFl1 and QVFl2, although both
    // draw the same stream. Their order is that of /Annots, and the second scale is 20/10 = 2. The
    // other page has no such name and starts again from QVFl0.
    EXPECT_EQ(flattened(doc, {3, 0}), "q 1 0 0 1 0 0 cm /QVFl1 Do Q\nq 2 0 0 2 0 0 cm /QVFl2 Do Q\n");
    EXPECT_EQ(flattened(doc, {4, 0}), "q 1 0 0 1 0 0 cm /QVFl0 Do Q\n");
    const Dict* xo = doc.get(3)->as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict();
    // The page's own content may draw QVFl0, so the entry must still lead to object 9; replacing
    // it would change what that content shows.
    EXPECT_EQ(xo->reference("QVFl0"), (ObjRef{9, 0}));
}

TEST(Flatten, UndrawableBoxesAndWidgetsWithoutAppearance) {
    // 4: comment with a zero-width box stays; 5: widget with one leaves undrawn; 6: valueless
    // text widget leaves; 7: widget whose parent has a value stays; 8: comment with no
    // rectangle stays.
    Doc doc = page_with("[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
                        obj(4, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 9 0 R >> >>") +
                            obj(5, "<< /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] /AP << /N 9 0 R >> >>") +
                            obj(6, "<< /Subtype /Widget /FT /Tx /T (b) /V () /Rect [0 0 10 10] >>") +
                            obj(7, "<< /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] >>") +
                            obj(8, "<< /Subtype /Square /AP << /N 11 0 R >> >>") + form(9, "[0 0 0 10]") +
                            obj(10, "<< /FT /Btn /T (c) /V /Yes /Kids [7 0 R] >>") + form(11, "[0 0 10 10]"),
                        "/AcroForm << /Fields [5 0 R 6 0 R 10 0 R] >>");
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, true);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    // The count is of appearances drawn, not of annotations removed: widgets 5 and 6 leave the
    // page, yet the result is 0.
    EXPECT_EQ(*n, 0u);
    EXPECT_EQ(annots(doc), (std::vector<ObjRef>{{4, 0}, {7, 0}, {8, 0}}));
    EXPECT_EQ(flattened(doc), "");
    // Objects 5 and 6 are field and widget in one, so they leave /Fields together with the page's
    // list. Field 10 stays because its widget 7 is still on the page.
    const Object* fields = doc.get(1)->as_dict()->get("AcroForm")->as_dict()->get("Fields");
    EXPECT_EQ(quorvant_cos::object::refs_of(*fields->as_array()), (std::vector<ObjRef>{{10, 0}}));
    EXPECT_EQ(quorvant_cos::object::refs_of(*doc.get(10)->as_dict()->get("Kids")->as_array()), (std::vector<ObjRef>{{7, 0}}));
}

TEST(Flatten, PopupsAndRepliesLeaveWithTheirComment) {
    // 4 is flattened; 5 its popup; 6 a hidden reply; 7 answers 6 and comes later; 9 answers 6 but
    // comes before it; 10 is a reply whose appearance (not a stream) is drawn afresh and flattened.
    Doc doc = page_with("[9 0 R 4 0 R 5 0 R 6 0 R 7 0 R 10 0 R]",
                        obj(4, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 8 0 R >> /Popup 5 0 R >>") +
                            obj(5, "<< /Subtype /Popup /Parent 4 0 R /Rect [0 0 10 10] >>") +
                            obj(6, "<< /Subtype /Text /IRT 4 0 R /F 2 /Rect [0 0 10 10] >>") +
                            obj(7, "<< /Subtype /Link /IRT 6 0 R /Rect [0 0 10 10] >>") + form(8, "[0 0 10 10]") +
                            obj(9, "<< /Subtype /Link /IRT 6 0 R /Rect [0 0 10 10] >>") +
                            obj(10, "<< /Subtype /Square /IRT 4 0 R /Rect [0 0 10 10] /AP << /N 11 0 R >> >>") +
                            obj(11, "<< /Type /XObject >>"));
    // Links are never chosen by themselves, so 7 can only leave as an answer to 6, which in turn
    // leaves as an answer to 4. Going through the list in order, 9 comes up before 6 has been
    // taken out, and so it stays.
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, false);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    // The two drawn are 4 and 10. The popup 5, the hidden reply 6 and the link 7 are removed
    // without being drawn and do not count.
    EXPECT_EQ(*n, 2u);
    EXPECT_EQ(annots(doc), (std::vector<ObjRef>{{9, 0}}));
    // The new appearance is a different object: /N of the reply no longer leads to 11, which has
    // no stream to draw.
    EXPECT_NE(doc.get(10)->as_dict()->get("AP")->as_dict()->reference("N"), (ObjRef{11, 0}));
}

TEST(Flatten, AnnotsByReferenceAndInheritedResources) {
    Doc doc = pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R >>") +
                  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources 6 0 R >>") +
                  obj(3, "<< /Type /Page /Parent 2 0 R /Annots 4 0 R >>") + obj(4, "[5 0 R]") +
                  obj(5, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 7 0 R >> >>") +
                  obj(6, "<< /Font << /F1 8 0 R >> /XObject << /Im 8 0 R >> >>") + form(7, "[0 0 10 10]") +
                  obj(8, "<< >>"));
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::Comments, false);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    EXPECT_EQ(*n, 1u);
    // An /Annots array that is an object of its own is emptied in place and the page keeps its
    // reference, unlike a direct array, whose key is removed from the page.
    ASSERT_NE(doc.get(4)->as_array(), nullptr);
    EXPECT_TRUE(doc.get(4)->as_array()->empty());
    EXPECT_EQ(doc.get(3)->as_dict()->reference("Annots"), (ObjRef{4, 0}));
    // The page had only inherited resources. A /Resources of its own hides the inherited one
    // completely, so it has to carry over the fonts and images the page already uses, or its old
    // content would lose them.
    const Dict* res = doc.get(3)->as_dict()->get("Resources")->as_dict();
    ASSERT_NE(res, nullptr);
    EXPECT_NE(res->get("Font"), nullptr);
    // The two entries are the inherited /Im and the name added for the flattened square.
    EXPECT_EQ(res->get("XObject")->as_dict()->size(), 2u);
    // Object 6 belongs to the page tree node, from which other pages could inherit too, so the new
    // name must go into the page's copy and leave the shared dictionary with its single entry.
    EXPECT_FALSE(doc.is_edited(6));
    EXPECT_EQ(doc.get(6)->as_dict()->get("XObject")->as_dict()->size(), 1u);
}

// A radio group with a widget on each of two pages, and a field without any widget.
Doc radio_pages() {
    // Both widgets have a stream for their current /AS state, even the one that is Off, so each
    // can be drawn. Field 8 has no /Kids and is in no page's /Annots.
    return pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>") +
               obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>") +
               obj(3, "<< /Type /Page /Parent 2 0 R /Annots [5 0 R] >>") +
               obj(4, "<< /Type /Page /Parent 2 0 R /Annots [6 0 R] >>") +
               obj(5, "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 10 10] /AS /a /AP << /N << /a 9 0 R >> >> >>") +
               obj(6, "<< /Subtype /Widget /Parent 7 0 R /Rect [0 0 10 10] /AS /Off /AP << /N << /Off 9 0 R >> >> >>") +
               obj(7, "<< /FT /Btn /Ff 32768 /T (r) /Kids [5 0 R 6 0 R] >>") + obj(8, "<< /FT /Tx /T (lonely) >>") +
               form(9, "[0 0 10 10]") + obj(10, "<< /Fields [7 0 R 8 0 R] >>"));
}

TEST(Flatten, FieldTreeFollowsTheFlattenedWidgets) {
    {
        // With one of two pages flattened, the group loses widget 5 but keeps 6 and so remains a
        // field. Field 8, which is on no page, stays as well while part of the document is left
        // alone.
        Doc doc = radio_pages();
        const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::NoComments, true);
        ASSERT_TRUE(n.has_value()) << n.error().message();
        EXPECT_EQ(*n, 1u);
        EXPECT_EQ(quorvant_cos::object::refs_of(*doc.get(7)->as_dict()->get("Kids")->as_array()),
                  (std::vector<ObjRef>{{6, 0}}));
        EXPECT_EQ(quorvant_cos::object::refs_of(*doc.get(10)->as_dict()->get("Fields")->as_array()),
                  (std::vector<ObjRef>{{7, 0}, {8, 0}}));
    }
    {
        Doc doc = radio_pages();
        const std::vector<std::uint64_t> pages{0, 1};
        const auto n = flatten::flatten_which(doc, pages, FlattenWhich::NoComments, true);
        ASSERT_TRUE(n.has_value()) << n.error().message();
        EXPECT_EQ(*n, 2u);
        // With both pages flattened no widget is left, so the group and the lonely field 8 both
        // go. /Fields becomes an empty array rather than a missing key, and the catalog keeps its
        // /AcroForm.
        ASSERT_NE(doc.get(10)->as_dict()->get("Fields"), nullptr);
        EXPECT_TRUE(doc.get(10)->as_dict()->get("Fields")->as_array()->empty());
        EXPECT_NE(doc.get(1)->as_dict()->get("AcroForm"), nullptr);
    }
}

TEST(Flatten, FieldWalkEndsOnCyclesAndDeepTrees) {
    // 4 -> 5 -> 4 is a cycle; 6 starts a chain of 70 nodes ending in a leaf no page lists.
    std::string body = obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R 100 0 R] >> >>") +
                       obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>") +
                       obj(3, "<< /Type /Page /Parent 2 0 R >>") + obj(4, "<< /Kids [5 0 R] >>") +
                       obj(5, "<< /Kids [4 0 R] >>");
    // Objects 6 to 75 each have the next number as their only kid, so the leaf 76 lies 70 steps
    // below 6, beyond the depth the walk examines.
    for (int i = 6; i < 76; ++i) body += obj(i, "<< /Kids [" + std::to_string(i + 1) + " 0 R] >>");
    body += obj(76, "<< /FT /Tx /T (deep) >>");
    body += obj(100, "<< /FT /Tx /T (shallow) >>");
    Doc doc = pdf(body);
    // The single page is the whole document, so a field found to be on no page is removed. The two
    // trees the walk cannot settle have to stay, since dropping them could lose a field still in
    // use.
    const auto n = flatten::flatten_which(doc, kFirst, FlattenWhich::NoComments, true);
    ASSERT_TRUE(n.has_value()) << n.error().message();
    // The cycle answers keep; the chain is kept unexamined past depth 64; the shallow leaf is on
    // no page and leaves.
    EXPECT_EQ(quorvant_cos::object::refs_of(*doc.get(1)->as_dict()->get("AcroForm")->as_dict()->get("Fields")->as_array()),
              (std::vector<ObjRef>{{4, 0}, {6, 0}}));
}

TEST(Flatten, DocumentWithoutPagesEmptiesTheFields) {
    Doc doc = pdf(obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>") +
                  obj(2, "<< /Type /Pages /Kids [] /Count 0 >>") + obj(3, "<< /FT /Tx /T (a) >>"));
    // An empty list of pages covers all of a document that has none, so its fields are cleaned up
    // as after flattening every page.
    const auto n = flatten::flatten_which(doc, {}, FlattenWhich::NoComments, true);
    ASSERT_TRUE(n.has_value());
    EXPECT_TRUE(doc.get(1)->as_dict()->get("AcroForm")->as_dict()->get("Fields")->as_array()->empty());
}

TEST(Flatten, NumberArrays) {
    Doc doc = page_with("[]", obj(4, "[1 2.5 5 0 R]") + obj(5, "7") + obj(6, "[1 (x)]"));
    const auto n = [&](const Object& o) { return flatten::nums(doc, &o); };
    // References are followed at both levels: object 4 is reached through one, and its third
    // element leads to object 5, the number 7.
    EXPECT_EQ(n(Object(ObjRef{4, 0})), (std::vector<double>{1, 2.5, 7}));
    // One element that is not a number refuses the whole array; the 1 before it is not returned as
    // a partial result. A lone number and a null pointer give nothing either.
    EXPECT_EQ(n(Object(ObjRef{6, 0})), std::nullopt);
    EXPECT_EQ(n(Object::integer(3)), std::nullopt);
    EXPECT_EQ(flatten::nums(doc, nullptr), std::nullopt);
}

}  // namespace

}  // namespace flatten_test
