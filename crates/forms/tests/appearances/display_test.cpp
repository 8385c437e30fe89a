// The display copy's widget appearances on small forms: which widgets are drawn, what the copy
// holds, the check-box and push-button drawings, what a drawing reads and the cache's reuse,
// invalidation and bound.

#include "form_fixture.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/read_trace.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace display_test {

namespace {

using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_forms::FieldAppearanceCache;
using quorvant_forms::appearances::widget_inputs;
using quorvant_forms::appearances::with_field_appearances_cached;
using quorvant_forms::appearances::with_field_appearances_of;
using Doc = quorvant_cos::document::Document;

// Object 1 is the catalog with the form listing `fields`; /DR holds Helv as object 90.
std::string form_of(const std::string& fields, const std::string& extra = "") {
    // Object numbers 1, 80, 81 and 90 are taken here, so the objects a test appends must use
    // others. The text in `extra` lands inside the /AcroForm dictionary, not in the catalog, which
    // is how a test switches on /NeedAppearances. The /DA names Helv at size 0, the automatic
    // size, and the name resolves through object 90, so replacing that one object changes the font
    // under the whole form.
    return "1 0 obj << /Type /Catalog /Pages 80 0 R /AcroForm << /Fields [" + fields +
           "] /DA (/Helv 0 Tf 0 g) /DR << /Font 90 0 R >> " + extra +
           " >> >> endobj\n"
           "80 0 obj << /Type /Pages /Kids [81 0 R] /Count 1 >> endobj\n"
           "81 0 obj << /Type /Page /Parent 80 0 R /MediaBox [0 0 300 300] >> endobj\n"
           "90 0 obj << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> endobj\n";
}

// Returns the dictionary of object `num`, or a stream's own dictionary when the object is a
// stream. The object must be one of the two: for anything else the last line would go through a
// null stream pointer.
const Dict& dict_at(const Doc& doc, std::uint32_t num) {
    const auto object = doc.get(num);
    // The returned reference points into the object, so something has to own that object after
    // this function ends. Each one fetched is parked here for the life of the thread, and a test
    // can go on using the reference even if the document lets its own handle go.
    static thread_local std::vector<std::shared_ptr<const Object>> keep;
    keep.push_back(object);
    if (const Dict* d = object->as_dict()) return *d;
    return object->as_stream()->dict;
}

// Looks up `key` and follows at most one reference. A missing key or a direct value that is not a
// dictionary gives null. A referenced value goes through dict_at, so it must be a dictionary or a
// stream, and a referenced stream yields its dictionary.
const Dict* sub(const Doc& doc, const Dict& dict, std::string_view key) {
    const Object* v = dict.get(key);
    if (v == nullptr) return nullptr;
    if (const auto ref = v->as_ref()) return &dict_at(doc, ref->num);
    return v->as_dict();
}

// An empty string can mean an empty stream, a value that is no stream, or data that did not decode
// within 1 MiB (1 << 20 bytes). Tests that expect no `Tj` in a drawing therefore also look at the
// stream's dictionary.
std::string content_of(const Doc& doc, const Object& ref) {
    const auto object = doc.resolve(ref);
    const auto* stream = object->as_stream();
    if (stream == nullptr) return {};
    const auto bytes = stream->decoded_within(1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The drawn normal stream of widget `num` in the copy, for a widget without states.
std::string normal(const Doc& copy, std::uint32_t num) {
    // For a check box or radio button /N is a dictionary of states, which content_of turns into an
    // empty string. Those tests go one step further down and pick the state themselves.
    const Dict* ap = sub(copy, dict_at(copy, num), "AP");
    return ap != nullptr && ap->get("N") ? content_of(copy, *ap->get("N")) : std::string();
}

// Two ways to need no copy: a form with no fields at all, and a text widget whose /N already leads
// to a form stream. Both calls share a cache, so the zero count at the end covers them together.
TEST(DisplayAppearances, NoCopyWithoutWidgetsThatNeedOne) {
    FieldAppearanceCache cache;
    EXPECT_FALSE(with_field_appearances_cached(doc_of(form_of("")), cache));
    const Doc usable = doc_of(form_of("2 0 R") +
                              "2 0 obj << /FT /Tx /T (a) /V (x) /Subtype /Widget /Rect [0 0 100 20] "
                              "/AP << /N 3 0 R >> >> endobj\n"
                              "3 0 obj << /Subtype /Form /BBox [0 0 100 20] /Length 0 >> stream\n\nendstream endobj\n");
    EXPECT_FALSE(with_field_appearances_cached(usable, cache));
    EXPECT_EQ(cache.drawn, 0U);
}

// A widget found to need no drawing is passed over unread while what that verdict read stands,
// and looked at again once it changes: its appearance dropped, its stream replaced by nothing,
// the form asking for every appearance, or its box turned on.
TEST(DisplayAppearances, AWidgetPassedOverIsReadAgainOnlyWhenWhatItsVerdictReadChanged) {
    const Doc original = doc_of(
        form_of("2 0 R 4 0 R") +
        "2 0 obj << /FT /Tx /T (a) /V (x) /Subtype /Widget /Rect [0 0 100 20] /AP << /N 3 0 R >> >> endobj\n"
        "3 0 obj << /Subtype /Form /BBox [0 0 100 20] /Length 0 >> stream\n\nendstream endobj\n"
        "4 0 obj << /FT /Btn /T (box) /Subtype /Widget /Rect [0 30 10 40] /AS /Off "
        "/AP << /N << /Off 3 0 R >> >> >> endobj\n");
    // One step edits the shared document and then states two separate expectations. A widget can
    // be read again and still need no drawing, as after the document is restored, so `drawn` and
    // `read_2` are not the same question.
    struct Step {
        const char* what;
        std::function<void(Doc&)> change;
        bool drawn;   // a copy with a drawn appearance comes back
        bool read_2;  // the text widget's object was fetched
    };
    // Parses `text` by placing it as object 2 of a throwaway document. The result is returned by
    // value, so it outlives that document.
    const auto object = [](const std::string& text) {
        return *doc_of("1 0 obj << /Type /Catalog >> endobj\n2 0 obj " + text + " endobj\n").get(2);
    };
    // The steps run on one document with one cache, so their order is part of the test. The second
    // step finds the widget unread only because the first left a verdict behind, and the restoring
    // steps undo an edit so that the next one starts from the opened state. Restoring counts as a
    // change too: the widget is read again although nothing is drawn.
    const std::vector<Step> steps{
        {"first look", [](Doc&) {}, false, true},
        {"nothing changed", [](Doc&) {}, false, false},
        {"another object changed", [&](Doc& d) { (void)d.add(object("(loose)")); }, false, false},
        {"its appearance stream gone", [](Doc& d) { d.free(3, 0); }, true, true},
        {"as opened again", [&](Doc& d) { d = original.clone(); }, false, true},
        {"the form asks for every appearance",
         [&](Doc& d) {
             // Only the catalog is replaced; widget 2 and its stream stay as they were. The
             // verdict must therefore also depend on the form's own settings, not just on the
             // widget's objects.
             d.set(1, 0, object("<< /Type /Catalog /Pages 80 0 R /AcroForm << /Fields [2 0 R 4 0 R] "
                                "/DA (/Helv 0 Tf 0 g) /DR << /Font 90 0 R >> /NeedAppearances true >> >>"));
         },
         true, true},
        {"as opened once more", [&](Doc& d) { d = original.clone(); }, false, true},
        {"its appearance taken away",
         [&](Doc& d) {
             d.set(2, 0, object("<< /FT /Tx /T (a) /V (x) /Subtype /Widget /Rect [0 0 100 20] >>"));
         },
         true, true},
    };
    FieldAppearanceCache cache;
    Doc doc = original.clone();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(doc);
        // Collecting the fields reads the widgets itself, so it has to happen before the trace is
        // created. Moved below it, those reads would be counted and the steps expecting no fetch
        // of object 2 would fail.
        const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
        quorvant_cos::document::ReadTrace trace;
        const auto copy = with_field_appearances_of(doc, fields, cache);
        EXPECT_EQ(copy.has_value(), step.drawn);
        // Only whether object 2 was fetched matters, not how often, so the check is for more than
        // zero and the count is just printed on failure.
        const auto fetches = std::count(trace.numbers().begin(), trace.numbers().end(), 2u);
        EXPECT_EQ(fetches > 0, step.read_2) << fetches;
    }
}

TEST(DisplayAppearances, TextWidgetGetsANewNormalAppearanceInTheCopyOnly) {
    const Doc doc = doc_of(form_of("2 0 R") +
                           "2 0 obj << /FT /Tx /T (a) /V (hello) /Subtype /Widget /Rect [10 10 110 30] "
                           "/AP << /D 3 0 R >> >> endobj\n"
                           "3 0 obj << /Length 0 >> stream\n\nendstream endobj\n");
    FieldAppearanceCache cache;
    // Holding this handle keeps the old object alive, so its address cannot be given to a new
    // object. The pointer comparison after the drawing then really shows that the document still
    // has the same object.
    const auto before = doc.get(2);
    auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    const Dict* ap = sub(*copy, dict_at(*copy, 2), "AP");
    ASSERT_NE(ap, nullptr);
    EXPECT_TRUE(ap->get("N")->as_ref());
    EXPECT_EQ(ap->get("D"), nullptr);  // the old down appearance went with the merge
    EXPECT_NE(normal(*copy, 2).find("(hello) Tj"), std::string::npos);
    // The working document is untouched: same object, nothing edited.
    EXPECT_EQ(doc.get(2).get(), before.get());
    EXPECT_TRUE(doc.modified_objects().empty());
    EXPECT_EQ(cache.drawn, 1U);
}

TEST(DisplayAppearances, NeedAppearancesRedrawsTextAndChoicesButNotButtonsOrSignatures) {
    const std::string stream = " stream\n\nendstream endobj\n";
    // The text, choice and button widgets all start with the same /N, object 9. After the drawing,
    // a number other than 9 shows that a widget was redrawn, and 9 itself shows that it was left
    // alone. The signature widget has no /AP to begin with.
    const Doc doc = doc_of(form_of("2 0 R 3 0 R 4 0 R 5 0 R 6 0 R", "/NeedAppearances true") +
                           "2 0 obj << /FT /Tx /T (t) /V (t1) /Subtype /Widget /Rect [0 0 100 20] /AP << /N 9 0 R >> >> endobj\n"
                           "3 0 obj << /FT /Ch /Ff 131072 /T (c) /V (c1) /Opt [(c1) (c2)] /Subtype /Widget /Rect [0 0 100 20] /AP << /N 9 0 R >> >> endobj\n"
                           "4 0 obj << /FT /Ch /T (l) /V (l2) /Opt [(l1) (l2)] /Subtype /Widget /Rect [0 0 100 40] /AP << /N 9 0 R >> >> endobj\n"
                           "5 0 obj << /FT /Btn /Ff 65536 /T (p) /Subtype /Widget /Rect [0 0 100 20] /MK << /CA (Go) >> /AP << /N 9 0 R >> >> endobj\n"
                           "6 0 obj << /FT /Sig /T (s) /Subtype /Widget /Rect [0 0 100 20] >> endobj\n"
                           "9 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >>" + stream);
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    // Three drawings for five widgets: the text field, the choice with /Ff and the plain choice.
    // The push button keeps its stream even though the form asks for new appearances.
    EXPECT_EQ(cache.drawn, 3U);
    for (std::uint32_t num : {2U, 3U, 4U}) {
        const Dict* ap = sub(*copy, dict_at(*copy, num), "AP");
        ASSERT_NE(ap, nullptr);
        EXPECT_NE(ap->get("N")->as_ref()->num, 9U) << num;
    }
    EXPECT_NE(normal(*copy, 2).find("(t1) Tj"), std::string::npos);
    EXPECT_NE(normal(*copy, 4).find("(l2) Tj"), std::string::npos);
    EXPECT_EQ(sub(*copy, dict_at(*copy, 5), "AP")->get("N")->as_ref()->num, 9U);
    EXPECT_EQ(dict_at(*copy, 6).get("AP"), nullptr);
}

// A signature field's appearance is never drawn: a form of many signature fields is drawn
// without reading their widgets (the display copy is made again after every edit).
TEST(DisplayAppearances, SignatureWidgetsAreNotReadForTheDisplayCopy) {
    std::string refs = "2 0 R";
    std::string objects = "2 0 obj << /FT /Tx /T (t) /V (t1) /Subtype /Widget /Rect [0 0 100 20] >> endobj\n";
    // Objects 100 to 299 make 200 signature fields, which with the one text field gives the 201
    // asserted below. Their numbers stay clear of those used by form_of.
    for (int n = 100; n < 300; ++n) {
        refs += " " + std::to_string(n) + " 0 R";
        objects += std::to_string(n) + " 0 obj << /FT /Sig /T (s" + std::to_string(n) +
                   ") /Subtype /Widget /Rect [0 0 0 0] /P 81 0 R >> endobj\n";
    }
    const std::string bytes = quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + form_of(refs) + objects +
        "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    // The fields come from a separate opening of the same bytes. Had they been gathered from the
    // document measured below, its cache would already hold the widgets and the count could not
    // show what the drawing fetched.
    const auto fields = quorvant_forms::read::fields_with_adopted(form_fixture::open_bytes(bytes)).fields;
    ASSERT_EQ(fields.size(), 201U);
    // The same file opened afresh: its object cache shows what the drawing read.
    const Doc doc = form_fixture::open_bytes(bytes);
    const std::size_t before = doc.cached_objects();
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_of(doc, fields, cache);
    ASSERT_TRUE(copy);
    EXPECT_EQ(cache.drawn, 1U);
    EXPECT_NE(normal(*copy, 2).find("(t1) Tj"), std::string::npos);
    // Fetching every signature widget would add at least 200 cached objects. The limit of 20
    // leaves room for the catalog, the font and the text widget without hiding such a read.
    EXPECT_LT(doc.cached_objects() - before, 20U);
    for (std::uint32_t num : {100U, 299U}) EXPECT_EQ(dict_at(*copy, num).get("AP"), nullptr);
}

struct CheckCase {
    const char* name;
    const char* widget;   // the widget's own entries
    const char* value;    // the field's /V, or empty
    bool radio;
    bool drawn;
    const char* state;    // the /AS and /N key expected when drawn
};

TEST(DisplayAppearances, CheckBoxAndRadioStatesTable) {
    // The rule under test is that a state is drawn when /N has no entry for it. With /V /Yes and
    // only /Off in /N, Yes is drawn; with /V /Off the entry is there and nothing happens. Two rows
    // depart from this: a radio button whose /N lacks an on state is left alone, and an /N that is
    // a single stream is accepted for whatever state is set. With neither /V nor /AS the state is
    // taken as Off.
    const CheckCase cases[] = {
        {"on and drawn already", "/AS /Yes /AP << /N << /Yes 9 0 R /Off 9 0 R >> >>", "/Yes", false, false, ""},
        {"value names a missing state", "/AP << /N << /Off 9 0 R >> >>", "/Yes", false, true, "Yes"},
        {"value Off", "/AP << /N << /Off 9 0 R >> >>", "/Off", false, false, ""},
        {"radio without an on state", "/AP << /N << /Off 9 0 R >> >>", "/Yes", true, false, ""},
        {"off without /AP", "", "", false, true, "Off"},
        {"no /N, /AS on", "/AS /On", "/On", false, true, "On"},
        {"/N a single stream, state on", "/AS /On /AP << /N 9 0 R >>", "/On", false, false, ""},
    };
    for (const auto& c : cases) {
        const std::string ft = c.radio ? "/FT /Btn /Ff 49152" : "/FT /Btn";
        // An empty value leaves /V out altogether, because a bare key without a value would break
        // the pairing of the dictionary's entries.
        const std::string v = *c.value ? std::string("/V ") + c.value : std::string();
        const Doc doc = doc_of(form_of("2 0 R") + "2 0 obj << " + ft + " /T (b) " + v +
                               " /Subtype /Widget /Rect [0 0 20 20] " + c.widget +
                               " >> endobj\n9 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >> stream\n\nendstream endobj\n");
        FieldAppearanceCache cache;
        auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_EQ(copy.has_value(), c.drawn) << c.name;
        // The rows that expect no drawing end here, since everything below dereferences the copy.
        if (!copy) continue;
        const Dict& w = dict_at(*copy, 2);
        // The row with a missing state and the row without /AP have no /AS in the original widget,
        // so here the name must have been written by the drawing. Without it a viewer would not
        // know which entry of /N to show.
        EXPECT_EQ(w.name("AS").value_or(""), c.state) << c.name;
        const Dict* n = sub(*copy, *sub(*copy, w, "AP"), "N");
        ASSERT_NE(n, nullptr) << c.name;
        ASSERT_EQ(n->size(), 1U) << c.name;  // the new /N holds the drawn state alone
        const std::string drawn = content_of(*copy, *n->get(c.state));
        if (std::string_view(c.state) == "Off") {
            EXPECT_EQ(drawn.find("Tj"), std::string::npos) << c.name;
            const auto stream = copy->resolve(*n->get("Off"));
            // The off drawing shows no text, so its /Resources must be present but empty, with no
            // font listed.
            EXPECT_TRUE(sub(*copy, stream->as_stream()->dict, "Resources")->empty()) << c.name;
        } else {
            EXPECT_NE(drawn.find("/ZaDb"), std::string::npos) << c.name;
        }
    }
}

// The glyph drawn for /MK /CA, and the kind's default when /CA has none.
TEST(DisplayAppearances, MarkGlyphFromCaptionOrDefault) {
    struct Case {
        const char* mk;
        bool radio;
        const char* glyph;
    };
    // A caption is used when it names a glyph that can be drawn. An empty caption, code 1 or no
    // /MK at all falls back to the kind's default, `4` for a check box and `l` for a radio button.
    // The <01> caption appears for both kinds to show that the fallback depends on the kind.
    const Case cases[] = {
        {"/MK << /CA (8) >>", false, "(8) Tj"},
        {"/MK << /CA () >>", false, "(4) Tj"},
        {"/MK << /CA <01> >>", false, "(4) Tj"},  // no ZapfDingbats glyph at code 1
        {"/MK << /CA <01> >>", true, "(l) Tj"},
        {"", true, "(l) Tj"},
    };
    for (const auto& c : cases) {
        const std::string ft = c.radio ? "/FT /Btn /Ff 49152" : "/FT /Btn";
        const Doc doc = doc_of(form_of("2 0 R") + "2 0 obj << " + ft + " /T (b) /V /On /Subtype /Widget /AS /On " +
                               "/Rect [0 0 20 20] " + c.mk + " >> endobj\n");
        FieldAppearanceCache cache;
        auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy) << c.mk;
        const Dict* n = sub(*copy, *sub(*copy, dict_at(*copy, 2), "AP"), "N");
        const std::string drawn = content_of(*copy, *n->get("On"));
        EXPECT_NE(drawn.find(c.glyph), std::string::npos) << c.mk << "\n" << drawn;
    }
    // The size formula in a 20 x 20 box without border, automatic DA size: the check mark
    // (width 0.846) takes min(18 * 0.8 / 0.75, 18 * 0.8 / 0.846) = 17.021.
    const Doc doc = doc_of(form_of("2 0 R") +
                           "2 0 obj << /FT /Btn /T (b) /V /On /AS /On /Subtype /Widget /Rect [0 0 20 20] >> endobj\n");
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    const std::string drawn = content_of(*copy, *sub(*copy, *sub(*copy, dict_at(*copy, 2), "AP"), "N")->get("On"));
    // With 18 * 0.8 = 14.4, the height allows 14.4 / 0.75 = 19.2 and the width 14.4 / 0.846 =
    // 17.021, so the width decides. Searching for the first digits only keeps the check
    // independent of how many decimals are written.
    EXPECT_NE(drawn.find("/ZaDb 17.02"), std::string::npos) << drawn;
}

TEST(DisplayAppearances, PushButtonCaptionUnlessIconOnly) {
    // The two buttons have the same caption and box and differ, apart from their names, only in
    // /TP 1, so that entry alone accounts for the missing text in the second.
    const Doc doc = doc_of(form_of("2 0 R 3 0 R") +
                           "2 0 obj << /FT /Btn /Ff 65536 /T (go) /Subtype /Widget /Rect [0 0 80 24] /MK << /CA (Go) >> >> endobj\n"
                           "3 0 obj << /FT /Btn /Ff 65536 /T (icon) /Subtype /Widget /Rect [0 0 80 24] /MK << /CA (Go) /TP 1 >> >> endobj\n");
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    EXPECT_NE(normal(*copy, 2).find("(Go) Tj"), std::string::npos);
    EXPECT_EQ(normal(*copy, 3).find("Tj"), std::string::npos);
    // The icon-only button still receives a normal stream; it merely shows no caption. Its /Font
    // dictionary has to exist and be empty, which also rules out that the text search passed
    // because no stream was there.
    const auto n3 = copy->resolve(*sub(*copy, dict_at(*copy, 3), "AP")->get("N"));
    EXPECT_TRUE(sub(*copy, *sub(*copy, n3->as_stream()->dict, "Resources"), "Font")->empty());
}

TEST(DisplayAppearances, RotatedWidgetsGetTheTurnedBox) {
    const Doc doc = doc_of(form_of("2 0 R 3 0 R") +
                           "2 0 obj << /FT /Tx /T (t) /V (up) /Subtype /Widget /Rect [0 0 100 20] /MK << /R 90 >> >> endobj\n"
                           "3 0 obj << /FT /Btn /T (b) /V /On /AS /On /Subtype /Widget /Rect [0 0 20 10] /MK << /R 270 >> >> endobj\n");
    FieldAppearanceCache cache;
    auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    auto numbers = [](const Dict& d, std::string_view key) {
        std::vector<double> out;
        for (const auto& v : *d.get(key)->as_array()) out.push_back(v.as_f64().value_or(-1));
        return out;
    };
    const auto text = copy->resolve(*sub(*copy, dict_at(*copy, 2), "AP")->get("N"));
    // A quarter turn swaps the sides: the 100 x 20 rectangle is drawn in a box 20 wide and 100
    // high. The matrix sends (x, y) to (100 - y, x), so the corner (0, 0) goes to (100, 0) and
    // (20, 100) to (0, 20), which fills the original rectangle again. Without the 100 the drawing
    // would lie left of it.
    EXPECT_EQ(numbers(text->as_stream()->dict, "BBox"), (std::vector<double>{0, 0, 20, 100}));
    EXPECT_EQ(numbers(text->as_stream()->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 100, 0}));
    const auto mark = copy->resolve(*sub(*copy, *sub(*copy, dict_at(*copy, 3), "AP"), "N")->get("On"));
    EXPECT_EQ(numbers(mark->as_stream()->dict, "BBox"), (std::vector<double>{0, 0, 10, 20}));
    // Turned the other way, the matrix sends (x, y) to (y, 10 - x). The corner (0, 0) goes to (0,
    // 10) and (10, 20) to (20, 0), covering the 20 x 10 rectangle. Here the offset is needed on
    // the vertical axis.
    EXPECT_EQ(numbers(mark->as_stream()->dict, "Matrix"), (std::vector<double>{0, -1, 1, 0, 0, 10}));
}

TEST(DisplayAppearances, InputsFollowTheChainWithinItsBounds) {
    // A /Parent loop ends at the repeated object.
    const Doc loop = doc_of(form_of("") + "2 0 obj << /Parent 3 0 R /MK 4 0 R /P 81 0 R >> endobj\n"
                                          "3 0 obj << /Parent 2 0 R >> endobj\n4 0 obj << >> endobj\n");
    const auto inputs = widget_inputs(loop, ObjRef{2, 0});
    // /MK, the widget, its parent, then the catalog's /Pages, the font dictionary of the form's
    // /DR and the catalog (the form is written directly in it).
    ASSERT_EQ(inputs.size(), 6U);
    // The order is checked along with the members. Object 81 is missing although the widget names
    // it as /P, so the page is not one of the inputs. Object 2 appears once, even though its
    // parent points back to it.
    const std::uint32_t want[] = {4, 2, 3, 80, 90, 1};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(inputs[i].get(), loop.get(want[i]).get()) << i;
    // A chain of 70 objects gives only its first 64.
    std::string chain = form_of("");
    for (int i = 100; i < 170; ++i)
        chain += std::to_string(i) + " 0 obj << /Parent " + std::to_string(i + 1) + " 0 R >> endobj\n";
    const Doc longer = doc_of(chain);
    // The chain stops at object 163, the 64th counting from 100. The three others are the /Pages
    // object, the font dictionary and the catalog; these widgets have no /MK to add.
    EXPECT_EQ(widget_inputs(longer, ObjRef{100, 0}).size(), 64U + 3U);
}

Doc with_object(const Doc& doc, std::uint32_t num, const std::string& text) {
    // A change as an edit makes it: the object replaced in the store.
    Doc changed = doc.clone();
    // This small document serves only to parse `text`; its object 1 need not be a catalog. The
    // value is then stored under `num` in the clone, and the document passed in keeps its old
    // object.
    const Doc source = doc_of("1 0 obj " + text + " endobj\n");
    changed.set(num, 0, *source.get(1));
    return changed;
}

TEST(DisplayAppearances, CacheReusesUnchangedWidgetsAndRedrawsOnFontChange) {
    std::string fields;
    std::string objects;
    for (int i = 0; i < 5; ++i) {
        const int num = 10 + i;
        fields += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) + " 0 obj << /FT /Tx /T (f" + std::to_string(i) + ") /V (v" +
                   std::to_string(i) + ") /Subtype /Widget /Rect [0 0 100 20] >> endobj\n";
    }
    const Doc doc = doc_of(form_of(fields) + objects);
    // The counters add up over all the calls below. Drawn goes 5, 5, 6, 11 and reused 0, 5, 9, 9:
    // one edited widget means 1 drawing and 4 reuses, and the font change means 5 drawings and no
    // reuse.
    FieldAppearanceCache cache;
    auto first = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.drawn, 5U);
    const auto first_stream = sub(*first, dict_at(*first, 10), "AP")->get("N")->as_ref()->num;
    auto second = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(second);  // still a copy, with new objects
    EXPECT_EQ(cache.reused, 5U);
    EXPECT_EQ(cache.drawn, 5U);
    EXPECT_NE(second->get(first_stream).get(), nullptr);
    // One widget's own change redraws that widget alone.
    const Doc one = with_object(doc, 12, "<< /FT /Tx /T (f2) /V (new) /Subtype /Widget /Rect [0 0 100 20] >>");
    auto third = with_field_appearances_cached(one, cache);
    ASSERT_TRUE(third);
    EXPECT_EQ(cache.drawn, 6U);
    EXPECT_EQ(cache.reused, 9U);
    EXPECT_NE(normal(*third, 12).find("(new) Tj"), std::string::npos);
    // A changed /DR font dictionary redraws every widget.
    const Doc fonts = with_object(one, 90, "<< /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    ASSERT_TRUE(with_field_appearances_cached(fonts, cache));
    EXPECT_EQ(cache.drawn, 11U);
    EXPECT_EQ(cache.reused, 9U);
}

TEST(DisplayAppearances, PassingTheByteBoundEmptiesTheCache) {
    const Doc doc = doc_of(form_of("2 0 R 3 0 R") +
                           "2 0 obj << /FT /Tx /T (a) /V (one) /Subtype /Widget /Rect [0 0 100 20] >> endobj\n"
                           "3 0 obj << /FT /Tx /T (b) /V (two) /Subtype /Widget /Rect [0 0 100 20] >> endobj\n");
    FieldAppearanceCache cache;
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    ASSERT_EQ(cache.entries.size(), 2U);
    const auto a = cache.entries.at(ObjRef{2, 0}).stream.data.size();
    const auto b = cache.entries.at(ObjRef{3, 0}).stream.data.size();
    EXPECT_EQ(cache.held_bytes, a + b);
    // Pretend the held streams stand just below the bound; the next drawing passes it.
    cache.entries.erase(ObjRef{3, 0});
    // The count is set by hand, apart from what the entries really hold. With one byte of room
    // left, reusing widget 2 adds nothing, but storing the stream of widget 3 goes over the bound.
    cache.held_bytes = quorvant_forms::appearances::kMaxHeldBytes - 1;
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    // Widget 2 was reused; drawing widget 3 emptied everything first.
    EXPECT_EQ(cache.entries.size(), 1U);
    EXPECT_TRUE(cache.entries.contains(ObjRef{3, 0}));
    // The held size starts again from the one stream stored after the emptying.
    EXPECT_EQ(cache.held_bytes, b);
    // The counters go back to zero with the entries, so they no longer show the two drawings of
    // the first call, nor the reuse and the drawing of this one.
    EXPECT_EQ(cache.reused, 0U);
    EXPECT_EQ(cache.drawn, 0U);
}

} // namespace

}  // namespace display_test
