// The signer's parts on small documents: the field walk and readers, the appearance, the
// placeholders and the signer's choices and refusals.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/fixture.hpp"

#include "sign_support.hpp"

#include <gtest/gtest.h>

namespace sign_parts_test {

namespace {

using namespace sign_test;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;
using quorvant_sign::Graphic;
using quorvant_sign::SignOptions;
namespace pdf = quorvant_sign::pdf;
namespace listing = quorvant_sign::pdf::listing;
namespace ap = quorvant_sign::pdf::appearance;

// Copies the text into a shared buffer byte by byte, so NUL and other non-ASCII bytes reach the
// parser unchanged. The empty credentials mean that only unencrypted text can be opened here. The
// .value() leaves no way to report a failed open to the caller, so a fixture must be one that
// opens.
Document open_text(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    return Document::open_as(buf, {}, Document::kMaxDecodeLimit).value();
}

// The objects given, with a cross-reference table and a trailer whose /Root is object 1.
Document built(const std::string& body) {
    // The body holds only the header and the objects. The double-brace marks are filled in by
    // build_pdf, which saves each fixture from counting its own offsets.
    auto doc = open_text(quorvant_testkit::build_pdf(
        body +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    // A fixture with a typing error could still open through repair, and the test would then run
    // on something other than what it spells out. Requiring an empty list of repair notes catches
    // that at the source.
    EXPECT_TRUE(doc.repair_notes().empty());
    return doc;
}

// Turns file bytes into a string so that the tests can use find, rfind and substr on them. The
// iterator range keeps embedded zero bytes, which a C string would be cut at.
std::string text_of(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// The fixture builder numbers objects itself: pages are found through the tree.
quorvant_cos::ObjRef kid(const Document& doc, std::size_t i) {
    // The index is zero-based and reaches the direct entries of the root /Kids only, so it suits
    // these flat page trees. Nothing is checked on the way: the catalog, /Pages and /Kids must
    // exist and the entry must be a reference.
    const auto catalog = doc.dict(Object(*doc.root())).value();
    const auto pages = doc.dict(*catalog.get("Pages")).value();
    return *(*doc.resolve(*pages.get("Kids"))->as_array())[i].as_ref();
}

Dict catalog_of(const Document& doc) {
    return doc.dict(Object(*doc.root())).value();
}

// Three pages, the second turned; one form field of another type.
const char* kThreePages = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Rotate 90 /Annots [6 0 R] >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /Annots 7 0 R >> endobj
6 0 obj << /FT /Tx /T (Name) /Subtype /Widget /Rect [0 0 10 10] /P 4 0 R >> endobj
7 0 obj [] endobj
)";

// ---- fields ----

TEST(SignFields, TheWalkNamesInheritsAndStopsAtCycles) {
    // Object 4 is field "a" with two kids. Object 6 has its own /T, so it is a child field that
    // takes /FT from its parent; object 7 has none, so it is a widget of "a". Object 6 lists
    // object 4 among its kids, which closes a loop. Object 5 is field and widget in one.
    auto doc = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 8 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
4 0 obj << /FT /Sig /T (a) /Kids [6 0 R 7 0 R] >> endobj
5 0 obj << /FT /Sig /T (Merged) /Subtype /Widget /Rect [0 0 1 1] /V 9 0 R >> endobj
6 0 obj << /T (b) /Parent 4 0 R /Kids [4 0 R 10 0 R] >> endobj
7 0 obj << /Subtype /Widget /Parent 4 0 R /Rect [1 2 3 4] >> endobj
8 0 obj << /FT /Tx /T (Text) >> endobj
9 0 obj (not a signature) endobj
10 0 obj << /Subtype /Widget /Parent 6 0 R >> endobj
)");
    const auto fields = listing::sig_fields(doc);
    // Expected are "a", "a.b" and "Merged". The /Tx field is left out, and the way back from
    // object 6 to object 4 adds no second "a".
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "a");
    // Only object 7 counts as a widget of "a". Object 6 sits in the same /Kids array but is listed
    // as a field of its own.
    ASSERT_EQ(fields[0].widgets.size(), 1u);
    EXPECT_EQ(fields[0].widgets[0].first, (quorvant_cos::ObjRef{7, 0}));
    EXPECT_EQ(fields[1].name, "a.b");
    EXPECT_EQ(fields[1].widgets.size(), 1u);
    EXPECT_EQ(fields[2].name, "Merged");
    // A merged field is its own widget, so the widget and the field carry the same reference, 5 0.
    ASSERT_EQ(fields[2].widgets.size(), 1u);
    EXPECT_EQ(fields[2].widgets[0].first, (quorvant_cos::ObjRef{5, 0}));
    EXPECT_EQ(fields[2].reference, (quorvant_cos::ObjRef{5, 0}));
    // The /V of this field leads to a string. It is therefore no signature, yet the field isn't
    // free either, and has_foreign_value is what tells this case from an empty field such as "a".
    EXPECT_FALSE(fields[2].signature(doc));
    EXPECT_TRUE(fields[2].has_foreign_value(doc));
    EXPECT_FALSE(fields[0].has_foreign_value(doc));
}

TEST(SignFields, Readers) {
    // Angles are rounded and brought into 0 to 359, and whatever isn't a quarter turn then counts
    // as 0: -90 gives 270, 450 gives 90, 89.6 rounds to 90 and 45 gives 0. A reference is followed
    // (object 3 holds 450), while a name in /R or a number in /MK also reads as 0.
    const struct {
        std::string dict;
        int rotation;
    } rotations[] = {
        {"<< /MK << /R -90 >> >>", 270},
        {"<< /MK << /R 45 >> >>", 0},
        {"<< /MK << /R 89.6 >> >>", 90},
        {"<< /MK << /R 2000000.5 >> >>", 0},
        {"<< /MK << /R 450 >> >>", 90},
        {"<< /MK << /R 3 0 R >> >>", 90},
        {"<< /MK << /R 540.0 >> >>", 180},
        {"<< /MK << /R /N >> >>", 0},
        {"<< /MK 5 >>", 0},
        {"<< >>", 0},
    };
    // Object 3 is the shared target for references, and object 4 has one entry for each reader
    // case. The doubled backslashes leave octal escapes for the PDF parser, so /T really begins
    // and ends with a NUL character.
    std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                       "3 0 obj 450 endobj\n"
                       "4 0 obj << /T (\\000 spaced \\000) /E () /N /Na#6De /I 3 "
                       "/A [1 2.5 /x 3 0 R] /B 3 0 R /U <FEFF00E9> >> endobj\n";
    for (std::size_t i = 0; i < std::size(rotations); ++i)
        body += std::to_string(10 + i) + " 0 obj " + rotations[i].dict + " endobj\n";
    // Row i of the table becomes object 10 + i, so the rows can't collide with the fixed objects 1
    // to 4. The loop below finds them by the same sum.
    auto doc = built(body);
    for (std::size_t i = 0; i < std::size(rotations); ++i) {
        SCOPED_TRACE(rotations[i].dict);
        const auto obj = doc.get(static_cast<std::uint32_t>(10 + i));
        ASSERT_TRUE(obj->as_dict());
        EXPECT_EQ(listing::mk_rotation(doc, *obj->as_dict()), rotations[i].rotation);
    }
    const auto d = doc.get(4);
    ASSERT_TRUE(d->as_dict());
    // Both NULs and blanks are trimmed from the ends. An empty string and a number give no text at
    // all, whereas a name is accepted, with #6D decoded to "m".
    EXPECT_EQ(listing::text(doc, *d->as_dict(), "T"), "spaced");
    EXPECT_EQ(listing::text(doc, *d->as_dict(), "E"), std::nullopt);
    EXPECT_EQ(listing::text(doc, *d->as_dict(), "N"), "Name");
    EXPECT_EQ(listing::text(doc, *d->as_dict(), "I"), std::nullopt);
    // The bytes FE FF mark the string as UTF-16BE, so 00E9 is one character and comes back as
    // UTF-8.
    EXPECT_EQ(listing::text(doc, *d->as_dict(), "U"), "\u00e9");
    // The name /x is skipped rather than spoiling the list, and 3 0 R is followed to 450. /B leads
    // to a bare number instead of an array, so it gives nothing.
    EXPECT_EQ(listing::nums(doc, *d->as_dict(), "A"), (std::vector<double>{1, 2.5, 450}));
    EXPECT_EQ(listing::nums(doc, *d->as_dict(), "B"), std::nullopt);
}

// ---- appearance ----

TEST(SignAppearance, NumbersAndDates) {
    // At most two decimals are written and trailing zeros go, but only after the point: 1.999
    // becomes "2" while 100 keeps its zeros. A small negative such as -0.001 must not come out as
    // "-0".
    const struct {
        double v;
        std::string s;
    } numbers[] = {{2.0, "2"},    {12.5, "12.5"},   {1.999, "2"}, {0.333, "0.33"},
                   {-0.001, "0"}, {-3.25, "-3.25"}, {100, "100"}};
    for (const auto& row : numbers) {
        SCOPED_TRACE(row.s);
        EXPECT_EQ(ap::fmt(row.v), row.s);
    }
    // Fields are cut by byte position, and missing or non-digit ones show as 00. In the last row
    // the three bytes of the character and the "0" after it fill the month and day places, so the
    // time reads 13:11:20 and "501Z" is left as the zone. That literal is split because the digits
    // after \xad would otherwise join the hex escape.
    const struct {
        std::string in, out;
    } dates[] = {
        {"D:20240131120501+01'00'", "2024.01.31 12:05:01 +01'00'"},
        {"20240131120501Z", "2024.01.31 12:05:01 Z"},
        {"D:2024", "2024.00.00 00:00:00"},
        {"", "00.00.00 00:00:00"},
        {"D:202401311205", "2024.01.31 12:05:00"},
        {"D:2024\xe4\xb8\xad"
         "0131120501Z",
         "2024.00.00 13:11:20 501Z"},
    };
    for (const auto& row : dates) {
        SCOPED_TRACE(row.in);
        EXPECT_EQ(ap::display_date(row.in), row.out);
    }
}

// What a drawn appearance is judged by: its content stream after decoding, so operators can be
// searched as text, and its dictionary with /BBox, /Matrix and /Resources.
struct Drawn {
    std::string content;
    Dict form;
};

// GoogleTest builds a new fixture object for each test, so objects that one test's drawing puts
// into the document can't reach another test.
class SignAppearanceDoc : public ::testing::Test {
  protected:
    Document doc = built(kThreePages);
    const quorvant_sign::x509::Certificate& cert() { return digital_id("p256").certificate; }

    // Passes a failed drawing on as an error instead of ending the test, because the refusals are
    // checked by message. The default box is 200 by 60, the size that the matrix checks below
    // count on.
    quorvant_sign::Result<Drawn> draw(const SignOptions& o, ap::Rect rect = {0, 0, 200, 60},
                                      int rotation = 0) {
        auto s = ap::appearance(doc, rect, rotation, "Alice Example", cert(), o);
        if (!s) return std::unexpected(s.error());
        const auto data = s->decoded_strict().value();
        return Drawn{std::string(data.begin(), data.end()), s->dict};
    }
    // Success is turned into the text "(drawn)", so a single comparison covers both outcomes and a
    // wrong one prints the message that was received.
    std::string error(const SignOptions& o, ap::Rect rect = {0, 0, 200, 60}) {
        auto d = draw(o, rect);
        return d ? std::string("(drawn)") : d.error().message();
    }
};

TEST_F(SignAppearanceDoc, BoxesRotationsAndLines) {
    SignOptions o;
    o.date = "D:20240131120501Z";
    o.reason = "ok";
    // An empty box gives an empty stream and never fails on text.
    for (const ap::Rect r :
         {ap::Rect{0, 0, 0, 0}, ap::Rect{10, 10, 11, 11}, ap::Rect{50, 0, 10, 60}}) {
        SignOptions bad = o;
        // These characters would be refused in a box with room for text. Getting an empty stream
        // instead shows that the size is looked at before the text. The third rectangle has its
        // corners the wrong way round and counts as empty: corners aren't sorted at this level.
        bad.reason = "\xe4\xb8\xad\xf0\x9f\x98\x80";
        auto d = draw(bad, r);
        ASSERT_TRUE(d) << d.error().message();
        EXPECT_EQ(d->content, "");
        // The font resource is present although nothing is drawn, so the form is complete even
        // with empty content.
        EXPECT_TRUE(d->form.get("Resources")->as_dict()->get("Font")->as_dict()->get("Helv"));
    }
    // The name twice: large as the picture and as a line of the block.
    auto d = draw(o);
    ASSERT_TRUE(d);
    std::size_t names = 0, pos = 0;
    // The position moves one past each match, or the same match would be found again without end.
    while ((pos = d->content.find("(Alice Example) Tj", pos)) != std::string::npos)
        ++names, ++pos;
    EXPECT_EQ(names, 2u);
    EXPECT_NE(d->content.find("(Digitally signed by) Tj"), std::string::npos);
    // The closing parenthesis directly after the day shows that the line was broken there, with
    // the time going to a further line. The date text holds "2024.01.31 12:05:01 Z" as a whole.
    EXPECT_NE(d->content.find("(Date: 2024.01.31) Tj"), std::string::npos) << d->content;
    EXPECT_EQ(d->content.find("Do Q"), std::string::npos);
    // Without labels the block starts with the name.
    SignOptions bare = o;
    bare.show_labels = false;
    d = draw(bare);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->content.find("Digitally"), std::string::npos);
    // With labels off the reason stands alone in its string, with no label text before it.
    EXPECT_NE(d->content.find("(ok) Tj"), std::string::npos);
    // Turned a quarter: the box is swapped and mapped back onto the rectangle.
    d = draw(o, {10, 20, 70, 220}, 90);
    ASSERT_TRUE(d);
    // The rectangle is 60 wide and 200 high, but the text is laid out in a box of 200 by 60 and
    // turned by the matrix.
    EXPECT_EQ(listing::nums(doc, d->form, "BBox"), (std::vector<double>{0, 0, 200, 60}));
    // The matrix sends (x, y) to (70 - y, 20 + x). The box corner (0, 0) lands on (70, 20) and
    // (200, 60) on (10, 220), which are opposite corners of the rectangle. Without the shift by 70
    // and 20 the turned box would lie outside it.
    EXPECT_EQ(listing::nums(doc, d->form, "Matrix"), (std::vector<double>{0, 1, -1, 0, 70, 20}));
    d = draw(o, {10, 20, 210, 80}, 180);
    // Half a turn keeps width and height: (0, 0) goes to (210, 80) and (200, 60) to (10, 20).
    EXPECT_EQ(listing::nums(doc, d->form, "Matrix"), (std::vector<double>{-1, 0, 0, -1, 210, 80}));
    d = draw(o, {10, 20, 70, 220}, 270);
    // Here (x, y) goes to (10 + y, 220 - x), so (0, 0) lands on (10, 220) and (200, 60) on (70,
    // 20).
    EXPECT_EQ(listing::nums(doc, d->form, "Matrix"), (std::vector<double>{0, -1, 1, 0, 10, 220}));
    d = draw(o, {10, 20, 210, 80}, 45);
    // An angle that is no quarter turn is drawn upright, without a matrix.
    EXPECT_FALSE(d->form.get("Matrix"));
}

TEST_F(SignAppearanceDoc, TextOutsideWinAnsiIsSetInInterOrRefused) {
    SignOptions o;
    o.date = "D:20240131120501Z";
    // U+0142 lies outside WinAnsi, so this one letter decides the font of the whole appearance.
    // The literal is split before the "a", which is a hex digit and would otherwise be read as
    // part of the escape.
    o.reason = "Zgoda pana Micha\xc5\x82"
               "a";
    auto d = draw(o);
    ASSERT_TRUE(d) << d.error().message();
    const Dict* fonts = d->form.get("Resources")->as_dict()->get("Font")->as_dict();
    EXPECT_FALSE(fonts->get("Helv"));
    ASSERT_EQ(fonts->size(), 1u);
    // The resource name of the embedded font is read from the dictionary rather than written down
    // here, so the check doesn't depend on how it is chosen.
    const std::string inter = fonts->entries()[0].first;
    // Every line in the embedded face, none in Helvetica.
    EXPECT_EQ(d->content.find("/Helv"), std::string::npos);
    EXPECT_NE(d->content.find("/" + inter + " "), std::string::npos);

    // The two refusals differ in reach. The reason fails on a character that neither font is used
    // for, but the label fails on U+0142, which the reason above could be drawn with: labels are
    // held to the narrower set.
    const struct {
        std::string what;
        SignOptions options;
        std::string message;
    } refusals[] = {
        {"reason",
         [] {
             SignOptions x;
             x.reason = "\xe4\xb8\xad";
             return x;
         }(),
         "not supported: the standard fonts can't draw \"\xe4\xb8\xad\" (U+4E2D) in the reason of "
         "the visible signature; only Western European characters can be written there for "
         "now; sign without a visible appearance, or leave the reason out of it"},
        {"label",
         [] {
             SignOptions x;
             x.labels.date = "Datum \xc5\x82: ";
             return x;
         }(),
         "not supported: the standard fonts can't draw \"\xc5\x82\" (U+0142) in the date label of "
         "the visible signature; only Western European characters can be written there for "
         "now; pass that label in Western European characters, or leave the labels out of the "
         "visible signature"},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(error(row.options), row.message);
    }
    // A label that is not drawn is not checked.
    SignOptions unshown;
    // No location is given, so its label never reaches the drawing. first_undrawable looks at the
    // label all the same and reports it, so it can't be used alone to predict a refusal.
    unshown.labels.location = "\xc5\x82";
    EXPECT_EQ(error(unshown), "(drawn)");
    EXPECT_EQ(unshown.labels.first_undrawable(),
              (std::optional<std::pair<std::string_view, char32_t>>{{"location", U'\u0142'}}));
}

TEST_F(SignAppearanceDoc, Pictures) {
    SignOptions o;
    // Name and date are switched off so that the picture is what the checks below find in the
    // content.
    o.show_name = false;
    o.show_date = false;
    const auto with = [&](Graphic g) {
        SignOptions x = o;
        x.graphic = std::move(g);
        return x;
    };
    const auto drawn = [](std::vector<std::vector<Graphic::Point>> s) {
        return Graphic{Graphic::Drawn{std::move(s)}};
    };
    const auto outlines = [](std::vector<std::vector<Graphic::Point>> s) {
        return Graphic{Graphic::Outlines{std::move(s)}};
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Graphic::Point> many(300'001, {1, 1});
    // The limits are tried one step beyond. In "huge" both points are finite, but their distance
    // of 2e308 overflows a double. 4097 x 4097 is within the side limit yet has 16785409 pixels,
    // over 16777216. The null pixel pointers show that the size is judged before the pixels are.
    // "short pixels" has 15 bytes where 2 x 2 x 4 = 16 are needed.
    const struct {
        std::string what;
        Graphic graphic;
        std::string message;
    } errors[] = {
        {"no points", drawn({{}}), "the signature graphic is empty"},
        {"nan", drawn({{{0, 0}, {nan, 1}}}),
         "the signature graphic has a point that isn't a number"},
        {"huge", drawn({{{-1e308, 0}, {1e308, 1}}}), "the signature graphic is too large"},
        {"too many", drawn({many}), "the signature graphic has 300001 points; at most 300000"},
        {"flat outlines", outlines({{{0, 0}, {1, 1}}}),
         "the signature graphic has no outline that encloses anything"},
        {"wide image", image_graphic(8193, 1, 255),
         "the signature graphic image is 8193 x 1 pixels; at most 8192 per side and 16 megapixels"},
        {"empty image", Graphic{Graphic::Image{0, 4, nullptr}},
         "the signature graphic image is 0 x 4 pixels; at most 8192 per side and 16 megapixels"},
        {"big image", Graphic{Graphic::Image{4097, 4097, nullptr}},
         "the signature graphic image is 4097 x 4097 pixels; at most 8192 per side and 16 "
         "megapixels"},
        {"short pixels",
         Graphic{Graphic::Image{2, 2, std::make_shared<std::vector<std::uint8_t>>(15, 0)}},
         "the signature graphic image's pixels don't match its size"},
    };
    for (const auto& row : errors) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(error(with(row.graphic)), row.message);
    }
    // The most points allowed, and the largest image, draw.
    std::vector<Graphic::Point> limit(300'000, {1, 1});
    // All 300000 points lie on one spot, so the drawing has neither width nor height and scaling
    // must cope with an extent of zero.
    EXPECT_EQ(error(with(drawn({limit}))), "(drawn)");
    // 4096 x 4096 is exactly 16777216 pixels, the largest area allowed, and takes 64 MiB of
    // samples.
    EXPECT_EQ(error(with(image_graphic(4096, 4096, 255))), "(drawn)");

    // A one-point stroke is a dot: a move and a line to the same place.
    auto d = draw(with(drawn({{{5, 5}}})));
    ASSERT_TRUE(d);
    {
        // The coordinates depend on the scaling, so they are read from the line that ends in "m"
        // and then looked for again before "l". A move with no line would leave nothing to stroke.
        const auto m = d->content.find(" m\n");
        ASSERT_NE(m, std::string::npos) << d->content;
        const auto start = d->content.rfind('\n', m) + 1;
        const std::string at = d->content.substr(start, m - start);
        EXPECT_TRUE(d->content.starts_with("q 0 G ")) << d->content;
        EXPECT_NE(d->content.find(at + " m\n" + at + " l\nS\nQ\n"), std::string::npos)
            << d->content;
    }
    // Opaque images have no soft mask; translucent ones a grey one.
    for (const int alpha : {255, 254}) {
        // 254 is the smallest step away from opaque, so a single level of translucency must
        // already produce the mask.
        SCOPED_TRACE(alpha);
        d = draw(with(image_graphic(3, 2, static_cast<std::uint8_t>(alpha))));
        ASSERT_TRUE(d);
        EXPECT_NE(d->content.find(" cm /Im1 Do Q\n"), std::string::npos);
        const auto* xobjects = d->form.get("Resources")->as_dict()->get("XObject")->as_dict();
        const auto image = doc.resolve(*xobjects->get("Im1"));
        ASSERT_TRUE(image->as_stream());
        const Object* mask = image->as_stream()->dict.get("SMask");
        EXPECT_EQ(mask != nullptr, alpha < 255);
        if (mask) {
            const auto m = doc.resolve(*mask);
            EXPECT_EQ(m->as_stream()->dict.name("ColorSpace"), "DeviceGray");
            // The mask carries one byte for each pixel, 3 x 2 = 6, with the alpha value unchanged.
            EXPECT_EQ(m->as_stream()->decoded_strict().value(), std::vector<std::uint8_t>(6, 254));
        }
    }
    // Outlines are filled polygons.
    d = draw(with(outlines({{{0, 0}, {10, 0}, {5, 8}}})));
    ASSERT_TRUE(d);
    // Lower-case g sets the fill colour, where a stroked drawing sets the stroke colour with G.
    // The h before f closes the polygon.
    EXPECT_TRUE(d->content.starts_with("q 0 g\n")) << d->content;
    EXPECT_NE(d->content.find("h\nf\nQ\n"), std::string::npos);
}

// ---- the signer ----

TEST(SignInner, PlaceholdersAndReservation) {
    // 8192 + the signer's and the chain's certificates.
    auto id_copy = [] {
        // The shared id is only read. A separate one is built with its own key so that its
        // certificates can be altered without touching what other tests use.
        const auto& base = digital_id("rsa");
        quorvant_sign::pkcs12::DigitalId id{
            quorvant_sign::keys::PrivateKey::generate_p256().value(), base.certificate, {}, {}};
        // The certificate is replaced by 1500 zero bytes because only its encoded length enters
        // the sum. Four certificates give 8192 + 4 x 1500 = 14192.
        id.certificate.der.assign(1500, 0);
        for (int i = 0; i < 3; ++i)
            id.chain.push_back(base.certificate);
        for (auto& c : id.chain)
            c.der.assign(1500, 0);
        return id;
    }();
    EXPECT_EQ(pdf::reservation(id_copy, false), 14192u);
    // The flag adds a fixed 16384 on top and doesn't change the rest of the sum.
    EXPECT_EQ(pdf::reservation(id_copy, true), 14192u + 16384u);

    // Four reserved bytes take eight hex digits, which matches the 4 passed to locate below.
    const std::string zeros = "<" + std::string(8, '0') + ">";
    // The range text must occur exactly once: a second copy is refused with the same message as
    // none, since there would be no telling which to overwrite. The zeros must lie inside the same
    // object, so a matching run after endobj doesn't count.
    const struct {
        std::string what, file, message;
    } rows[] = {
        {"absent", "1 0 obj << /Contents " + zeros + " >> endobj",
         "ByteRange placeholder not found"},
        {"twice",
         "1 0 obj << /ByteRange [0 1111111111 2222222222 3333333333] /B [0 1111111111 2222222222 "
         "3333333333] >> endobj",
         "ByteRange placeholder not found"},
        {"no obj", "<< /ByteRange [0 1111111111 2222222222 3333333333] >>",
         "signature object not found"},
        {"no endobj", "1 0 obj << /ByteRange [0 1111111111 2222222222 3333333333] >>",
         "unterminated signature object"},
        {"zeros elsewhere",
         "1 0 obj << /ByteRange [0 1111111111 2222222222 3333333333] >> endobj " + zeros,
         "Contents placeholder not found"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::uint8_t> bytes(row.file.begin(), row.file.end());
        auto r = pdf::locate(bytes, 4);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.message);
    }
    const std::string good =
        "7 0 obj << /ByteRange [0 1111111111 2222222222 3333333333] /Contents " + zeros +
        " >> endobj";
    const std::vector<std::uint8_t> bytes(good.begin(), good.end());
    const auto at = pdf::locate(bytes, 4).value();
    // The offset points at the first digit after the bracket, so the new text can be written over
    // the old one without touching the brackets.
    EXPECT_EQ(at.byte_range, good.find("0 1111"));
    EXPECT_EQ(at.contents, good.find('<', good.find("Contents")));
    // The end is one past the closing angle bracket: 1 + 8 + 1 = 10 bytes. The signed ranges leave
    // out this whole stretch, brackets included.
    EXPECT_EQ(at.contents_end, at.contents + 10);
    // The placeholder is 34 characters long and the result must be too, or each later offset would
    // shift. The numbers here take 17, so 17 blanks follow.
    EXPECT_EQ(pdf::byte_range_text(1234, 21234, 5678).value(),
              "0 1234 21234 5678" + std::string(17, ' '));
    // These numbers need 40 characters, six more than the placeholder has, so the size is refused
    // rather than cut short.
    EXPECT_EQ(pdf::byte_range_text(1234567890123, 1234567890124, 1234567890).error().message(),
              "the document is too large to sign");
}

class SignInnerDoc : public ::testing::Test {
  protected:
    const quorvant_sign::pkcs12::DigitalId& id() { return digital_id("p256"); }
    // The signed file opened again.
    Document reopen(const std::vector<std::uint8_t>& file) {
        auto d = open_bytes(file);
        EXPECT_TRUE(d);
        return std::move(*d);
    }
    // Works like the appearance fixture's error function: "(signed)" stands for success, so tables
    // of refusals and single successes use the same comparison.
    std::string refusal(const Document& doc, const SignOptions& o) {
        auto r = pdf::sign_inner(doc, id(), o);
        return r ? std::string("(signed)") : r.error().message();
    }
};

TEST_F(SignInnerDoc, NewFieldsNamesRotationsAndLists) {
    auto doc = built(kThreePages);
    // Signing takes the document as it is and hands back a new file. The count of modified objects
    // is compared afterwards to show that the open document keeps no trace of it.
    const auto before = doc.modified_objects();
    SignOptions o = options_at(1);
    // A reason made of blanks counts as none, so no /Reason entry may appear below.
    o.reason = "  ";
    o.certify = true;
    // The permission level is brought into 1 to 3: 0 becomes 1 here, and 7 becomes 3 in the second
    // round.
    o.docmdp = 0;
    auto file = pdf::sign_inner(doc, id(), o).value();
    EXPECT_EQ(doc.modified_objects(), before);
    auto signed_doc = reopen(file);
    auto fields = listing::sig_fields(signed_doc);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "Signature1");
    // The page has /Rotate 90, and the new widget takes the same angle so that the signature reads
    // upright on the turned page.
    EXPECT_EQ(listing::mk_rotation(signed_doc, fields[0].dict), 90);
    // 132 is 128 + 4, the Locked and Print flags of an annotation.
    EXPECT_EQ(fields[0].dict.integer("F"), 132);
    const auto sig = fields[0].signature(signed_doc).value();
    EXPECT_FALSE(sig.get("Reason"));
    // No name was set in the options, and this isn't the id's own name "p256" either.
    EXPECT_EQ(listing::text(signed_doc, sig, "Name"), "P-256 Signer");
    const auto reference = signed_doc.resolve(*sig.get("Reference"));
    const auto params =
        signed_doc.dict(*(*reference->as_array())[0].as_dict()->get("TransformParams"));
    EXPECT_EQ(params->integer("P"), 1);
    // Written as the placeholder search expects: single spaces, upper-case hex, integers.
    const std::string text = text_of(file);
    const auto range_at = text.find("/ByteRange [0 ");
    ASSERT_NE(range_at, std::string::npos);
    const auto close = text.find(']', range_at);
    // The bracketed text is still exactly 34 characters after the real offsets have replaced the
    // placeholder.
    EXPECT_EQ(close - range_at, std::string("/ByteRange [").size() + 34);
    EXPECT_EQ(text.substr(close, 12), "]/Contents <");
    // 400 digits are a sample of the signature's first 200 bytes. Lower-case digits or a blank
    // among them would fail here.
    const auto hex = text.substr(close + 12, 400);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_NE(text.find("/Rect [50 50 250 110]"), std::string::npos);
    // The page's direct /Annots got the widget; /Fields kept the text field.
    const auto catalog = signed_doc.dict(Object(*signed_doc.root())).value();
    const auto form = signed_doc.dict(*catalog.get("AcroForm")).value();
    EXPECT_EQ(form.get("Fields")->as_array()->size(), 2u);
    // 3 is 1 + 2: signatures exist, and the file may only be changed by appending.
    EXPECT_EQ(form.integer("SigFlags"), 3);
    EXPECT_TRUE(form.get("DA"));
    const auto page = signed_doc.dict(Object(kid(signed_doc, 1))).value();
    EXPECT_EQ(page.get("Annots")->as_array()->size(), 2u);
    EXPECT_TRUE(signed_doc.dict(*catalog.get("Perms"))->get("DocMDP"));

    // Signing the signed file, certifying again at 7: the next free name, /P 3, a new /Perms.
    SignOptions again = options_at(2);
    // The third page is used this time. It isn't turned, and its /Annots is a reference to an
    // array object, the other way of storing the list.
    again.certify = true;
    again.docmdp = 7;
    auto file2 = pdf::sign_inner(signed_doc, id(), again).value();
    // The first signed file must be an unchanged prefix of the second, because its signature
    // covers those bytes by offset.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), file2.begin()));
    auto twice = reopen(file2);
    fields = listing::sig_fields(twice);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1].name, "Signature2");
    EXPECT_FALSE(fields[1].dict.get("MK"));
    const auto sig2 = fields[1].signature(twice).value();
    const auto ref2 = twice.resolve(*sig2.get("Reference"));
    EXPECT_EQ(twice.dict(*(*ref2->as_array())[0].as_dict()->get("TransformParams"))->integer("P"),
              3);
    const auto perms = twice.dict(*twice.dict(Object(*twice.root()))->get("Perms")).value();
    // /Perms moves to the newest certifying signature: both references lead to the same signature
    // object.
    EXPECT_EQ(perms.get("DocMDP")->as_ref(), fields[1].dict.get("V")->as_ref());
    // The page whose /Annots is an array object: the array changed, not the page.
    const auto page3 = twice.get(kid(twice, 2).num);
    const auto annots = page3->as_dict()->get("Annots")->as_ref();
    ASSERT_TRUE(annots);
    // Three entries are /Type, /Parent and /Annots, so nothing was added to the page itself. The
    // widget went into the array, which was empty before.
    EXPECT_EQ(page3->as_dict()->size(), 3u);
    EXPECT_EQ(twice.get(annots->num)->as_array()->size(), 1u);
}

TEST_F(SignInnerDoc, FreeNamesAndReferencedFieldArrays) {
    auto doc = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /FT /Sig /T (Signature1) >> endobj
5 0 obj << /FT /Sig /T (Signature3) >> endobj
8 0 obj << /Fields 9 0 R /NeedAppearances false >> endobj
9 0 obj [4 0 R 5 0 R] endobj
)");
    auto file = pdf::sign_inner(doc, id(), options_at(0)).value();
    auto signed_doc = reopen(file);
    const auto fields = listing::sig_fields(signed_doc);
    ASSERT_EQ(fields.size(), 3u);
    // The lowest free number is taken. Counting the two existing fields and adding one would give
    // "Signature3", which is in use.
    EXPECT_EQ(fields[2].name, "Signature2");
    const auto form_ref = *catalog_of(doc).get("AcroForm")->as_ref();
    const auto fields_ref = *doc.get(form_ref.num)->as_dict()->get("Fields")->as_ref();
    // The array object keeps its two entries. The longer list is stored directly in the form
    // dictionary, which no longer refers to the array.
    EXPECT_EQ(signed_doc.get(fields_ref.num)->as_array()->size(), 2u);
    // The old array object is not written again.
    const std::string header = "\n" + std::to_string(fields_ref.num) + " 0 obj";
    EXPECT_EQ(text_of(file).find(header), text_of(file).rfind(header));
    const auto form = signed_doc.get(form_ref.num);
    ASSERT_TRUE(form->as_dict()->get("Fields")->as_array());
    EXPECT_EQ(form->as_dict()->get("Fields")->as_array()->size(), 3u);
    // /Fields keeps its place at the front of the dictionary when its value is exchanged.
    EXPECT_EQ(form->as_dict()->entries()[0].first, "Fields");
    EXPECT_EQ(form->as_dict()->integer("SigFlags"), 3);
    // A given name is taken as it is.
    SignOptions named = options_at(0);
    // A field of this name exists already. The name search runs only when none is given, so the
    // new field becomes a second "Signature1", found last in the list.
    named.new_field_name = "Signature1";
    auto file2 = pdf::sign_inner(doc, id(), named).value();
    EXPECT_EQ(listing::sig_fields(reopen(file2)).back().name, "Signature1");
}

TEST_F(SignInnerDoc, Refusals) {
    auto doc = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R << /FT /Sig /T (Direct) /Subtype /Widget >>] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /FT /Sig /T (Signed) /V << /Type /Sig >> /Subtype /Widget >> endobj
5 0 obj << /FT /Sig /T (Odd) /V 42 >> endobj
6 0 obj << /FT /Sig /T (Bare) >> endobj
7 0 obj << /FT /Sig /T (Q"uote) /Subtype /Widget /P 3 0 R /Rect [10 10 0 0] >> endobj
)");
    const auto field = [](std::string name) {
        SignOptions o = options_at(0);
        o.field = std::move(name);
        return o;
    };
    // Pages count from 0 in the options and from 1 in the message, so page = 1 in a document of
    // one page is reported as page 2.
    SignOptions far = options_at(0);
    far.page = 1;
    // Each existing field breaks one condition: "Signed" has a signature, "Odd" a value of another
    // kind, "Bare" no widget. "Direct" is written inside the /Fields array, so it has no object
    // number under which a new version could be appended. Quotes within a name are escaped in
    // messages.
    const struct {
        std::string what;
        SignOptions options;
        std::string message;
    } rows[] = {
        {"page", far, "page 2 does not exist"},
        {"missing", field("Nope"), "there is no signature field \"Nope\""},
        {"signed", field("Signed"), "the field \"Signed\" is already signed"},
        {"foreign", field("Odd"), "the value of the field \"Odd\" is not a signature"},
        {"no widget", field("Bare"), "the field has no widget"},
        {"direct", field("Direct"), "the field is not an indirect object"},
        {"quoted", field("Missing\"one"), "there is no signature field \"Missing\\\"one\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(refusal(doc, row.options), row.message);
    }
    // The name is compared raw; the escaping belongs to the messages only. The reversed corners of
    // this field's /Rect don't stop the signing either.
    EXPECT_EQ(refusal(doc, field("Q\"uote")), "(signed)");

    auto no_root = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
)");
    // The root becomes a direct, empty dictionary, so there is no reference to lead to a catalog.
    no_root.trailer_mut().set("Root", Object(Dict{}));
    EXPECT_EQ(refusal(no_root, options_at(0)), "the document has no catalog");

    // The placeholder text already in the file.
    auto spoiled = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Note (0 1111111111 2222222222 3333333333) >> endobj
)");
    // The /Note string equals the range placeholder. Once the signature object is appended the
    // text occurs twice, which is the "twice" case of locate.
    EXPECT_EQ(refusal(spoiled, options_at(0)), "ByteRange placeholder not found");
}

TEST_F(SignInnerDoc, AnExistingMergedFieldIsSignedInPlace) {
    auto doc = built(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /Annots [7 0 R] >> endobj
7 0 obj << /FT /Sig /T (Here) /Subtype /Widget /P 3 0 R /F 4 /Rect [210 80 10 20] /MK << /R 180 >> /AP << /N 8 0 R >> >> endobj
8 0 obj << /Length 0 >> stream
endstream endobj
)");
    SignOptions o = options_at(0);
    o.field = "Here";
    auto file = pdf::sign_inner(doc, id(), o).value();
    auto signed_doc = reopen(file);
    const auto fields = listing::sig_fields(signed_doc);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(fields[0].signature(signed_doc));
    // The existing flags stay as they are, where a new widget would have got 132.
    EXPECT_EQ(fields[0].dict.integer("F"), 4);
    const auto page = signed_doc.dict(Object(kid(signed_doc, 0))).value();
    // The widget was listed on the page before and must not be entered a second time.
    EXPECT_EQ(page.get("Annots")->as_array()->size(), 1u);
    const auto form =
        signed_doc.dict(*signed_doc.dict(Object(*signed_doc.root()))->get("AcroForm"));
    EXPECT_EQ(form->integer("SigFlags"), 3);
    const auto n = signed_doc.resolve(*signed_doc.dict(*fields[0].dict.get("AP"))->get("N"));
    ASSERT_TRUE(n->as_stream());
    // The old appearance was an empty stream with no matrix, so finding one shows that it was
    // replaced. The page isn't turned: the angle comes from /R 180 in the widget's own /MK.
    EXPECT_NE(n->as_stream()->dict.get("Matrix"), nullptr);
    // /Rect runs from (210, 80) to (10, 20). Its corners are put in order before drawing, which
    // gives 200 by 60 rather than an empty box.
    EXPECT_EQ(listing::nums(signed_doc, n->as_stream()->dict, "BBox"),
              (std::vector<double>{0, 0, 200, 60}));
}

} // namespace

}  // namespace sign_parts_test
