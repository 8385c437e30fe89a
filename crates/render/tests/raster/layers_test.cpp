// The view's layer choices in the rasteriser, on every corpus file with optional content: a
// group switched against its default changes the picture only where `mutool draw` of a copy
// whose default configuration qpdf switched the same way changes it, equals our own render of
// that copy, and switching it back gives the first picture again on the same parse.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace layers_test {

namespace {

using namespace quorvant_render::raster;
using nlohmann::json;

SharedBytes bytes_of(const std::string& path) {
    const std::string file_text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

// In qpdf's version 2 JSON an indirect reference is a string such as "12 0 R", so the suffix tells
// it from the dictionaries, arrays and numbers that stand inline.
bool is_ref(const json& v) { return v.is_string() && v.get<std::string>().ends_with(" R"); }

// One optional content group. The reference keeps the spelling of the JSON because it is searched
// for in the /ON and /OFF lists, while the two numbers go into a LayerChoice.
struct Group {
    std::string ref;  // "N G R"
    int num = 0, gen = 0;
    bool shown = true;  // in the default configuration
};

// The groups of /OCProperties /OCGs with their default states, and a way to write the default
// configuration with one group switched.
struct OcFile {
    json objects;
    // Kept with its "obj:" prefix, as in "obj:1 0 R", so that it indexes the object map directly
    // and can be written back as a key of the update.
    std::string holder;             // the indirect object holding /D's dictionary
    // With everything inline in the catalogue this is /OCProperties, /D. It is only /D when
    // /OCProperties is an object of its own, and empty when /D is one.
    std::vector<std::string> path;  // keys from the holder's value to /D
    std::vector<Group> groups;

    // Follows one reference, not a chain. A reference to an object that is absent or has no
    // "value" entry gives a null value, so callers test the type of what they get.
    json resolve(const json& v) const {
        if (!is_ref(v)) return v;
        const std::string key = "obj:" + v.get<std::string>();
        if (!objects.contains(key) || !objects[key].contains("value")) return json();
        return objects[key]["value"];
    }

    static std::optional<OcFile> read(const std::string& pdf) {
        const auto q = quorvant_testkit::run_tool(
            {"qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=none", pdf});
        // qpdf exits with 3 when it only had warnings, and its output is still usable then.
        if (q.exit_code != 0 && q.exit_code != 3) return std::nullopt;
        // The last argument turns exceptions off: bad output comes back as a discarded value,
        // tested next.
        const json j = json::parse(q.out, nullptr, false);
        if (j.is_discarded()) return std::nullopt;
        OcFile f;
        // The "qpdf" entry is a pair: a header first, then the map of objects, which also has the
        // trailer.
        f.objects = j["qpdf"][1];
        const json trailer = f.objects["trailer"]["value"];
        if (!is_ref(trailer["/Root"])) return std::nullopt;
        f.holder = "obj:" + trailer["/Root"].get<std::string>();
        json at = f.objects[f.holder]["value"];
        json props;
        // Walks from the catalogue down to /D, noting at each step which indirect object the
        // current value lives in. A document lacking either key has no layers to test and yields
        // nothing.
        for (const char* key : {"/OCProperties", "/D"}) {
            if (!at.is_object() || !at.contains(key)) return std::nullopt;
            const json next = at[key];
            if (is_ref(next)) {
                f.holder = "obj:" + next.get<std::string>();
                // The keys gathered so far led through the former holder; from here the path
                // counts from the new one.
                f.path.clear();
                at = f.resolve(next);
            } else {
                f.path.push_back(key);
                at = next;
            }
            // The group list /OCGs is a sibling of /D, so the dictionary above has to be
            // remembered before the walk goes on.
            if (std::string(key) == "/OCProperties") props = at;
        }
        const json& d = at;
        const bool base_off = d.value("/BaseState", "") == "/OFF";
        // The list itself may be an indirect array, hence the resolve. An absent list contains no
        // group.
        const auto listed = [&](const char* key, const std::string& ref) {
            if (!d.contains(key)) return false;
            const json a = f.resolve(d[key]);
            return a.is_array() && std::find(a.begin(), a.end(), json(ref)) != a.end();
        };
        const json ocgs = f.resolve(props["/OCGs"]);
        if (!ocgs.is_array()) return std::nullopt;
        for (const json& g : ocgs) {
            if (!is_ref(g)) continue;
            Group group;
            group.ref = g.get<std::string>();
            if (std::sscanf(group.ref.c_str(), "%d %d", &group.num, &group.gen) != 2) continue;
            // Only the list that departs from the base state matters: under /OFF a group shows if
            // /ON names it, otherwise it shows unless /OFF names it.
            group.shown = base_off ? listed("/ON", group.ref) : !listed("/OFF", group.ref);
            f.groups.push_back(group);
        }
        return f;
    }

    // A copy of `pdf` whose default configuration shows or hides `g` as asked.
    bool write_switched(const std::string& pdf, const Group& g, bool shown, const std::string& out,
                        quorvant_testkit::TempDir& dir) const {
        // A copy of the holder's whole value, since the update replaces the object as a whole and
        // its other keys must survive.
        json value = objects[holder]["value"];
        // The pointer descends inside that copy, so the edits below land in the value to be
        // written. With an empty path it stays on the holder's value itself.
        json* d = &value;
        for (const auto& k : path) d = &(*d)[k];
        for (const std::string key : {"/ON", "/OFF"}) {
            json list = d->contains(key) ? resolve((*d)[key]) : json::array();
            if (!list.is_array()) list = json::array();
            // The group leaves both lists before it joins one, so it never stands in both or
            // twice. Hiding "6 0 R" drops it from /ON and appends it once to /OFF, which holds
            // whatever /BaseState says.
            list.erase(std::remove(list.begin(), list.end(), json(g.ref)), list.end());
            if ((key == "/ON") == shown) list.push_back(g.ref);
            (*d)[key] = list;
        }
        const std::string update = dir.file("update.json");
        json doc;
        // The update names just the one changed object; qpdf takes the others from the input file.
        doc["qpdf"] = json::array({json{{"jsonversion", 2}}, json{{holder, json{{"value", value}}}}});
        quorvant_testkit::write_file(update, doc.dump());
        const auto r = quorvant_testkit::run_tool({"qpdf", pdf, out, "--update-from-json=" + update});
        return r.exit_code == 0 || r.exit_code == 3;
    }
};

// With null choices the configuration's layers are left untouched, which draws the document's
// defaults. The parse is the caller's, so successive draws can share it.
PageOutcome draw(Parsed& parsed, const std::vector<LayerChoice>* choices) {
    RenderConfig config;
    if (choices) config.layers = std::make_shared<const std::vector<LayerChoice>>(*choices);
    RenderRequest req;
    return render_page(parsed, settings_for(config), config, req);
}

// The pixels where two pictures of one size differ in a colour channel.
std::vector<bool> differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Four bytes make a pixel and the fourth is not compared. Taking the shorter length keeps the
    // reads within both buffers.
    std::vector<bool> out(std::min(a.size(), b.size()) / 4, false);
    for (std::size_t i = 0; i < out.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c)
            if (a[i * 4 + c] != b[i * 4 + c]) out[i] = true;
    return out;
}

std::size_t count(const std::vector<bool>& v) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), true));
}

TEST(Layers, ASwitchedGroupChangesThePictureOnlyWhereItDrawsAndSwitchingBackRestoresIt) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("mutool"));
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    quorvant_testkit::TempDir dir;
    int files = 0, switched_visibly = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        if (!f.has_feature("ocg") || f.pages <= 0) continue;
        SCOPED_TRACE(f.rel);
        const auto oc = OcFile::read(f.path.string());
        if (!oc || oc->groups.empty()) continue;
        ++files;
        // All pictures of the original file come from this one parse, so any state a switch left
        // behind would show in a later draw.
        auto parsed = parse(bytes_of(f.path.string()), nullptr);
        ASSERT_TRUE(parsed);
        const PageOutcome first = draw(*parsed, nullptr);
        ASSERT_FALSE(first.error) << *first.error;
        // Plain RGB pictures, the colours of mutool's PNG without the deflating and inflating.
        const std::string a = dir.file("a.pnm");
        // The name is reused for each file; without this a picture left from an earlier one could
        // be read as the new result.
        std::remove(a.c_str());
        ASSERT_EQ(quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", a,
                                              f.path.string(), "1"}).exit_code, 0);
        const auto ref_a = read_image(a);
        ASSERT_TRUE(ref_a);
        // Two groups at most, which bounds the tool runs and draws per file.
        const std::size_t groups = std::min<std::size_t>(oc->groups.size(), 2);
        for (std::size_t i = 0; i < groups; ++i) {
            const Group& g = oc->groups[i];
            SCOPED_TRACE(g.ref + (g.shown ? " hidden" : " shown"));
            const std::vector<LayerChoice> flip{{g.num, g.gen, !g.shown}};
            const std::vector<LayerChoice> back{{g.num, g.gen, g.shown}};
            const PageOutcome off = draw(*parsed, &flip);
            ASSERT_FALSE(off.error);
            ASSERT_EQ(off.pixels.size(), first.pixels.size());

            const std::string copy = dir.file("switched.pdf");
            ASSERT_TRUE(oc->write_switched(f.path.string(), g, !g.shown, copy, dir));
            auto parsed_copy = parse(bytes_of(copy), nullptr);
            ASSERT_TRUE(parsed_copy);
            EXPECT_EQ(draw(*parsed_copy, nullptr).pixels, off.pixels)
                << "not the picture of the file switched the same way";

            // Where the group draws, as the reference tool sees it.
            const std::string b = dir.file("b.pnm");
            std::remove(b.c_str());
            ASSERT_EQ(quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", b,
                                                  copy, "1"}).exit_code, 0);
            const auto ref_b = read_image(b);
            ASSERT_TRUE(ref_b);
            // Pixels can be matched by index only between buffers of one size; otherwise this part
            // is passed over and the group does not count as visibly switched.
            if (ref_a->rgba.size() == first.pixels.size() && ref_b->rgba.size() == first.pixels.size()) {
                const auto drawn_by_group = differing(ref_a->rgba, ref_b->rgba);
                const auto changed = differing(first.pixels, off.pixels);
                const std::int64_t w = first.width, h = first.height;
                std::size_t outside = 0, inside = 0;
                for (std::int64_t y = 0; y < h; ++y)
                    for (std::int64_t x = 0; x < w; ++x) {
                        if (!changed[static_cast<std::size_t>(y * w + x)]) continue;
                        bool near = false;  // a pixel of slack for the smoothing of edges
                        // A change at (10, 5) is accepted if the reference differs anywhere in
                        // columns 9 to 11 of rows 4 to 6. Neighbours beyond the picture's border
                        // are skipped.
                        for (std::int64_t dy = -1; dy <= 1 && !near; ++dy)
                            for (std::int64_t dx = -1; dx <= 1 && !near; ++dx) {
                                const std::int64_t nx = x + dx, ny = y + dy;
                                near = nx >= 0 && ny >= 0 && nx < w && ny < h &&
                                       drawn_by_group[static_cast<std::size_t>(ny * w + nx)];
                            }
                        (near ? inside : outside) += 1;
                    }
                EXPECT_EQ(outside, 0u) << "pixels changed where the group draws nothing";
                // Both must see a change or neither: a group that draws nothing on the first page
                // passes with zero on each side.
                EXPECT_EQ(inside > 0, count(drawn_by_group) > 0) << "the group's pixels";
                switched_visibly += inside > 0;
            }

            // The first draw states the default explicitly, the second passes no choices at all;
            // both must match the baseline byte for byte.
            EXPECT_EQ(draw(*parsed, &back).pixels, first.pixels) << "switched back";
            EXPECT_EQ(draw(*parsed, nullptr).pixels, first.pixels) << "no choices after a switch";
        }
    }
    // These two keep the test from passing without having compared anything.
    EXPECT_GT(files, 0);
    EXPECT_GT(switched_visibly, 0) << "no layer of the corpus changed a first page";
}

// "Title (ANSI)" (6 0 R) and "Symbol (ANSI)" (7 0 R) of the plus-minus sample: each hidden
// group takes its own pixels away, the second adding to the first.
TEST(Layers, TwoHiddenGroupsOfTheSampleLeaveTheirDrawingOut) {
    QV_REQUIRE_CORPUS();
    const auto path = (quorvant_testkit::corpus_dir() / "pdfjs/Test-plusminus.pdf").string();
    auto parsed = parse(bytes_of(path), nullptr);
    ASSERT_TRUE(parsed);
    const PageOutcome first = draw(*parsed, nullptr);
    const std::vector<LayerChoice> one{{6, 0, false}}, both{{6, 0, false}, {7, 0, false}};
    const PageOutcome a = draw(*parsed, &one), b = draw(*parsed, &both);
    ASSERT_FALSE(first.error || a.error || b.error);
    const auto by_one = differing(first.pixels, a.pixels), by_both = differing(first.pixels, b.pixels);
    EXPECT_GT(count(by_one), 0u);
    // Together with the loop below, this makes the pixels of the single switch a proper subset of
    // those of the double one.
    EXPECT_GT(count(by_both), count(by_one));
    for (std::size_t i = 0; i < by_one.size(); ++i) {
        if (by_one[i]) {
            // An assertion rather than an expectation, so a failure stops at the first pixel
            // instead of reporting thousands.
            ASSERT_TRUE(by_both[i]) << "pixel " << i;
        }
    }
}

}  // namespace

}  // namespace layers_test
