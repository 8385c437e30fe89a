// Looks and redraws on the real forms of the corpus: the look read from every field against
// qpdf's view of its first widget, and every field of four forms redrawn, saved, checked by
// qpdf and rendered alike by two renderers.

#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/read.hpp"

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace corpus_test {

namespace {

namespace look = quorvant_forms::author::look;
namespace read = quorvant_forms::read;
namespace tk = quorvant_testkit;
using quorvant_cos::ObjRef;
using quorvant_forms::Rgb;
using Json = nlohmann::json;
using Doc = quorvant_cos::document::Document;

// All three parts must match and the last must be R: "12 0 R" gives object 12, generation 0. Text
// strings carry a prefix such as "u:" in qpdf's JSON and names a slash, so neither can be taken
// for a reference.
std::optional<ObjRef> ref_of(const Json& j) {
    if (!j.is_string()) return std::nullopt;
    unsigned num = 0;
    unsigned gen = 0;
    char r = 0;
    if (std::sscanf(j.get<std::string>().c_str(), "%u %u %c", &num, &gen, &r) != 3 || r != 'R') return std::nullopt;
    return ObjRef{num, static_cast<std::uint16_t>(gen)};
}

// None stands for a file that qpdf can't list, and the caller passes over it.
std::optional<Json> qpdf_json(const std::filesystem::path& path) {
    const auto run = tk::run_tool({"qpdf", "--json=2", "--json-key=acroform", "--json-key=qpdf", path.string()});
    // qpdf exits with 3 when it succeeded with warnings; its listing is still complete enough to
    // use, so only other codes count as failure.
    if (run.exit_code != 0 && run.exit_code != 3) return std::nullopt;
    // With exceptions turned off, malformed output comes back as a discarded value, which the next
    // line tests for.
    auto j = Json::parse(run.out, nullptr, false);
    if (j.is_discarded() || !j.contains("qpdf") || !j.contains("acroform")) return std::nullopt;
    return j;
}

// qpdf's object listing by "N G R"; a stream gives its dictionary.
struct Objects {
    // The pointers lead into the listing given to the constructor, which must outlive this object
    // and stay unchanged.
    std::map<std::string, const Json*> by_ref;
    explicit Objects(const Json& listing) {
        for (const auto& [key, value] : listing.items()) {
            // A key such as "obj:12 0 R" loses its first four characters and becomes "12 0 R", the
            // form in which references are looked up. Other keys, such as the trailer, are left
            // out.
            if (!key.starts_with("obj:")) continue;
            if (value.contains("value"))
                by_ref[key.substr(4)] = &value["value"];
            else if (value.contains("stream") && value["stream"].contains("dict"))
                by_ref[key.substr(4)] = &value["stream"]["dict"];
        }
    }
    // Follows one reference. A direct value is returned by its own address, so the argument must
    // outlive the result; a reference to an object not in the listing gives null.
    const Json* resolve(const Json& j) const {
        if (const auto r = ref_of(j)) {
            const auto it = by_ref.find(r->to_string());
            return it == by_ref.end() ? nullptr : it->second;
        }
        return &j;
    }
    const Json* get(ObjRef r) const {
        const auto it = by_ref.find(r.to_string());
        return it == by_ref.end() ? nullptr : it->second;
    }
    // Keys are given with their slash, as qpdf writes names. A null or non-dictionary `dict` gives
    // null, so lookups can be chained, /MK and then /BC, without a test in between.
    const Json* member(const Json* dict, const char* key) const {
        if (dict == nullptr || !dict->is_object() || !dict->contains(key)) return nullptr;
        return resolve((*dict)[key]);
    }
};

// A qpdf text string ("u:…") as its text; none for anything else.
std::optional<std::string> text_of(const Json* j) {
    // Strings that qpdf can't show as text have another prefix and so give none here.
    if (j == nullptr || !j->is_string()) return std::nullopt;
    const auto s = j->get<std::string>();
    if (s.starts_with("u:")) return s.substr(2);
    return std::nullopt;
}

// The number of components decides the colour space: one is grey, three RGB, four CMYK. For CMYK
// {0, 1, 1, 0} the red channel is (1 - 0) * (1 - 0) = 1 and the other two are 0, which is pure
// red. Any other count, zero included, means no colour, and an empty array in /MK stands for
// transparent.
std::optional<Rgb> colour_of(const std::vector<double>& v) {
    if (v.size() == 4) return Rgb{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    if (v.size() == 3) return Rgb{v[0], v[1], v[2]};
    if (v.size() == 1) return Rgb{v[0], v[0], v[0]};
    return std::nullopt;
}

// An absent key and a value that is no array both give none. Elements that are not numbers are
// dropped before the components are counted.
std::optional<Rgb> mk_colour(const Objects& o, const Json* mk, const char* key) {
    const Json* array = o.member(mk, key);
    if (array == nullptr || !array->is_array()) return std::nullopt;
    std::vector<double> nums;
    for (const auto& e : *array)
        if (e.is_number()) nums.push_back(e.get<double>());
    return colour_of(nums);
}

// The font name and colour of a DA, read the way a viewer does: the last "Tf" with two tokens
// before it, and the last colour operator whose operands are all numbers.
std::pair<std::string, Rgb> da_font_colour(const std::string& da) {
    // Splitting at blanks is enough for the usual form: "/Helv 12 Tf 0 g" gives five tokens, with
    // Tf at index 2 taking its font from index 0, and g at index 4 its grey from index 3.
    std::istringstream in(da);
    std::vector<std::string> t;
    for (std::string s; in >> s;) t.push_back(s);
    // `strtod` alone would also accept "inf", "nan" and hexadecimal, so the characters are checked
    // first. The end pointer then makes sure that the whole token was used, which turns down
    // "1-2".
    const auto number = [](const std::string& s, double& out) {
        if (s.empty() || s.find_first_not_of("0123456789.+-eE") != std::string::npos) return false;
        char* end = nullptr;
        out = std::strtod(s.c_str(), &end);
        return end == s.c_str() + s.size();
    };
    // These stay in force when the string sets no font or no colour.
    std::string font = "Helv";
    Rgb colour{0, 0, 0};
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Zero marks a token that is no colour operator. The test of `i` against the count further
        // down keeps the operands from being read before the first token.
        std::size_t operands = t[i] == "g" ? 1 : t[i] == "rg" ? 3 : t[i] == "k" ? 4 : 0;
        if (t[i] == "Tf" && i >= 2) {
            font = t[i - 2];
            while (font.starts_with('/')) font.erase(0, 1);
        } else if (operands > 0 && i >= operands) {
            std::vector<double> v(operands);
            bool ok = true;
            // Once one operand fails, the others are no longer parsed. The partly filled vector is
            // then not used, and the colour set by an earlier operator remains.
            for (std::size_t k = 0; k < operands; ++k) ok = ok && number(t[i - operands + k], v[k]);
            // The vector holds one, three or four numbers here, the sizes for which `colour_of`
            // gives a value, so it can be dereferenced.
            if (ok) colour = *colour_of(v);
        }
    }
    return {font, colour};
}

// A failed ASSERT leaves only this helper, not the test that called it, so the remaining
// properties of the field are still compared.
void expect_rgb(const std::optional<Rgb>& got, const std::optional<Rgb>& want, const char* what) {
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!got) return;
    // The tolerance absorbs rounding in the colour arithmetic, such as the products in the CMYK
    // conversion.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got)[i], (*want)[i], 1e-9) << what;
}

// The parameter is the number of a shard, which lets the corpus be split over tests that can run
// side by side.
class LookCorpus : public ::testing::TestWithParam<int> {};

TEST_P(LookCorpus, LooksAgreeWithQpdfsView) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    std::size_t compared = 0;
    // The 4 must match the range the suite is instantiated with: a smaller range would leave part
    // of the corpus unread.
    for (const auto& entry : tk::corpus_shard(GetParam(), 4)) {
        const auto& file = entry.get();
        if (!file.has_feature("acroform")) continue;
        SCOPED_TRACE(file.rel);
        const auto doc = form_fixture::open_file(file.path);
        if (!doc) continue;
        const auto json = qpdf_json(file.path);
        if (!json) continue;
        // In this JSON format "qpdf" is an array of two, first the header data and then the
        // objects. `json` has to stay alive as long as `o`, which points into it.
        const Objects o((*json)["qpdf"][1]);
        // qpdf's inherited default appearance of each widget's field.
        std::map<std::string, std::string> qpdf_da;
        // The map is keyed by the widget's reference, because that is what the comparison below
        // starts from. The first two characters are the string's prefix and are cut off.
        for (const auto& f : (*json)["acroform"]["fields"]) {
            const auto w = ref_of(f["annotation"]["object"]);
            if (w && f.contains("defaultappearance") && f["defaultappearance"].is_string())
                qpdf_da.emplace(w->to_string(), f["defaultappearance"].get<std::string>().substr(2));
        }
        for (const auto& field : read::fields_with_adopted(*doc).fields) {
            if (field.widgets.empty()) continue;
            const ObjRef w = field.widgets.front().reference;
            const Json* widget = o.get(w);
            // Objects that qpdf doesn't list can't be compared, so the field is passed over.
            if (widget == nullptr) continue;
            SCOPED_TRACE(field.name + " " + w.to_string());
            const auto got = look::look(*doc, field);
            const Json* mk = o.member(widget, "/MK");
            const Json* bs = o.member(widget, "/BS");
            expect_rgb(got.border_colour, mk_colour(o, mk, "/BC"), "border colour");
            expect_rgb(got.fill_colour, mk_colour(o, mk, "/BG"), "fill colour");
            const Json* width = o.member(bs, "/W");
            // A missing width counts as 1, the default that PDF gives to /W.
            EXPECT_EQ(got.border_width, width != nullptr && width->is_number() ? width->get<double>() : 1.0);
            // Solid is the default, and it also stands for letters not in the table below.
            std::string style = "S";
            if (bs != nullptr && bs->is_object() && bs->contains("/S") && (*bs)["/S"].is_string())
                style = (*bs)["/S"].get<std::string>().substr(1);
            const std::map<std::string, look::BorderStyle> styles = {{"B", look::BorderStyle::Beveled},
                                                                     {"D", look::BorderStyle::Dashed},
                                                                     {"I", look::BorderStyle::Inset},
                                                                     {"U", look::BorderStyle::Underline}};
            EXPECT_EQ(got.border_style, styles.contains(style) ? styles.at(style) : look::BorderStyle::Solid);
            // The widget's own /DA comes first and the inherited one only fills in for it. With
            // neither, font and text colour are not compared.
            std::optional<std::string> da = text_of(o.member(widget, "/DA"));
            if (!da && qpdf_da.contains(w.to_string())) da = qpdf_da.at(w.to_string());
            if (da) {
                const auto [font, colour] = da_font_colour(*da);
                // A font may go by its short resource name or by its full name, so both are
                // recognised. Names outside these two families are expected to read as Helvetica.
                const auto want_font = font == "TiRo" || font == "Times-Roman" ? look::FieldFont::TimesRoman
                                       : font == "Cour" || font == "Courier"   ? look::FieldFont::Courier
                                                                               : look::FieldFont::Helvetica;
                EXPECT_EQ(got.font, want_font) << *da;
                expect_rgb(got.text_colour, colour, "text colour");
            }
            ++compared;
        }
    }
    // Files that can't be opened and fields without a widget are passed over quietly, so the
    // report carries the number of fields that were really compared.
    RecordProperty("fields", static_cast<int>(compared));
}

// The range excludes its end, so the shards are 0 to 3.
INSTANTIATE_TEST_SUITE_P(Shards, LookCorpus, ::testing::Range(0, 4));

// A binary PPM (P6, maxval 255).
struct Image {
    // The pixels are rows from top to bottom with three bytes each, so `pixels` holds width *
    // height * 3 bytes.
    int width = 0;
    int height = 0;
    std::string pixels;
};

// None covers another format, a bad header and a file cut short; the caller then reports that the
// page did not render.
std::optional<Image> read_ppm(const std::string& path) {
    const std::string bytes = tk::read_file(path);
    std::istringstream in(bytes);
    std::string magic;
    Image img;
    int max = 0;
    in >> magic >> img.width >> img.height >> max;
    if (magic != "P6" || max != 255 || img.width <= 0 || img.height <= 0) return std::nullopt;
    // Exactly one blank separates the header from the pixels. Skipping all blanks would also
    // swallow leading pixel bytes that happen to have the value of a space or a newline.
    in.get();
    const auto start = static_cast<std::size_t>(in.tellg());
    // The factors are widened before they are multiplied, so a large page can't overflow an int.
    const auto size = static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 3;
    if (bytes.size() < start + size) return std::nullopt;
    img.pixels = bytes.substr(start, size);
    return img;
}

// The share of pixels inside the box (page pixels, inclusive-exclusive) of `a` whose value,
// in some channel, lies more than 16 levels outside the range `b` spans within two pixels (one
// point at 144 dpi) of it. The two renderers round page positions to pixels differently, one
// snaps thin strokes to whole pixels and the other spreads their coverage over the pixels they
// cross; a value within its neighbours' range is that, not a difference in what is drawn.
double off_share(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    // `char` may be signed, in which case a full channel of 255 would read as -1; the step through
    // `unsigned char` prevents that. Each image is indexed by its own width, since the two may
    // differ by a pixel.
    const auto at = [](const Image& img, int x, int y, int c) {
        return static_cast<int>(static_cast<unsigned char>(
            img.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 3 +
                       static_cast<std::size_t>(c)]));
    };
    // Only the neighbours are clipped to the common size. The box itself must already lie within
    // both images, which `differing` sees to.
    const int h = std::min(a.height, b.height);
    const int w = std::min(a.width, b.width);
    std::size_t off = 0;
    std::size_t all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            ++all;
            for (int c = 0; c < 3; ++c) {
                // The range starts out inverted so that the first neighbour sets both ends. The
                // pixel at the same position lies in both images, so at least one neighbour is
                // found.
                int lo = 255;
                int hi = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int bx = x + dx;
                        const int by = y + dy;
                        if (bx < 0 || by < 0 || bx >= w || by >= h) continue;
                        lo = std::min(lo, at(b, bx, by, c));
                        hi = std::max(hi, at(b, bx, by, c));
                    }
                const int v = at(a, x, y, c);
                // If the neighbours span 100 to 200, values from 84 to 216 pass and 83 is off.
                if (v < lo - 16 || v > hi + 16) {
                    ++off;
                    // One channel is enough; leaving the loop keeps a pixel from being counted up
                    // to three times.
                    break;
                }
            }
        }
    return all == 0 ? 0 : static_cast<double>(off) / static_cast<double>(all);
}

// The larger share of the two directions.
double differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    // A widget may reach past the edge of the page, so the box is cut to what both images cover.
    // If nothing is left there is nothing to compare, and the share is 0.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min({x1, a.width, b.width});
    y1 = std::min({y1, a.height, b.height});
    if (x1 <= x0 || y1 <= y0) return 0;
    // One direction alone can miss a thin line that only `b` has: the white pixels of `a` lie
    // within the range from black to white that `b` spans there. Seen from `b`, its black pixels
    // face nothing but white and are off.
    return std::max(off_share(a, b, x0, y0, x1, y1), off_share(b, a, x0, y0, x1, y1));
}

// The crop box is preferred, and a box that doesn't resolve to four elements is passed over for
// the next. With neither, 612 by 792 is assumed.
std::array<double, 4> page_box(const Doc& doc, ObjRef page) {
    const auto dict = doc.dict(quorvant_cos::Object(page));
    for (const char* key : {"CropBox", "MediaBox"})
        if (const auto* box = dict ? dict->get(key) : nullptr)
            if (const auto held = doc.resolve(*box); held && held->as_array() && held->as_array()->size() == 4) {
                std::array<double, 4> v{};
                for (int i = 0; i < 4; ++i) v[i] = held->as_array()->at(i).as_f64().value_or(0);
                // A box may name its corners in either order: [300 300 0 0] comes out as 0, 0,
                // 300, 300.
                return {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
            }
    return {0, 0, 612, 792};
}

class RedrawRealForms : public ::testing::TestWithParam<const char*> {};

TEST_P(RedrawRealForms, EveryFieldRedrawnSavesCleanAndRendersAlike) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    auto doc = form_fixture::open_file(tk::corpus_dir() / GetParam());
    ASSERT_TRUE(doc.has_value());
    // This must be taken before the redraw: numbers from here on belong to objects made
    // afterwards, which is how new streams are told from old ones further down.
    const auto first_new = doc->next_num();
    const auto fields = read::fields_with_adopted(*doc).fields;
    ASSERT_FALSE(fields.empty());
    // Redrawing goes by name, so fields that share a name are handled by one call.
    std::set<std::string> done;
    for (const auto& f : fields)
        if (done.insert(f.name).second) {
            EXPECT_TRUE(look::redraw_widgets(*doc, f.name)) << f.name;
        }

    // Every widget points at a stream this redraw made.
    const auto after = read::fields_with_adopted(*doc).fields;
    // The fields are read again because the first list describes the document before the redraw.
    for (const auto& f : after)
        for (const auto& w : f.widgets) {
            const auto dict = doc->dict(quorvant_cos::Object(w.reference));
            ASSERT_TRUE(dict.has_value());
            const auto* ap = dict->get("AP") ? dict->get("AP")->as_dict() : nullptr;
            ASSERT_NE(ap, nullptr) << f.name;
            const auto* n = ap->get("N");
            ASSERT_NE(n, nullptr);
            // /N is either a reference to one stream or, for buttons with states, a dictionary
            // with a stream for each; both forms end up in this list. An empty list would make the
            // loop below pass without checking anything, hence the assertion.
            std::vector<ObjRef> streams;
            if (const auto r = n->as_ref()) streams.push_back(*r);
            if (const auto* states = n->as_dict())
                for (const auto& [k, v] : *states)
                    if (const auto r = v.as_ref()) streams.push_back(*r);
            ASSERT_FALSE(streams.empty()) << f.name;
            for (const auto& r : streams) {
                EXPECT_GE(r.num, first_new) << f.name;
                EXPECT_NE(doc->get(r.num)->as_stream(), nullptr) << f.name;
            }
        }

    const auto bytes = quorvant_cos::writer::write_full(*doc, {});
    ASSERT_TRUE(bytes.has_value());
    tk::TempDir dir;
    const std::string saved = dir.file("redrawn.pdf");
    tk::write_file(saved, std::string(bytes->begin(), bytes->end()));
    // Setting this variable to an existing directory keeps a copy there under the corpus file's
    // own name, for looking at by eye.
    if (const char* keep = std::getenv("QV_KEEP_REDRAWN"))
        tk::write_file(std::string(keep) + "/" + std::filesystem::path(GetParam()).filename().string(),
                       std::string(bytes->begin(), bytes->end()));
    // Here even warnings fail the test, since qpdf then exits with 3, whereas reading the listing
    // of a corpus file tolerates them.
    const auto check = tk::run_tool({"qpdf", "--check", saved});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    // Each widget renders alike in both renderers. The page content is left out of these
    // renders: its hairlines are drawn differently by the two, and it is not what was redrawn.
    const auto pages = read::page_refs(*doc);
    {
        // The removals are made in a clone, because `doc` is still needed for the boxes and
        // rotations below.
        Doc bare = doc->clone();
        for (const auto& page : pages)
            ASSERT_TRUE(bare.update_dict(page.num, page.generation, [](quorvant_cos::Dict& d) { d.remove("Contents"); }));
        // A viewer asked to redraw draws widgets of its own making; these renders are of ours.
        const auto root = bare.root();
        const auto catalog = root ? bare.dict(quorvant_cos::Object(*root)) : std::nullopt;
        // The form may be an object of its own or sit inside the catalog. In the first case that
        // object is edited, in the second the catalog, as a direct dictionary can only be changed
        // through its holder.
        if (const auto form = catalog ? catalog->reference("AcroForm") : std::nullopt) {
            ASSERT_TRUE(bare.update_dict(form->num, form->generation,
                                         [](quorvant_cos::Dict& d) { d.remove("NeedAppearances"); }));
        } else if (catalog) {
            ASSERT_TRUE(bare.update_dict(root->num, root->generation, [](quorvant_cos::Dict& d) {
                if (auto* f = d.get_mut("AcroForm"); f != nullptr && f->as_dict_mut() != nullptr)
                    f->as_dict_mut()->remove("NeedAppearances");
            }));
        }
        const auto bare_bytes = quorvant_cos::writer::write_full(bare, {});
        ASSERT_TRUE(bare_bytes.has_value());
        tk::write_file(dir.file("widgets.pdf"), std::string(bare_bytes->begin(), bare_bytes->end()));
        if (const char* keep = std::getenv("QV_KEEP_REDRAWN"))
            tk::write_file(std::string(keep) + "/widgets-" + std::filesystem::path(GetParam()).filename().string(),
                           std::string(bare_bytes->begin(), bare_bytes->end()));
    }
    const std::string widgets_only = dir.file("widgets.pdf");
    // Rendering is the slow part, so each page is rendered once and the pair of images kept for
    // its other widgets.
    std::map<std::uint64_t, std::pair<Image, Image>> renders;
    for (const auto& f : after)
        for (const auto& w : f.widgets) {
            // A widget that is on no page or is hidden leaves nothing on the page to compare.
            if (!w.page || w.hidden) continue;
            // A state the widget has no appearance for is drawn as each renderer sees fit.
            if (w.state && w.state != "Off" && w.state != w.on_state) continue;
            const auto page = *w.page;
            const auto page_dict = doc->dict(quorvant_cos::Object(pages.at(page)));
            // The conversion to pixels below holds for upright pages only. A rotation of 360 is
            // upright too, hence the remainder.
            if (page_dict && page_dict->get("Rotate") && page_dict->get("Rotate")->as_int().value_or(0) % 360 != 0)
                continue;
            if (!renders.contains(page)) {
                // Page indices count from 0, while both tools count from 1.
                const std::string n = std::to_string(page + 1);
                // With `-singlefile` pdftoppm adds no page number to the name it is given, so the
                // output is exactly "p" + n + ".ppm".
                tk::run_tool({"pdftoppm", "-r", "144", "-f", n, "-l", n, "-singlefile", widgets_only, dir.file("p" + n)});
                tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o", dir.file("m" + n + ".ppm"), widgets_only, n});
                auto a = read_ppm(dir.file("p" + n + ".ppm"));
                auto b = read_ppm(dir.file("m" + n + ".ppm"));
                ASSERT_TRUE(a && b) << "page " << n << " did not render";
                renders.emplace(page, std::make_pair(std::move(*a), std::move(*b)));
            }
            // References into the map, so the images are not copied for each widget.
            const auto& [a, b] = renders.at(page);
            const auto box = page_box(*doc, pages.at(page));
            // PDF has 72 points to the inch, so 144 dpi makes two pixels per point.
            const double s = 2.0;  // 144 dpi
            // Rounding goes outwards, down for the low edge and up for the high one, so pixels
            // that the widget only partly covers are included. On a page box starting at 0, a
            // widget from 10 to 110 spans the pixels 20 to 220.
            const auto x0 = static_cast<int>(std::floor((std::min(w.rect[0], w.rect[2]) - box[0]) * s));
            const auto x1 = static_cast<int>(std::ceil((std::max(w.rect[0], w.rect[2]) - box[0]) * s));
            // PDF counts upwards from the bottom and image rows downwards from the top, so the
            // widget's upper edge gives the first row: on a page 300 high, 10 to 30 becomes the
            // rows 540 to 580.
            const auto y0 = static_cast<int>(std::floor((box[3] - std::max(w.rect[1], w.rect[3])) * s));
            const auto y1 = static_cast<int>(std::ceil((box[3] - std::min(w.rect[1], w.rect[3])) * s));
            // Two percent of a widget of 200 by 40 pixels is 160 pixels, which leaves room for
            // stray differences in text edges.
            EXPECT_LE(differing(a, b, x0, y0, x1, y1), 0.02) << f.name << " on page " << page + 1;
        }
}

INSTANTIATE_TEST_SUITE_P(Files, RedrawRealForms,
                         ::testing::Values("qpdf/form-document-defaults.pdf", "pdfjs/fields_order.pdf",
                                           "pdfjs/js-buttons.pdf", "qpdf/button-set-broken.pdf"),
                         [](const auto& param) {
                             // Test names may hold only letters, digits and underscores, so
                             // "js-buttons" becomes "js_buttons". The folder is dropped, so the
                             // file names must differ from one another.
                             std::string n = std::filesystem::path(param.param).stem().string();
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace

}  // namespace corpus_test
