// The display copy on real forms: the written display bytes pass qpdf's check, pdftotext finds
// the text values, two rasterisers agree on them, and widgets stripped of their appearances are
// all drawn while the document itself stays as it was.

#include "form_fixture.hpp"
#include "quorvant_annot/appearance/covered.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace corpus_test {

namespace {

namespace tk = quorvant_testkit;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_forms::FieldAppearanceCache;
using quorvant_forms::FieldKind;
using quorvant_forms::appearances::with_field_appearances_cached;
using Doc = quorvant_cos::document::Document;

// The function returns a value, so gtest's ASSERT macros, which need a void function, cannot be
// used here. A file that does not open throws instead, and gtest reports that as a failure of the
// running test.
Doc open_corpus(const std::string& rel) {
    auto doc = form_fixture::open_file(tk::corpus_dir() / rel);
    if (!doc) throw std::runtime_error("does not open: " + rel);
    return std::move(*doc);
}

// The display bytes as the engine writes them.
std::string display_bytes(const Doc& copy) {
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto bytes = quorvant_cos::writer::write_incremental(copy, options);
    // EXPECT rather than ASSERT, because the function returns a string. A failed write is recorded
    // as a test failure, and the caller goes on with an empty string.
    EXPECT_TRUE(bytes.has_value());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// An RGB image with three bytes per pixel, rows from the top down and no padding between them.
// With a width of 10, at(2, 1) points at byte (1 * 10 + 2) * 3 = 36, and the three channels follow
// from there. There is no range check, so callers must keep x and y inside the picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) * 3;
    }
};

// Reads a binary PPM: two magic bytes, then width, height and maximum value as decimal text, then
// raw pixels. The header must have no comment lines, and the maximum value is read but not used,
// so samples are taken as single bytes. Input that ends before the pixels leaves rgb empty, which
// share_differing treats as wholly different.
Picture read_ppm(const std::string& path) {
    const std::string bytes = tk::read_file(path);
    Picture p;
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    // Each round skips white space and then gathers digits, so "P6\n400 300\n255\n" gives 400, 300
    // and 255 and leaves pos on the last line feed.
    for (int& f : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            f = f * 10 + (bytes[pos++] - '0');
    }
    // Exactly one white space byte separates the header from the pixels. Skipping white space in a
    // loop here would also swallow leading pixel bytes that happen to have the value of a space or
    // line feed.
    ++pos;
    p.width = fields[0];
    p.height = fields[1];
    if (pos <= bytes.size()) p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    return p;
}

// The share of pixels, from 0 to 1, in which at least one channel differs by more than 16 steps.
// The allowance absorbs small differences in edge smoothing between renderers.
double share_differing(const Picture& a, const Picture& b) {
    // Pictures that cannot be compared count as completely different, so a render that came out
    // empty or in another size fails a caller's upper limit instead of passing it.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 1.0;
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int k = 0; k < 3; ++k)
                if (std::abs(int{a.at(x, y)[k]} - int{b.at(x, y)[k]}) > 16) {
                    ++count;
                    // Leaves only the channel loop, so a pixel that differs in all three channels
                    // is still counted once.
                    break;
                }
    // For example, 3200 differing pixels in a 400 by 400 picture give 3200 / 160000 = 0.02.
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

// A text value as the display draws it: characters neither WinAnsi nor a covering face draws
// become "?"; the first line.
std::string as_drawn(const std::string& value) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size() && value[i] != '\n' && value[i] != '\r') {
        // The length of the UTF-8 sequence follows from its lead byte: 0xC3 starts two bytes, 0xE2
        // three, 0xF0 four. Anything below 0xC0 is taken as one byte.
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(value[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        // Works on whole characters, so an uncovered one of three bytes becomes a single "?" and
        // not three. If the value ends in the middle of a sequence, substr returns what is left,
        // and the step past the end stops the loop.
        const std::string one = value.substr(i, len);
        out += quorvant_annot::appearance::covered::first_uncovered(one) ? "?" : one;
        i += len;
    }
    return out;
}

// Both peers draw widgets of their own while /NeedAppearances is set: without it they show the
// streams drawn here.
Doc as_peers_show(const Doc& copy) {
    // The flag is dropped in a clone, so the display copy under test keeps its own
    // /NeedAppearances.
    Doc shown = copy.clone();
    if (const auto root = shown.trailer().reference("Root")) {
        (void)shown.update_dict(root->num, root->generation, [&](Dict& catalog) {
            // The form dictionary may be written directly inside the catalog or be an object of
            // its own. This branch edits the direct form, and the one after it follows a
            // reference.
            if (Object* form = catalog.get_mut("AcroForm")) {
                if (Dict* d = form->as_dict_mut()) (void)d->remove("NeedAppearances");
            }
        });
        if (const auto form = shown.dict(Object(*root))->reference("AcroForm"))
            (void)shown.update_dict(form->num, form->generation,
                                    [](Dict& d) { (void)d.remove("NeedAppearances"); });
    }
    return shown;
}

// All four tools are asked for together, even by a test that runs only some of them, such as
// DrawnWidgetsStayInsideTheirRectangles, which needs just pdftoppm. With one missing, those tests
// are skipped, not failed.
bool tools_present() {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm", "mutool"})
        if (!tk::tool_exists(tool)) return false;
    return true;
}

TEST(DisplayCorpus, FilesThatAskForAppearancesGiveSoundDisplayBytes) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "a peer tool is missing";
    // When set, this must name an existing directory. The display PDF of each form that gets
    // through the checks is copied there for viewing, replacing one of the same name. With no such
    // directory, copy_file throws and the test fails.
    const char* keep = std::getenv("QV_KEEP_RENDERS");
    std::size_t values = 0;  // text values looked for, over all files (one form has none)
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "qpdf/need-appearances-more3.pdf",
                            "qpdf/button-set-broken.pdf", "qpdf/default-da-q.pdf",
                            "qpdf/form-document-defaults.pdf", "pdfjs/bug1669099.pdf"}) {
        SCOPED_TRACE(rel);
        const Doc doc = open_corpus(rel);
        // A new cache for each file, so the count of drawn appearances below belongs to this file
        // alone.
        FieldAppearanceCache cache;
        const auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy);
        EXPECT_GT(cache.drawn, 0U);
        // The document was just opened and has no edits of its own, so an empty list shows that
        // drawing went into the copy only.
        EXPECT_TRUE(doc.modified_objects().empty());
        tk::TempDir dir;
        const std::string path = dir.file("display.pdf");
        tk::write_file(path, display_bytes(as_peers_show(*copy)));
        // A corpus file can have problems of its own, so the original is checked as well and its
        // exit code is the limit for the display copy, rather than zero.
        const auto original = tk::run_tool({"qpdf", "--check", (tk::corpus_dir() / rel).string()});
        const auto check = tk::run_tool({"qpdf", "--check", path});
        EXPECT_LE(check.exit_code, original.exit_code) << check.out << check.err;
        // A negative exit code would slip under the upper limit above, so it is ruled out
        // separately.
        EXPECT_GE(check.exit_code, 0);
        const auto text = tk::run_tool({"pdftotext", "-raw", path, "-"});
        std::string flat;
        // Line ends become spaces, so a value that was broken at a space over two drawn lines can
        // still be found as one string.
        for (char c : text.out) flat += c == '\n' ? ' ' : c;
        // The text values as qpdf reads them (password fields and hidden widgets aside).
        const auto listed = tk::run_tool({"qpdf", "--json=2", "--json-key=acroform",
                                          (tk::corpus_dir() / rel).string()});
        // The last argument turns exceptions off: output that is not JSON gives a discarded value,
        // which the assertion below reports together with the file's name from the trace.
        const auto json = nlohmann::json::parse(listed.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded());
        for (const auto& field : json["acroform"]["fields"]) {
            if (!field.value("istext", false)) continue;
            const auto value = field.value("value", std::string());
            // In this JSON format qpdf marks text strings with the prefix "u:". Other values are
            // passed over, and a size of 2 means the prefix alone, that is, an empty text.
            if (value.rfind("u:", 0) != 0 || value.size() == 2) continue;
            // 0x2000 is the password bit of the field flags, and 2 in the next test is the hidden
            // bit of the annotation flags. Neither kind of field shows its value on the page, so
            // searching for it would fail wrongly.
            if (field.value("fieldflags", 0) & 0x2000) continue;
            if (field["annotation"].value("annotationflags", 0) & 2) continue;
            // At most the first twelve bytes of the first line are looked for. The cut may fall
            // inside a multi-byte character, which does not matter because find compares bytes.
            const std::string want = as_drawn(value.substr(2)).substr(0, 12);
            if (want.empty()) continue;
            ++values;
            EXPECT_NE(flat.find(want), std::string::npos)
                << field.value("fullname", std::string()) << ": " << want << "\n" << text.out;
        }
        // Only the first page is rendered, at 144 dpi or two pixels per point. With -singlefile
        // the output is named p.ppm, without a page number, which is the name read back below.
        // mutool has to use the same resolution, or the sizes would differ and the comparison
        // would return 1.0.
        const auto ppm = tk::run_tool({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile",
                                       path, dir.file("p")});
        const auto mu = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o", dir.file("m.ppm"),
                                      path, "1"});
        ASSERT_EQ(ppm.exit_code, 0) << ppm.err;
        ASSERT_EQ(mu.exit_code, 0) << mu.err;
        // Up to two percent of the pixels may differ, since the two renderers do not smooth glyph
        // and line edges alike.
        EXPECT_LE(share_differing(read_ppm(dir.file("p.ppm")), read_ppm(dir.file("m.ppm"))), 0.02);
        if (keep != nullptr) {
            const std::string base = std::filesystem::path(rel).stem().string();
            std::filesystem::copy_file(path, std::string(keep) + "/" + base + ".display.pdf",
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }
    // The loop above passes over many fields. This minimum over all files keeps the test from
    // passing without having looked for any text.
    EXPECT_GE(values, 5U);
}

// Every widget's /AP removed, as the store would hand such a file over.
Doc stripped(const std::string& rel) {
    Doc doc = open_corpus(rel);
    for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields) {
        for (const auto& widget : field.widgets) {
            (void)doc.update_dict(widget.reference.num, widget.reference.generation,
                                  [](Dict& d) { (void)d.remove("AP"); });
        }
    }
    // The removals are recorded as edits, so the returned document already has modified objects
    // before anything is drawn.
    return doc;
}

TEST(DisplayCorpus, WidgetsWithoutAppearancesAreAllDrawn) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"qpdf/appearances-1.pdf", "qpdf/test80b1.pdf", "pdfjs/issue13003.pdf"}) {
        SCOPED_TRACE(rel);
        const Doc doc = stripped(rel);
        // stripped has already edited the document, so the list is noted here and compared after
        // drawing. Expecting an empty list, as the test above does, would fail.
        const auto edited = doc.modified_objects();
        FieldAppearanceCache cache;
        const auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy);
        EXPECT_EQ(doc.modified_objects(), edited);
        std::size_t widgets = 0;
        for (const auto& field : quorvant_forms::read::fields_with_adopted(doc).fields) {
            // Signature widgets are left out of the count, so the comparison with cache.drawn at
            // the end also requires that none of them was drawn.
            if (field.kind == FieldKind::Signature) continue;
            for (const auto& widget : field.widgets) {
                ++widgets;
                const auto object = copy->get(widget.reference.num);
                const Dict* d = object->as_dict();
                ASSERT_NE(d, nullptr);
                const auto ap = copy->resolve(*d->get("AP"));
                ASSERT_TRUE(ap && ap->as_dict()) << field.name;
                const auto n = copy->resolve(*ap->as_dict()->get("N"));
                ASSERT_TRUE(n) << field.name;
                // For check boxes and radio buttons /N is a dictionary with one stream per state.
                // For the other kinds it is the stream itself.
                if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
                    // Drawn in its state: the /AS names the one entry of /N.
                    const auto as = d->name("AS");
                    ASSERT_TRUE(as) << field.name;
                    EXPECT_NE(n->as_dict()->get(*as), nullptr) << field.name;
                } else {
                    EXPECT_TRUE(n->as_stream()) << field.name;
                }
            }
        }
        // An exact match: a widget that was skipped, or one drawn twice, would make the two
        // numbers differ.
        EXPECT_EQ(cache.drawn, widgets);
        if (tk::tool_exists("qpdf")) {
            tk::TempDir dir;
            tk::write_file(dir.file("d.pdf"), display_bytes(*copy));
            // qpdf exits with 2 for errors and 3 for warnings only, so warnings are accepted here.
            EXPECT_NE(tk::run_tool({"qpdf", "--check", dir.file("d.pdf")}).exit_code, 2);
        }
    }
}

// Runs the display pass twice with one cache over an unchanged document. The second run has to
// take every appearance from the cache.
TEST(DisplayCorpus, SecondDisplayOfALargeFormDrawsNothing) {
    QV_REQUIRE_CORPUS();
    Doc doc = open_corpus("pdfjs/prefilled_f1040.pdf");
    const auto root = doc.trailer().reference("Root");
    ASSERT_TRUE(root);
    const auto form = doc.get(root->num)->as_dict()->reference("AcroForm");
    // The form has to be an object of its own here, because the update below addresses it by
    // number and generation.
    ASSERT_TRUE(form);
    // Sets the request for appearances on the form, so that the first pass has a large number of
    // widgets to draw. This must happen before that pass, since an edit between the two would
    // change what the cache is compared with.
    ASSERT_TRUE(doc.update_dict(form->num, form->generation, [](Dict& d) {
        d.set("NeedAppearances", Object::boolean(true));
    }));
    FieldAppearanceCache cache;
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    const auto first = cache.drawn;
    EXPECT_GT(first, 100U);
    ASSERT_TRUE(with_field_appearances_cached(doc, cache));
    EXPECT_EQ(cache.reused, first);
    // The counter adds up over calls that share a cache, so an unchanged value means the second
    // pass drew nothing new.
    EXPECT_EQ(cache.drawn, first);
}

// The rectangles of the first page's annotations, and the page without its /Annots.
std::vector<std::array<double, 4>> annotation_rects(const Doc& doc) {
    std::vector<std::array<double, 4>> out;
    const auto pages = quorvant_forms::read::page_refs(doc);
    if (pages.empty()) return out;
    const auto page = doc.get(pages[0].num);
    const Object* annots = page->as_dict() ? page->as_dict()->get("Annots") : nullptr;
    const auto list = annots ? doc.resolve(*annots) : nullptr;
    // A page without annotations, or with an /Annots that is not an array, gives an empty list and
    // not a failure.
    if (!list || !list->as_array()) return out;
    for (const auto& entry : *list->as_array()) {
        const auto annot = doc.resolve(entry);
        const Dict* d = annot ? annot->as_dict() : nullptr;
        const Object* rect = d ? d->get("Rect") : nullptr;
        // Entries without a four-number /Rect array are passed over, so the result can be shorter
        // than /Annots, and positions in the two lists need not match.
        if (rect == nullptr || !rect->as_array() || rect->as_array()->size() != 4) continue;
        std::array<double, 4> r{};
        for (std::size_t i = 0; i < 4; ++i) r[i] = rect->as_array()->at(i).as_f64().value_or(0);
        // A PDF rectangle may name any two opposite corners. Sorting them gives left, bottom,
        // right, top, so [110 30 10 10] becomes 10, 10, 110, 30 and callers can test a point with
        // plain comparisons.
        out.push_back({std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                       std::max(r[1], r[3])});
    }
    return out;
}

// Edits a clone, so the document passed in keeps its annotations and both versions can be
// rendered. It must have at least one page: at(0) throws otherwise.
Doc without_annots(const Doc& doc) {
    Doc bare = doc.clone();
    const auto pages = quorvant_forms::read::page_refs(bare);
    (void)bare.update_dict(pages.at(0).num, pages.at(0).generation,
                           [](Dict& d) { (void)d.remove("Annots"); });
    return bare;
}

// What the drawn widgets add to a render of the first page lies inside the annotations'
// rectangles (a pixel of slack for rounding), for files that ask for appearances and for a
// form whose widgets lost theirs.
TEST(DisplayCorpus, DrawnWidgetsStayInsideTheirRectangles) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "a peer tool is missing";
    // With strip set, the widgets lose their /AP before drawing. The other files are used as they
    // are.
    struct Case {
        const char* rel;
        bool strip;
    };
    const Case cases[] = {{"qpdf/need-appearances-utf8.pdf", false}, {"qpdf/need-appearances-more3.pdf", false},
                          {"qpdf/button-set-broken.pdf", false},     {"qpdf/default-da-q.pdf", false},
                          {"qpdf/form-document-defaults.pdf", false}, {"pdfjs/bug1669099.pdf", false},
                          {"qpdf/annotations-rotated-180.pdf", true},  {"qpdf/appearances-1.pdf", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const Doc doc = c.strip ? stripped(c.rel) : open_corpus(c.rel);
        FieldAppearanceCache cache;
        const auto copy = with_field_appearances_cached(doc, cache);
        ASSERT_TRUE(copy);
        const Doc shown = as_peers_show(*copy);
        const auto page = quorvant_model::pages(shown).at(0);
        // The conversion from pixels to page coordinates below handles an unrotated page only.
        ASSERT_EQ(page.rotation(shown), 0);
        const auto crop = page.crop(shown);
        tk::TempDir dir;
        tk::write_file(dir.file("shown.pdf"), display_bytes(shown));
        // The same page without annotations. Whatever differs between the two renders therefore
        // comes from the annotations and not from the page content.
        tk::write_file(dir.file("bare.pdf"), display_bytes(without_annots(shown)));
        for (const char* name : {"shown", "bare"}) {
            const auto r = tk::run_tool({"pdftoppm", "-r", "144", "-cropbox", "-f", "1", "-l", "1",
                                         "-singlefile", dir.file(std::string(name) + ".pdf"),
                                         dir.file(name)});
            ASSERT_EQ(r.exit_code, 0) << r.err;
        }
        const Picture with = read_ppm(dir.file("shown.ppm"));
        const Picture bare = read_ppm(dir.file("bare.ppm"));
        // The loop reads both pictures with the width and height of the first, so unequal sizes
        // would read past the end of the other.
        ASSERT_EQ(with.rgb.size(), bare.rgb.size());
        const auto rects = annotation_rects(shown);
        std::size_t inside = 0;
        std::size_t outside = 0;
        for (int y = 0; y < with.height; ++y) {
            for (int x = 0; x < with.width; ++x) {
                bool differs = false;
                for (int k = 0; k < 3; ++k)
                    differs = differs || std::abs(int{with.at(x, y)[k]} - int{bare.at(x, y)[k]}) > 16;
                if (!differs) continue;
                // At 144 dpi a point is two pixels, and the half moves to the pixel's centre:
                // column 19 lies (19 + 0.5) / 2 = 9.75 points right of the crop box's left edge.
                const double ux = crop.x0 + (x + 0.5) / 2;
                // Picture rows run down while page coordinates run up, so the row is subtracted
                // from the top edge: row 0 lies 0.25 points below crop.y1.
                const double uy = crop.y1 - (y + 0.5) / 2;
                bool in = false;
                // Lying in one of the rectangles is enough. The slack of 1 on each side is in
                // points, which is two pixels at this resolution.
                for (const auto& r : rects)
                    in = in || (ux >= r[0] - 1 && ux <= r[2] + 1 && uy >= r[1] - 1 && uy <= r[3] + 1);
                ++(in ? inside : outside);
            }
        }
        EXPECT_EQ(outside, 0U);
        // Without a minimum inside the rectangles, a pass that drew nothing would leave nothing
        // outside either, and the test would succeed.
        EXPECT_GT(inside, 100U);
    }
}

// Text fields and check boxes turned by /MK /R: pdftotext finds each value inside its widget's
// rectangle, and each mark is drawn centred in its box.
TEST(DisplayCorpus, RotatedWidgetsDrawInsideTheirRectangles) {
    // The form is built in memory, so this test needs the peer tools but not the corpus.
    if (!tools_present()) GTEST_SKIP() << "a peer tool is missing";
    std::string objects =
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] "
        "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding /WinAnsiEncoding >> >> >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] "
        "/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >> endobj\n";
    // Each case gives one text field and one check box with the same turn. The values are single
    // words, because pdftotext lists a box per word and the search below expects the whole value
    // in one.
    const struct {
        int rotation;
        const char* text_rect;
        const char* value;
        const char* box_rect;
    } cases[] = {{90, "[20 20 60 220]", "Ninety", "[300 20 330 50]"},
                 {180, "[100 300 300 340]", "Oneeighty", "[300 100 330 130]"},
                 {270, "[320 160 360 360]", "Twoseventy", "[300 200 330 230]"}};
    // Numbers go up by two per case: text fields become objects 10, 12 and 14, check boxes 11, 13
    // and 15. They must match the references already written in /Fields and /Annots.
    int num = 10;
    for (const auto& c : cases) {
        objects += std::to_string(num++) + " 0 obj << /FT /Tx /T (t" + std::to_string(c.rotation) +
                   ") /V (" + c.value + ") /DA (/Helv 14 Tf 0 g) /Subtype /Widget /P 3 0 R /Rect " +
                   c.text_rect + " /MK << /R " + std::to_string(c.rotation) + " >> >> endobj\n";
        objects += std::to_string(num++) + " 0 obj << /FT /Btn /T (c" + std::to_string(c.rotation) +
                   ") /V /On /AS /On /Subtype /Widget /P 3 0 R /Rect " + c.box_rect + " /MK << /R " +
                   std::to_string(c.rotation) + " >> >> endobj\n";
    }
    const Doc doc = form_fixture::doc_of(objects);
    FieldAppearanceCache cache;
    const auto copy = with_field_appearances_cached(doc, cache);
    ASSERT_TRUE(copy);
    // Three turns with two widgets each, none of which has an /AP of its own.
    EXPECT_EQ(cache.drawn, 6U);
    tk::TempDir dir;
    tk::write_file(dir.file("r.pdf"), display_bytes(*copy));
    const auto words = tk::run_tool({"pdftotext", "-bbox", dir.file("r.pdf"), "-"});
    ASSERT_EQ(words.exit_code, 0) << words.err;
    // Reads one attribute, for example 21.5 from xMin="21.5": the offset skips the key, the equals
    // sign and the quote, and stod stops at the closing quote. A missing attribute gives -1, which
    // fails the xMin and yMin checks, whose lowest limit here is 19.
    auto number = [](const std::string& line, const std::string& key) {
        const auto at = line.find(key + "=\"");
        return at == std::string::npos ? -1.0 : std::stod(line.substr(at + key.size() + 2));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto at = words.out.find(std::string(">") + c.value + "<");
        ASSERT_NE(at, std::string::npos) << words.out;
        // Goes back from the value to the opening of its own element, so that the attributes read
        // are those of this word and not of an earlier one.
        const auto start = words.out.rfind("<word", at);
        const std::string line = words.out.substr(start, at - start);
        double r[4];
        std::sscanf(c.text_rect, "[%lf %lf %lf %lf]", &r[0], &r[1], &r[2], &r[3]);
        // pdftotext measures from the top of the 400-point page.
        EXPECT_GE(number(line, "xMin"), r[0] - 1);
        EXPECT_LE(number(line, "xMax"), r[2] + 1);
        // The vertical limits swap when measured from the top. For the rectangle [20 20 60 220],
        // yMin must be at least 400 - 220 - 1 = 179 and yMax at most 400 - 20 + 1 = 381.
        EXPECT_GE(number(line, "yMin"), 400 - r[3] - 1);
        EXPECT_LE(number(line, "yMax"), 400 - r[1] + 1);
    }
    // Each mark's ink is centred in its box: the dark pixels' middle within 3 points of the
    // box's centre.
    const auto r = tk::run_tool({"pdftoppm", "-r", "72", "-singlefile", dir.file("r.pdf"), dir.file("r")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Rendered at 72 dpi, so one pixel is one point and the box coordinates below serve directly
    // as pixel columns and rows.
    const Picture page = read_ppm(dir.file("r.ppm"));
    for (const auto& c : cases) {
        double b[4];
        std::sscanf(c.box_rect, "[%lf %lf %lf %lf]", &b[0], &b[1], &b[2], &b[3]);
        double sx = 0;
        double sy = 0;
        double n = 0;
        // Box [300 20 330 50] covers columns 300 to 329 and rows 350 to 379. A pixel counts as ink
        // when its red channel is below 128, and the sums collect pixel centres for the mean.
        for (int y = static_cast<int>(400 - b[3]); y < static_cast<int>(400 - b[1]); ++y)
            for (int x = static_cast<int>(b[0]); x < static_cast<int>(b[2]); ++x)
                if (page.at(x, y)[0] < 128) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
        // Requires a visible mark and also keeps the divisions below from dividing by zero.
        ASSERT_GT(n, 10) << c.rotation;
        EXPECT_NEAR(sx / n, (b[0] + b[2]) / 2, 3.0) << c.rotation;
        // The box's middle is turned to a distance from the top: for [300 20 330 50] that is 400 -
        // 35 = 365.
        EXPECT_NEAR(sy / n, 400 - (b[1] + b[3]) / 2, 3.0) << c.rotation;
    }
}

} // namespace

}  // namespace corpus_test
