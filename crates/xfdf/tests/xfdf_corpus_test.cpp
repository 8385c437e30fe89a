// XFDF comments of a real file beside what qpdf lists, and placed again on the same pages.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/xfdf.hpp"
#include "support.hpp"

namespace xfdf_corpus_test {

namespace {

namespace xml = quorvant_platform::xml;
namespace tk = quorvant_testkit;
using Json = nlohmann::json;
using quorvant_cos::ObjRef;
using xfdf_test::Document;

// Gives false at the first tool that is missing, and the caller then skips its test. With CI set
// in the environment the missing tool is also recorded as a failure, so the skip can't pass
// unnoticed there.
bool have_tools(std::initializer_list<const char*> tools) {
    for (const char* t : tools) {
        if (tk::tool_exists(t)) continue;
        if (std::getenv("CI")) ADD_FAILURE() << t << " is missing";
        return false;
    }
    return true;
}

// The objects and pages of a file as `qpdf --json` lists them.
struct Peer {
    // The object table of qpdf's output, keyed "obj:" plus the reference, such as "obj:12 0 R".
    Json objects;
    std::vector<std::vector<std::string>> annots;  // per page, the references of /Annots

    // Takes a reference as qpdf spells it, "12 0 R". An unknown one throws from at(), and so does
    // a stream, which qpdf lists without a "value" key. The result points into this Peer and lives
    // no longer than it.
    const Json& value(const std::string& ref) const { return objects.at("obj:" + ref).at("value"); }
    // The annotation dictionaries of the page, pop-ups included, in list order.
    std::vector<std::pair<std::string, Json>> page_annots(std::size_t page) const {
        // The page counts from zero and isn't checked against the list, so callers compare page
        // counts first. The dictionaries are copies.
        std::vector<std::pair<std::string, Json>> out;
        for (const auto& ref : annots[page]) out.emplace_back(ref, value(ref));
        return out;
    }
};

// Runs qpdf on a saved file, which gives the tests a reading of the annotations that doesn't pass
// through the library under test.
Peer peer_of(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path});
    // 3: warnings about the file, which qpdf repairs.
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    Peer peer;
    const Json j = Json::parse(r.out);
    // The "qpdf" entry is an array with a header first and the objects second.
    peer.objects = j.at("qpdf").at(1);
    for (const Json& page : j.at("pages")) {
        const Json& dict = peer.value(page.at("object").get<std::string>());
        std::vector<std::string> refs;
        if (dict.contains("/Annots")) {
            Json list = dict.at("/Annots");
            // /Annots may be a reference to an array instead of the array itself. qpdf shows a
            // reference as a string, which is followed here. In the loop below, an annotation
            // written directly into the array has no reference and is passed over.
            if (list.is_string()) list = peer.value(list.get<std::string>());
            for (const Json& item : list)
                if (item.is_string()) refs.push_back(item.get<std::string>());
        }
        // Pages without annotations add an empty list, so that the index stays the page number.
        peer.annots.push_back(std::move(refs));
    }
    return peer;
}

// qpdf writes names with their slash, so "/Ink" becomes "Ink". A missing subtype gives an empty
// string.
std::string subtype_of(const Json& d) {
    return d.contains("/Subtype") && d.at("/Subtype").is_string()
               ? d.at("/Subtype").get<std::string>().substr(1)
               : "";
}

// Whether an annotation counts as a comment is asked of the library's own table of elements. The
// fixed totals in the tests keep a change of that table from going unnoticed.
bool carried(const Json& d) { return quorvant_xfdf::common::element_of(subtype_of(d)).has_value(); }

// qpdf marks text strings with "u:", which is cut off: "u:Ann" gives "Ann". A string with another
// mark is returned whole, mark included. A missing key and an empty string look the same to the
// caller.
std::string text_of(const Json& d, const char* key) {
    if (!d.contains(key)) return "";
    const std::string s = d.at(key).get<std::string>();
    return s.rfind("u:", 0) == 0 ? s.substr(2) : s;
}

// A missing key gives an empty list, and entries that aren't plain numbers are left out, so a
// caller that needs four numbers has to check the size.
std::vector<double> numbers(const Json& d, const char* key) {
    std::vector<double> out;
    if (!d.contains(key)) return out;
    for (const Json& v : d.at(key))
        if (v.is_number()) out.push_back(v.get<double>());
    return out;
}

// Only colours with three components have a hexadecimal form here. Other sizes, a missing /C
// included, give an empty string, which the export test matches with an absent attribute.
std::string hex_colour(const std::vector<double>& c) {
    if (c.size() != 3) return "";
    std::string out = "#";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (double v : c) {
        // For 0.5 the product is 127.5, which rounds to 128 and is written as 80. The clamp keeps
        // the result within two digits.
        const auto b = static_cast<unsigned>(std::round(std::clamp(v, 0.0, 1.0) * 255));
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// The words come in the order of the library's table, not in the order of the bits, and are joined
// by commas without spaces. No /F and an /F with none of the listed bits both give an empty
// string.
std::string flag_words(const Json& d) {
    std::string out;
    if (!d.contains("/F")) return out;
    const auto bits = d.at("/F").get<std::int64_t>();
    for (const auto& w : quorvant_xfdf::common::kFlagWords) {
        if (!(bits & w.bit)) continue;
        if (!out.empty()) out += ',';
        out += w.word;
    }
    return out;
}

// The ASSERT leaves only this helper. After lists of unequal length the calling test goes on, with
// the failure recorded.
void expect_near_all(const std::vector<double>& a, const std::vector<double>& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], tol) << "at " << i;
}

// True when the annotation names a pop-up whose /Rect has four numbers. Only such a pop-up is
// expected to survive the way through XFDF.
bool has_framed_popup(const Peer& peer, const Json& d) {
    return d.contains("/Popup") &&
           numbers(peer.value(d.at("/Popup").get<std::string>()), "/Rect").size() == 4;
}

std::string comments_path() { return (tk::corpus_dir() / "pdfjs/comments.pdf").string(); }

// Every annotation element of `text` made into an annotation of `doc` and placed, with its
// pop-up, the way a comment import does it. Returns the placed references in element order.
std::vector<ObjRef> place_all(Document& doc, const std::string& text) {
    // Problems are reported with EXPECT and followed by an early return or continue, because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    auto tree = xml::parse(text, {});
    EXPECT_TRUE(tree.has_value());
    std::vector<ObjRef> placed;
    if (!tree) return placed;
    const auto pages = quorvant_model::pages(doc);
    for (const xml::Index block : tree->elements(tree->root())) {
        if (tree->name(block) != "annots") continue;
        for (const xml::Index e : tree->elements(block)) {
            // The table is searched backwards here, from the element name to the subtype. A name
            // that isn't in it leaves the subtype empty, which fails the check below and skips the
            // element.
            std::string subtype;
            for (const auto& k : quorvant_xfdf::common::kAnnotKinds)
                if (k.element == tree->name(e)) subtype = k.subtype;
            // The attribute counts pages from zero and serves directly as an index into pages. It
            // is read without a check for its presence, so the text has to give every annotation a
            // page.
            const std::size_t page = std::stoul(std::string(*tree->attribute(e, "page")));
            EXPECT_FALSE(subtype.empty());
            EXPECT_LT(page, pages.size());
            if (subtype.empty() || page >= pages.size()) continue;
            // The dictionary is built first and then moved into the document. The reference that
            // place returns is needed afterwards to tie the pop-up to its annotation.
            auto dict = quorvant_xfdf::xfdf::annot_from_xml(*tree, e, subtype, pages[page].id);
            EXPECT_TRUE(dict.has_value());
            if (!dict) continue;
            const auto ref = quorvant_xfdf::xfdf::place(doc, pages[page].id, std::move(*dict));
            EXPECT_TRUE(ref.has_value());
            if (!ref) continue;
            placed.push_back(*ref);
            for (const xml::Index child : tree->elements(e)) {
                if (tree->name(child) != "popup") continue;
                const auto rect = quorvant_xfdf::common::csv(tree->attribute(child, "rect").value_or(""));
                // Without four numbers there is no frame to give the pop-up, and none is made.
                // Both ways out are a break, so only the first popup child is looked at.
                if (rect.size() != 4) break;
                // A missing attribute compares unequal to "yes" and leaves the pop-up closed.
                const bool open = tree->attribute(child, "open") == std::optional<std::string_view>("yes");
                EXPECT_TRUE(quorvant_xfdf::xfdf::add_popup(doc, pages[page].id, *ref,
                                                           {rect[0], rect[1], rect[2], rect[3]}, open)
                                .has_value());
                break;
            }
        }
    }
    return placed;
}

// Writes the whole document anew, so that outside tools can read it. The path is returned even
// when writing fails, and then no file stands behind it, but the failure has been recorded.
std::string saved(const Document& doc, const tk::TempDir& dir, const std::string& name) {
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes.has_value());
    const std::string path = dir.file(name);
    if (bytes) tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    return path;
}

// Compares the export with qpdf's reading of the same file, element by element. They are matched
// by index alone, so the export has to keep the order of the pages and, within a page, that of
// /Annots.
TEST(XfdfCorpus, CommentsExportMatchesTheDictionaries) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf", "xmllint"})) GTEST_SKIP() << "qpdf or xmllint is missing";
    const std::string path = comments_path();
    const Document doc = xfdf_test::open_bytes(tk::read_file(path));
    const std::string text = quorvant_xfdf::xfdf::export_xfdf(doc, true, false, "comments.pdf");

    tk::TempDir dir;
    const std::string file = dir.file("comments.xfdf");
    tk::write_file(file, text);
    // With --noout xmllint prints no document, and its exit code tells whether the text is
    // well-formed XML.
    const auto lint = tk::run_tool({"xmllint", "--noout", file});
    EXPECT_EQ(lint.exit_code, 0) << lint.err;

    const Peer peer = peer_of(path);
    ASSERT_EQ(peer.annots.size(), 14u);
    std::vector<std::pair<std::size_t, Json>> expected;
    std::size_t popups = 0;
    for (std::size_t p = 0; p < peer.annots.size(); ++p) {
        for (const auto& [ref, d] : peer.page_annots(p)) {
            if (carried(d)) expected.emplace_back(p, d);
            if (subtype_of(d) == "Popup") ++popups;
        }
    }
    // These totals belong to this one corpus file. They also guard against comparing two empty
    // lists and passing.
    EXPECT_EQ(expected.size(), 18u);
    EXPECT_EQ(popups, 26u);

    auto tree = xml::parse(text, {});
    ASSERT_TRUE(tree.has_value());
    const auto blocks = tree->elements(tree->root());
    // The root has two children, and the annotations are in the first.
    ASSERT_EQ(blocks.size(), 2u);
    const auto elements = tree->elements(blocks[0]);
    ASSERT_EQ(elements.size(), expected.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        const xml::Index e = elements[i];
        const auto& [page, d] = expected[i];
        // Element names are the subtype in lower case. The name is worked out here without the
        // library's table, so a wrong entry there would show.
        std::string lower = subtype_of(d);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(tree->name(e), lower);
        EXPECT_EQ(tree->attribute(e, "page"), std::to_string(page));
        auto r = numbers(d, "/Rect");
        ASSERT_EQ(r.size(), 4u);
        // A PDF rectangle may name any two opposite corners, while the export is expected to give
        // the lower left one first: [100 50 20 80] becomes [20 50 100 80].
        r = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
        // The tolerance is half of 0.0001, as much as rounding to four decimals can move a
        // coordinate.
        expect_near_all(quorvant_xfdf::common::csv(*tree->attribute(e, "rect")), r, 5e-5);
        EXPECT_EQ(tree->attribute(e, "color").value_or(""), hex_colour(numbers(d, "/C")));
        // Unlike the colour, name and date, this has no fallback to an empty string, so the
        // attribute must be there even when no flag word applies.
        EXPECT_EQ(tree->attribute(e, "flags"), flag_words(d));
        EXPECT_EQ(tree->attribute(e, "name").value_or(""), text_of(d, "/NM"));
        EXPECT_EQ(tree->attribute(e, "date").value_or(""), text_of(d, "/M"));
    }
}

// A PPM picture as `mutool draw` writes it.
struct Picture {
    // A picture that couldn't be read keeps both sizes at zero, so a loop over its area does
    // nothing.
    int width = 0, height = 0;
    std::string rgb;
    // Three bytes a pixel, rows from the top down. In a picture 612 wide, the pixel at x 2, y 1
    // starts at (612 + 2) * 3 = 1842. The position isn't checked.
    const char* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) * 3;
    }
};

Picture render(const std::string& pdf, std::size_t page, const tk::TempDir& dir, const std::string& name) {
    const std::string out = dir.file(name + ".ppm");
    // At 72 dots per inch one pixel covers one point, which lets differing use page coordinates as
    // pixel positions. mutool counts pages from 1, hence the added one.
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, pdf,
                                 std::to_string(page + 1)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Picture pic;
    const std::string bytes = tk::read_file(out);
    // "P6\n<w> <h>\n255\n" and the samples.
    std::size_t at = 0;
    // Skips white space, takes the characters up to the next white space and stops on it. Past the
    // end of the bytes it gives an empty string, so an empty file fails the P6 test below.
    auto field = [&] {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::size_t from = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(from, at - from);
    };
    if (field() != "P6") return pic;
    pic.width = std::stoi(field());
    pic.height = std::stoi(field());
    // The largest sample value is read only to move past it.
    field();
    // Exactly one white space byte parts the header from the samples. Skipping more would be
    // wrong, since a sample may itself have the value of a space or line feed.
    pic.rgb = bytes.substr(at + 1);
    EXPECT_EQ(pic.rgb.size(), static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 3);
    return pic;
}

// Pixels inside the rectangle (page space of a 612 × 792 page) where two pictures differ.
std::size_t differing(const Picture& a, const Picture& b, const std::vector<double>& rect) {
    // The area is cut to the size of the first picture only, so the second must be at least as
    // large.
    std::size_t n = 0;
    const int x0 = std::max(0, static_cast<int>(std::min(rect[0], rect[2])));
    const int x1 = std::min(a.width, static_cast<int>(std::max(rect[0], rect[2])));
    // Page coordinates grow upwards and picture rows downwards, so the upper edge gives the first
    // row. On a page 792 high, a rectangle from y 700 to 720 covers rows 72 up to but not
    // including 92.
    const int y0 = std::max(0, a.height - static_cast<int>(std::max(rect[1], rect[3])));
    const int y1 = std::min(a.height, a.height - static_cast<int>(std::min(rect[1], rect[3])));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const char* p = a.at(x, y);
            const char* q = b.at(x, y);
            for (int c = 0; c < 3; ++c) {
                // The samples are read as unsigned because a plain char may be signed, which would
                // turn 200 into -56. Differences of up to 24 in a channel are let pass, and the
                // break counts a pixel once however many channels differ.
                if (std::abs(static_cast<unsigned char>(p[c]) - static_cast<unsigned char>(q[c])) > 24) {
                    ++n;
                    break;
                }
            }
        }
    }
    return n;
}

// Exports the comments of one file, places them in another with the same number of pages, saves it
// and compares both files as qpdf reads them. It then renders pages with visible marks. The equal
// counts further down also rely on the target file having no comments of its own.
TEST(XfdfCorpus, PlacedCommentsMatchTheirSource) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf", "mutool"})) GTEST_SKIP() << "qpdf or mutool is missing";
    const std::string source_path = comments_path();
    const std::string plain_path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Document source = xfdf_test::open_bytes(tk::read_file(source_path));
    const std::string text = quorvant_xfdf::xfdf::export_xfdf(source, true, false, "comments.pdf");
    Document doc = xfdf_test::open_bytes(tk::read_file(plain_path));
    const auto placed = place_all(doc, text);
    EXPECT_EQ(placed.size(), 18u);
    tk::TempDir dir;
    const std::string out = saved(doc, dir, "placed.pdf");

    const Peer before = peer_of(source_path);
    const Peer after = peer_of(out);
    // The loop below uses one index for both files, so a difference here has to end the test.
    ASSERT_EQ(after.annots.size(), before.annots.size());
    for (std::size_t p = 0; p < before.annots.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        std::vector<Json> want, got;
        for (const auto& [ref, d] : before.page_annots(p))
            if (carried(d)) want.push_back(d);
        const auto listed = after.page_annots(p);
        for (const auto& [ref, d] : listed) {
            if (subtype_of(d) == "Popup") {
                // Each pop-up follows its parent, which points back at it.
                ASSERT_TRUE(d.contains("/Parent"));
                // The link is checked from both ends. This branch goes from the pop-up to its
                // parent and back, and the one below goes from the comment to its pop-up, which
                // must also be listed on the same page.
                const Json& parent = after.value(d.at("/Parent").get<std::string>());
                EXPECT_EQ(parent.at("/Popup").get<std::string>(), ref);
                continue;
            }
            got.push_back(d);
            if (d.contains("/Popup")) {
                const std::string popup = d.at("/Popup").get<std::string>();
                EXPECT_NE(std::find(after.annots[p].begin(), after.annots[p].end(), popup),
                          after.annots[p].end());
                EXPECT_EQ(after.value(popup).at("/Parent").get<std::string>(), ref);
            }
        }
        // Comments are paired by position, so placing has to keep their order within the page.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            const Json& w = want[i];
            const Json& g = got[i];
            EXPECT_EQ(subtype_of(g), subtype_of(w));
            // A pop-up without a rectangle of its own is not carried.
            EXPECT_EQ(g.contains("/Popup"), has_framed_popup(before, w));
            // Slightly more than half of 0.0001, which leaves room for floating point error on top
            // of rounding to four decimals.
            expect_near_all(numbers(g, "/Rect"), numbers(w, "/Rect"), 5.1e-5);
            expect_near_all(numbers(g, "/QuadPoints"), numbers(w, "/QuadPoints"), 5.1e-5);
            // Ink strokes are a list of lists, which numbers can't flatten, so each stroke is
            // compared on its own.
            if (w.contains("/InkList")) {
                ASSERT_TRUE(g.contains("/InkList"));
                ASSERT_EQ(g.at("/InkList").size(), w.at("/InkList").size());
                for (std::size_t s = 0; s < w.at("/InkList").size(); ++s) {
                    std::vector<double> a, b;
                    for (const Json& v : g.at("/InkList").at(s)) a.push_back(v.get<double>());
                    for (const Json& v : w.at("/InkList").at(s)) b.push_back(v.get<double>());
                    expect_near_all(a, b, 5.1e-5);
                }
            }
            // Colours travel as two hexadecimal digits a channel.
            expect_near_all(numbers(g, "/C"), numbers(w, "/C"), 0.5 / 255 + 1e-9);
            EXPECT_EQ(text_of(g, "/Contents"), text_of(w, "/Contents"));
        }

        // Highlights and inks show where the source shows them.
        std::vector<std::vector<double>> marks;
        for (const Json& w : want)
            if (subtype_of(w) == "Highlight" || subtype_of(w) == "Ink") marks.push_back(numbers(w, "/Rect"));
        // Pages without such marks skip the three renderings.
        if (marks.empty()) continue;
        const std::string tag = std::to_string(p);
        const Picture plain = render(plain_path, p, dir, "plain" + tag);
        const Picture from = render(source_path, p, dir, "source" + tag);
        const Picture now = render(out, p, dir, "placed" + tag);
        ASSERT_EQ(now.width, plain.width);
        ASSERT_EQ(now.height, plain.height);
        for (const auto& rect : marks) {
            // Counts what the source shows in the rectangle that the plain page doesn't. At zero
            // the mark can't be seen in the source either, and there is nothing to ask of the
            // placed one.
            const std::size_t in_source = differing(plain, from, rect);
            if (in_source == 0) continue;
            // The placed mark must change more than a quarter as many pixels: with 400 in the
            // source, at least 101. This shows that it is visible in the right place, not that it
            // looks the same.
            EXPECT_GT(differing(plain, now, rect), in_source / 4)
                << "rect " << rect[0] << " " << rect[1] << " " << rect[2] << " " << rect[3];
        }
    }
}

// (reference, subtype, /NM, /Popup) of every annotation a page of `doc` lists.
struct Listed {
    // An absent /NM or /Popup is kept as an empty string.
    std::string ref, subtype, name, popup;
};
// Reads the document in memory, where peer_of needs a saved file. Entries that aren't references,
// or whose object isn't a dictionary, are left out.
std::vector<Listed> listed_on(const Document& doc, const quorvant_model::Page& page) {
    std::vector<Listed> out;
    const quorvant_cos::Object* annots = page.dict.get("Annots");
    if (!annots) return out;
    const auto list = doc.resolve(*annots);
    for (const quorvant_cos::Object& item : *list->as_array()) {
        const auto ref = item.as_ref();
        if (!ref) continue;
        const auto held = doc.get(ref->num);
        const auto* d = held->as_dict();
        if (!d) continue;
        Listed l{ref->to_string(), std::string(d->name("Subtype").value_or("")), "", ""};
        if (const auto* nm = d->get("NM"); nm && nm->as_string()) l.name = nm->as_string()->to_text();
        if (const auto popup = d->reference("Popup")) l.popup = popup->to_string();
        out.push_back(std::move(l));
    }
    return out;
}

// Places the exported comments in the document they came from. A comment with a /NM must take over
// the object of its namesake, and one without must be added beside the old one.
TEST(XfdfCorpus, PlacingAgainReplacesNamedComments) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf is missing";
    const std::string path = comments_path();
    Document doc = xfdf_test::open_bytes(tk::read_file(path));
    const std::string text = quorvant_xfdf::xfdf::export_xfdf(doc, true, false, "comments.pdf");
    const Peer before = peer_of(path);
    const auto placed = place_all(doc, text);
    ASSERT_EQ(placed.size(), 18u);
    // Fetched after the placing, because listed_on works from the dictionary held in each page.
    const auto pages = quorvant_model::pages(doc);
    ASSERT_EQ(pages.size(), before.annots.size());

    std::size_t named_total = 0, comments_after = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const auto now = listed_on(doc, pages[p]);
        // References are compared as text, so the library and qpdf have to spell them alike, as in
        // "12 0 R".
        auto find = [&](const std::string& ref) {
            return std::find_if(now.begin(), now.end(), [&](const Listed& l) { return l.ref == ref; });
        };
        std::size_t was = 0, unnamed = 0;
        for (const auto& [ref, old] : before.page_annots(p)) {
            if (!carried(old)) continue;
            ++was;
            // Every old comment is still listed: a named one because it was replaced in its
            // own object, an unnamed one because nothing replaced it.
            const auto at = find(ref);
            ASSERT_NE(at, now.end()) << ref;
            if (text_of(old, "/NM").empty()) {
                ++unnamed;
                continue;
            }
            ++named_total;
            // stoul stops at the first space, so "12 0 R" gives object 12. The generation is taken
            // to be 0.
            EXPECT_NE(std::find(placed.begin(), placed.end(),
                                ObjRef{static_cast<std::uint32_t>(std::stoul(ref)), 0}),
                      placed.end());
            EXPECT_EQ(at->name, text_of(old, "/NM"));
            // Its old pop-up has left the page; a carried one was made anew and is listed.
            const std::string old_popup = old.at("/Popup").get<std::string>();
            EXPECT_EQ(find(old_popup), now.end()) << "the old pop-up of " << ref;
            // The new pop-up exists exactly when the old one had a rectangle, and it must be a
            // different object.
            EXPECT_EQ(!at->popup.empty(), has_framed_popup(before, old));
            if (!at->popup.empty()) {
                EXPECT_NE(at->popup, old_popup);
                EXPECT_NE(find(at->popup), now.end());
            }
        }
        std::size_t comments = 0;
        for (const Listed& l : now)
            if (quorvant_xfdf::common::element_of(l.subtype)) ++comments;
        // The unnamed ones are added once more.
        EXPECT_EQ(comments, was + unnamed);
        comments_after += comments;
    }
    // Of the 18 comments 8 have a name, which leaves 10 that are doubled: 8 + 2 * 10 = 28.
    EXPECT_EQ(named_total, 8u);
    EXPECT_EQ(comments_after, 28u);

    // The document still saves and reads.
    tk::TempDir dir;
    EXPECT_EQ(peer_of(saved(doc, dir, "again.pdf")).annots.size(), pages.size());
}

}  // namespace

}  // namespace xfdf_corpus_test
