// Rendered text against pango-view's rendering of the same text with the same font files
// (unhinted, grayscale, same pixel size), and against our own committed references. Test
// switches in the engine show that the comparison catches unshaped Arabic, left-to-right
// ordered Hebrew, Devanagari without its reordering and a wrong fallback face.

#include "text_fixture.hpp"

#include "quorvant_toolkit/text_mesh.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-align"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wcast-qual"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <cmath>
#include <cstdlib>

namespace screenshot_test {

namespace {

using namespace text_test;
namespace tk = quorvant_testkit;

// One byte per pixel, rows from the top without padding. An empty px marks an image that could not
// be produced.
struct Gray {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px; // 0 black .. 255 white
};

Gray load_png(const std::string& path) {
    Gray g;
    int n = 0;
    // The final 1 makes stb convert to a single channel whatever the PNG holds; w and h are filled
    // in by the same call.
    unsigned char* data = stbi_load(path.c_str(), &g.w, &g.h, &n, 1);
    if (!data) return {};
    g.px.assign(data, data + static_cast<std::size_t>(g.w) * static_cast<std::size_t>(g.h));
    stbi_image_free(data);
    return g;
}

void save_png(const std::string& path, const Gray& g) {
    stbi_write_png(path.c_str(), g.w, g.h, 1, g.px.data(), g.w);
}

// Black text composited on white from the mesh: quads are axis-aligned and pixel-snapped, so
// texels map one to one.
Gray render(qt::Fonts& fonts, const qt::Galley& galley, int w, int h) {
    qt::TextMesh mesh;
    // The galley is placed at the origin, matching the zero margin asked of pango-view.
    qt::tessellate(fonts, galley, {0, 0}, {0, 0, 0, 255}, mesh);
    Gray out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 255)};
    const float side = static_cast<float>(fonts.atlas_page_size());
    for (const auto& b : mesh.batches) {
        // Batches on the solid page carry no glyph coverage, so there is nothing to sample.
        if (b.page == qt::kSolidPage) continue;
        const auto pixels = fonts.atlas_page_pixels(b.page);
        // Each glyph quad takes six indices; the first and third are read as its top left and
        // bottom right corners.
        for (std::uint32_t k = b.first_index; k < b.first_index + b.index_count; k += 6) {
            const auto& v0 = mesh.vertices[mesh.indices[k]];
            const auto& v2 = mesh.vertices[mesh.indices[k + 2]];
            const int x0 = static_cast<int>(std::lround(v0.x)), y0 = static_cast<int>(std::lround(v0.y));
            // Texture coordinates run from 0 to 1 across the page, so multiplying by the side
            // gives texels. Rounding absorbs the float error of that division.
            const int u0 = static_cast<int>(std::lround(v0.u * side)), t0 = static_cast<int>(std::lround(v0.v * side));
            // The size comes from the texture rectangle rather than the vertex positions, so each
            // texel lands on exactly one pixel.
            const int qw = static_cast<int>(std::lround((v2.u - v0.u) * side));
            const int qh = static_cast<int>(std::lround((v2.v - v0.v) * side));
            for (int y = 0; y < qh; ++y)
                for (int x = 0; x < qw; ++x) {
                    const int X = x0 + x, Y = y0 + y;
                    // Glyphs may reach past the image, whose size is that of the reference; those
                    // pixels are dropped.
                    if (X < 0 || Y < 0 || X >= w || Y >= h) continue;
                    // The page has four bytes per texel and coverage is the last. With a side of
                    // 1024, texel (3, 2) is read at (2 * 1024 + 3) * 4 + 3 = 8207.
                    const std::size_t ti = (static_cast<std::size_t>(t0 + y) * static_cast<std::size_t>(side) +
                                            static_cast<std::size_t>(u0 + x)) * 4 + 3;
                    const int cov = pixels[ti];
                    auto& dst = out.px[static_cast<std::size_t>(Y * w + X)];
                    // Black adds nothing, so only the background's share remains. Coverage 100 on
                    // white leaves 155, and a second glyph with the same coverage over it leaves
                    // 94, so overlapping glyphs darken instead of overwriting.
                    dst = static_cast<std::uint8_t>(dst * (255 - cov) / 255);
                }
        }
    }
    return out;
}

struct Diff {
    double mean = 0;     // mean absolute difference, 0..255
    double far = 0;      // share of pixels differing by more than half the range
};

Diff compare(const Gray& a, const Gray& b) {
    Diff d;
    // Images of different size, or empty ones, count as the worst possible difference. A reference
    // that fails to load therefore fails the tolerance checks without a separate test.
    if (a.w != b.w || a.h != b.h || a.px.empty()) return {255, 1};
    std::size_t far = 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.px.size(); ++i) {
        const int delta = std::abs(int{a.px[i]} - int{b.px[i]});
        sum += delta;
        // Strictly more than 128: a difference of exactly 128 is not counted. Four pixels
        // differing by 0, 0, 100 and 200 give a mean of 75 and a far share of 0.25.
        far += delta > 128 ? 1 : 0;
    }
    d.mean = sum / static_cast<double>(a.px.size());
    d.far = static_cast<double>(far) / static_cast<double>(a.px.size());
    return d;
}

// A fontconfig setup naming only the test's font files, hinting off and grayscale.
class PangoFonts {
public:
    PangoFonts() {
        // The directory must exist before the links are made. create_symlink throws if a name is
        // taken, so the font files need distinct file names.
        std::filesystem::create_directories(dir_.file("fonts"));
        std::filesystem::create_symlink(inter_file(), dir_.file("fonts/Inter-Regular.ttf"));
        for (const auto& f : script_faces())
            std::filesystem::create_symlink(
                f.file, dir_.file("fonts/" + std::filesystem::path(f.file).filename().string()));
        // The only font directory listed is the one with the links, so installed system fonts
        // cannot stand in for a missing face. The cache stays in the temporary directory too.
        tk::write_file(dir_.file("fonts.conf"),
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                       "<dir>" + dir_.file("fonts") + "</dir>\n<cachedir>" + dir_.file("cache") +
                       "</cachedir>\n<match target=\"font\"><edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit>"
                       "<edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>"
                       "<edit name=\"rgba\" mode=\"assign\"><const>none</const></edit></match>\n</fontconfig>\n");
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Renders black on white with no margin; empty on failure.
    Gray render(const std::string& text, const std::string& family, int px, float width, bool rtl) {
        // Every call reuses the same text and image files, so calls on one object must not
        // overlap; the image is read back before returning.
        const std::string out = dir_.file("ref.png");
        tk::write_file(dir_.file("text.txt"), text);
        // Going through env sets the variable for the child process alone and leaves the test's
        // own environment untouched.
        std::vector<std::string> argv{"env", "FONTCONFIG_FILE=" + dir_.file("fonts.conf"),
                                      "pango-view", "--no-display", "--pixels",
                                      "--font=" + family + " " + std::to_string(px),
                                      "--hinting=none", "--antialias=gray", "--hint-metrics=off",
                                      "--subpixel-positions", "--margin=0", "--background=white",
                                      "--foreground=black", "-o", out};
        // An infinite width means no wrapping. The check also guards the cast, since converting
        // infinity to int is undefined.
        if (std::isfinite(width)) {
            argv.push_back("--width=" + std::to_string(static_cast<int>(width)));
            argv.push_back("--wrap=word");
        }
        if (rtl) argv.push_back("--rtl");
        argv.push_back(dir_.file("text.txt"));
        auto r = tk::run_tool(argv);
        if (r.exit_code != 0) {
            // FAIL cannot be used in a function that returns a value. ADD_FAILURE marks the test
            // as failed and lets the empty image go back to the caller.
            ADD_FAILURE() << r.err;
            return {};
        }
        return load_png(out);
    }

private:
    // Owns the configuration, links and images, so paths from file() are good only while this
    // object lives.
    tk::TempDir dir_;
};

// The name is also the file name of the committed reference and of the dumped images, so it must
// be unique; renaming a shot means renaming its PNG.
struct Shot {
    const char* name;
    const char* text;
    const char* pango_family;
    float width;
    bool rtl;
};

// The broken-engine cases below pick shots by index, so reordering or inserting entries means
// updating those numbers.
const Shot kShots[] = {
    {"arabic", "يستطيع المستخدم فتح الملف وتعديل النص ثم حفظه في مجلد آخر دون فقدان أي بيانات.",
     "Noto Naskh Arabic", 420, true},
    {"hindi", "फ़ाइल खोलें, पाठ बदलें और किसी अन्य फ़ोल्डर में सहेजें। हिन्दी में लिखा गया पाठ।",
     "Noto Sans Devanagari", 420, false},
    {"thai", "ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ การตัดบรรทัดจึงต้องใช้พจนานุกรม",
     "Noto Sans Thai", 300, false},
    {"mixed", "Open «ملف.pdf» now\nהזמנה מספר 12345 נשלחה\nمرحبا John Smith كيف حالك",
     "Inter", std::numeric_limits<float>::infinity(), false},
};

qt::FontDefinitions shot_definitions(const std::string& first) {
    auto d = definitions();
    auto& chain = d.families[std::string(qt::kProportional)];
    // The paragraph's own face first, as pango-view's font description asks.
    std::erase(chain, first);
    chain.insert(chain.begin(), first);
    return d;
}

// Maps the family name that fontconfig knows to the face name used in our definitions. A family
// not listed falls through to Inter, so a shot in a new script needs a line here.
std::string face_of(const Shot& s) {
    const std::string f = s.pango_family;
    if (f == "Noto Naskh Arabic") return "Naskh";
    if (f == "Noto Sans Devanagari") return "Devanagari";
    if (f == "Noto Sans Thai") return "Thai";
    return "Inter";
}

std::string reference_dir() { return std::string(QV_TEXT_TEST_DIR) + "/reference"; }

// The tolerances, stated once. Against pango-view (another rasteriser, which rounds glyph
// positions its own way): a mean absolute difference of 12 levels of 255 and 4% of pixels more
// than half the range apart; good renderings measure 3 to 10 and under 2.5%, the broken
// engines below 20 to 60 and 7% to 23%. Against our own reference: a mean of 0.5 and 0.1%.
constexpr double kPangoMean = 12.0, kPangoFar = 0.04, kOwnMean = 0.5, kOwnFar = 0.001;

// Takes width and height from the reference so that both images have the same size for compare().
// The font size 24 has to equal the pixel size the tests pass to pango.render().
Gray ours(const Shot& s, const qt::EngineSwitches& sw, int w, int h) {
    qt::Fonts fonts(shot_definitions(face_of(s)));
    // The switches go in before the pass begins and before layout, so the whole galley is built
    // with them.
    fonts.set_switches(sw);
    fonts.begin_pass(1);
    auto j = job(s.text, 24, s.width);
    // The counterpart of --rtl on the pango-view side: base direction and alignment change
    // together, or the lines would sit at the other edge.
    if (s.rtl) j.direction = qt::BaseDirection::RightToLeft;
    if (s.rtl) j.align = qt::Align::Right;
    const auto g = fonts.layout(j);
    return render(fonts, *g, w, h);
}

// Each shot is held to two standards: loosely to pango-view, which checks correctness, and tightly
// to our committed image, which catches small changes.
TEST(TextScreenshot, MatchesPangoAndOwnReference) {
    QV_REQUIRE_FACES();
    if (!tk::tool_exists("pango-view")) {
        if (std::getenv("CI")) FAIL() << "pango-view is missing";
        GTEST_SKIP() << "pango-view is missing";
    }
    PangoFonts pango;
    // Only whether the variable is set matters; an empty value counts as set too.
    const char* update = std::getenv("QV_UPDATE_TEXT_REFERENCES");
    const char* dump = std::getenv("QV_TEXT_SCREENSHOT_DIR");
    for (const Shot& s : kShots) {
        SCOPED_TRACE(s.name);
        const Gray ref = pango.render(s.text, s.pango_family, 24, s.width, s.rtl);
        // Ends the whole test, so the remaining shots are not tried once pango-view fails to give
        // an image.
        ASSERT_FALSE(ref.px.empty());
        const Gray got = ours(s, {}, ref.w, ref.h);
        // Written before the comparisons, so the images are there to look at when a shot fails.
        if (dump) {
            save_png(std::string(dump) + "/" + s.name + "-ours.png", got);
            save_png(std::string(dump) + "/" + s.name + "-pango.png", ref);
        }
        const Diff d = compare(got, ref);
        EXPECT_LT(d.mean, kPangoMean) << "far " << d.far;
        EXPECT_LT(d.far, kPangoFar) << "mean " << d.mean;
        std::printf("%s: against pango-view mean %.2f far %.4f\n", s.name, d.mean, d.far);

        const std::string own = reference_dir() + "/" + s.name + ".png";
        // Updating overwrites the reference before it is loaded, so the check against it then
        // compares the image with itself. It is written even if the pango-view check above failed,
        // as EXPECT does not stop the test; look at that result before committing new references.
        if (update) save_png(own, got);
        const Diff o = compare(got, load_png(own));
        EXPECT_LT(o.mean, kOwnMean) << own;
        EXPECT_LT(o.far, kOwnFar) << own;
    }
}

// Guards the tolerances themselves: it renders with one engine feature turned off and demands that
// the result falls outside them. Loosening the limits too far makes this test fail.
TEST(TextScreenshot, ComparisonCatchesBrokenEngines) {
    QV_REQUIRE_FACES();
    if (!tk::tool_exists("pango-view")) {
        if (std::getenv("CI")) FAIL() << "pango-view is missing";
        GTEST_SKIP() << "pango-view is missing";
    }
    PangoFonts pango;
    struct Broken {
        const char* label;
        // Index into kShots.
        std::size_t shot;
        qt::EngineSwitches sw;
    };
    // Each set of switches turns off a single feature, so a case shows that this one fault is
    // enough to be noticed.
    qt::EngineSwitches unshaped, unordered, no_fallback;
    unshaped.shaping = false;
    unordered.bidi_reordering = false;
    no_fallback.fallback = false;
    const Broken cases[] = {
        {"unshaped Arabic", 0, unshaped},
        {"Devanagari without reordering", 1, unshaped},
        {"Hebrew and Arabic in logical order", 3, unordered},
        {"no fallback face", 3, no_fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Shot& s = kShots[c.shot];
        const Gray ref = pango.render(s.text, s.pango_family, 24, s.width, s.rtl);
        const Diff d = compare(ours(s, c.sw, ref.w, ref.h), ref);
        std::printf("%s: mean %.2f far %.4f\n", c.label, d.mean, d.far);
        // Both measures must reach their limits, although the test above would already fail on
        // one. A new case has to be broken clearly enough for that.
        EXPECT_TRUE(d.mean >= kPangoMean && d.far >= kPangoFar);
    }
}

} // namespace

}  // namespace screenshot_test

#undef STB_IMAGE_IMPLEMENTATION
#undef STB_IMAGE_STATIC
#undef STBI_ONLY_PNG
#undef STB_IMAGE_WRITE_IMPLEMENTATION
#undef STB_IMAGE_WRITE_STATIC
