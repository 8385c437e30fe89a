// The document view of the real program under Xvfb (1,440 × 920, one pixel per point), driven by
// xdotool on a corpus file. Each state is a screenshot of the window; the pages in it are found
// by alignment and compared with `mutool draw` at the same scale and turn.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/image.hpp"

#include "env_var.hpp"
#include "x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <thread>

namespace view_window_test {

namespace {

using quorvant_test::Child;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;
using namespace std::chrono_literals;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    quorvant_testkit::PixelView view() const { return {rgba.data(), width, height}; }
    int grey(int x, int y) const {
        const std::uint8_t* p = view().at(x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
};

// A grey picture at a quarter of the size (each value the mean of 4 × 4 pixels).
struct Quarter {
    int width = 0;
    int height = 0;
    std::vector<int> v;
    explicit Quarter(const Picture& p) : width(p.width / 4), height(p.height / 4) {
        v.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int sum = 0;
                for (int k = 0; k < 16; ++k) sum += p.grey(x * 4 + k % 4, y * 4 + k / 4);
                v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = sum / 16;
            }
        }
    }
    int at(int x, int y) const {
        return v[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
};

// The window's pixels as the X server holds them.
Picture grab(Display* d, Window w) {
    Picture p;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, w, &a)) return p;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return p;
    p.width = a.width;
    p.height = a.height;
    p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
    const auto channel = [](unsigned long px, unsigned long mask) {
        return static_cast<std::uint8_t>((px & mask) >> __builtin_ctzl(mask));
    };
    std::size_t i = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            p.rgba[i++] = channel(px, img->red_mask);
            p.rgba[i++] = channel(px, img->green_mask);
            p.rgba[i++] = channel(px, img->blue_mask);
            p.rgba[i++] = 255;
        }
    }
    XDestroyImage(img);
    return p;
}

void save_png(const Picture& p, const std::string& path) {
    auto png = quorvant_toolkit::encode_png(p.width, p.height, p.rgba);
    if (png) quorvant_testkit::write_file(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

// The peer's picture of a page (1-based) at the view's zoom, one pixel per point, and turn.
Picture peer(const std::string& file, int page, float zoom, int rotation, const TempDir& dir) {
    const std::string png = dir.file("peer.png");
    // The view draws a page at zoom × 4/3 device pixels per point (96 per inch at 100 %).
    const double dpi = 72.0 * static_cast<double>(zoom * 1.3333334f);
    std::vector<std::string> argv{"mutool", "draw", "-q", "-r", std::to_string(dpi), "-o", png};
    if (rotation != 0) {
        argv.push_back("-R");
        argv.push_back(std::to_string(rotation));
    }
    argv.push_back(file);
    argv.push_back(std::to_string(page));
    Picture p;
    if (run_tool(argv).exit_code != 0) return p;
    const std::string bytes = read_file(png);
    auto img = quorvant_toolkit::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!img) return p;
    p.width = img->width;
    p.height = img->height;
    p.rgba = *img->rgba;  // opaque: premultiplied equals straight
    return p;
}

struct Found {
    int x = 0;  // the page picture's top-left pixel in the screenshot
    int y = 0;
};

// The page's inked pixels (at most `limit` of them, spread evenly), which pin its place: the
// view's background is as white as the paper.
std::vector<std::pair<int, int>> ink(int w, int h, const std::function<int(int, int)>& grey, int below, std::size_t limit) {
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (grey(x, y) < below) all.emplace_back(x, y);
        }
    }
    if (all.size() <= limit) return all;
    std::vector<std::pair<int, int>> out;
    const double step = static_cast<double>(all.size()) / static_cast<double>(limit);
    for (std::size_t i = 0; i < limit; ++i) out.push_back(all[static_cast<std::size_t>(static_cast<double>(i) * step)]);
    return out;
}

// A sampled pixel of the page picture with its grey value, read once for every offset tried.
struct Sample {
    int x = 0;
    int y = 0;
    int grey = 0;
};

std::vector<Sample> samples_of(const std::vector<std::pair<int, int>>& at, const std::function<int(int, int)>& grey) {
    std::vector<Sample> out;
    out.reserve(at.size());
    for (const auto& [x, y] : at) out.push_back({x, y, grey(x, y)});
    return out;
}

// The screenshot's grey values row by row, computed once for every offset tried.
std::vector<int> grey_rows(const Picture& p) {
    std::vector<int> v(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            v[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)] = p.grey(x, y);
    return v;
}

// Mean grey difference of the samples at offset (dx, dy); a sample outside the screenshot
// counts as a difference of 64, so an offset cannot win by pushing the page out of sight.
// Stops early once the sum passes `give_up`.
long offset_cost(const std::vector<int>& shot, int sw, int sh, const std::vector<Sample>& samples, int dx, int dy,
                 long give_up) {
    long sum = 0;
    for (const Sample& s : samples) {
        const int sx = s.x + dx, sy = s.y + dy;
        sum += (sx < 0 || sy < 0 || sx >= sw || sy >= sh)
                   ? 64
                   : std::abs(shot[static_cast<std::size_t>(sy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(sx)] -
                              s.grey);
        if (sum > give_up) break;
    }
    return sum;
}

// Where the page picture sits in the screenshot: every offset at a quarter of the size, then
// every offset near the best one at full size.
std::optional<Found> locate(const Picture& shot, const Picture& ref) {
    const Quarter s4(shot), r4(ref);
    const auto r4at = [&](int x, int y) { return r4.at(x, y); };
    const auto coarse = samples_of(ink(r4.width, r4.height, r4at, 210, 1500), r4at);
    if (coarse.size() < 20) return std::nullopt;
    long best = std::numeric_limits<long>::max();
    int bx = 0, by = 0;
    for (int dy = -r4.height; dy < s4.height; ++dy) {
        for (int dx = -r4.width; dx < s4.width; ++dx) {
            const long c = offset_cost(s4.v, s4.width, s4.height, coarse, dx, dy, best);
            if (c < best) {
                best = c;
                bx = dx;
                by = dy;
            }
        }
    }
    const std::vector<int> shot_grey = grey_rows(shot);
    const auto rat = [&](int x, int y) { return ref.grey(x, y); };
    const auto fine = samples_of(ink(ref.width, ref.height, rat, 160, 20000), rat);
    best = std::numeric_limits<long>::max();
    Found f;
    for (int dy = by * 4 - 8; dy <= by * 4 + 8; ++dy) {
        for (int dx = bx * 4 - 8; dx <= bx * 4 + 8; ++dx) {
            const long c = offset_cost(shot_grey, shot.width, shot.height, fine, dx, dy, best);
            if (c < best) {
                best = c;
                f = {dx, dy};
            }
        }
    }
    return f;
}

// The rows of the document area: the run of background pixels through the page's middle row,
// in a column beside the page (or at the window's left edge).
std::pair<int, int> area_rows(const Picture& shot, const Found& f, const Picture& ref) {
    const int x = f.x >= 30 ? f.x - 20 : 5;
    const int mid = std::clamp(f.y + ref.height / 2, 0, shot.height - 1);
    const int bg = shot.grey(x, mid);
    int top = mid, bottom = mid;
    while (top > 0 && std::abs(shot.grey(x, top - 1) - bg) <= 2) --top;
    while (bottom + 1 < shot.height && std::abs(shot.grey(x, bottom + 1) - bg) <= 2) ++bottom;
    return {top, bottom + 1};
}

// The visible part of the page against the peer: the page's outermost pixel (its outline) and
// the document area's edges and scroll bar are left out.
quorvant_testkit::PixelMatch compare_page(const Picture& shot, const Found& f, const Picture& ref) {
    const auto [top, bottom] = area_rows(shot, f, ref);
    const int x0 = std::max(f.x + 1, 0), x1 = std::min(f.x + ref.width - 1, shot.width - 24);
    const int y0 = std::max(f.y + 1, top + 2), y1 = std::min(f.y + ref.height - 1, bottom - 2);
    if (x1 - x0 < 100 || y1 - y0 < 100) return {};
    return quorvant_testkit::match_region(shot.view(), x0, y0, ref.view(), x0 - f.x, y0 - f.y, x1 - x0, y1 - y0);
}

// The vertical distance the page column moved between two screenshots: the shift of `after`
// against `before` with the least difference over the page's columns.
int vertical_shift(const Picture& before, const Picture& after, int x0, int x1, int top, int bottom) {
    int best_d = 0;
    double best = 1e18;
    for (int d = -120; d <= 120; ++d) {
        double sum = 0;
        long n = 0;
        for (int y = std::max(top, top - d); y < std::min(bottom, bottom - d); y += 2) {
            for (int x = x0; x < x1; x += 3) {
                sum += std::abs(after.grey(x, y) - before.grey(x, y + d));
                ++n;
            }
        }
        if (n > 1000 && sum / static_cast<double>(n) < best) {
            best = sum / static_cast<double>(n);
            best_d = d;
        }
    }
    return best_d;
}

struct Program {
    XServer x;
    TempDir dir;
    std::unique_ptr<Child> app;
    Display* d = nullptr;
    Window w = 0;
    std::string file;

    ~Program() {
        if (d) XCloseDisplay(d);
    }

    std::size_t frames() const {
        const std::string log = read_file(dir.file("err"));
        std::size_t n = 0;
        for (auto at = log.find("quorvant_ui::app::frame: frame"); at != std::string::npos;
             at = log.find("quorvant_ui::app::frame: frame", at + 1))
            ++n;
        return n;
    }

    void xdotool(std::vector<std::string> args) {
        quorvant_test::EnvVar display("DISPLAY", x.display().c_str());
        std::vector<std::string> cmd{"xdotool"};
        cmd.insert(cmd.end(), args.begin(), args.end());
        const auto r = run_tool(cmd);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    void keys(std::vector<std::string> names) {
        std::vector<std::string> args{"windowfocus", "--sync", std::to_string(w), "key", "--delay", "150"};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(args);
    }

    // Menu keys one at a time, each once the menu it opens has had time to show.
    void menu(const std::vector<std::string>& names) {
        for (const auto& k : names) {
            keys({k});
            std::this_thread::sleep_for(1s);
        }
    }

    // The window once it has stopped drawing: no frame for a second and a half (frames go on
    // while pages render), then two screenshots a third of a second apart that agree.
    Picture settled() {
        const auto limit = std::chrono::steady_clock::now() + 90s;
        auto seen = frames();
        auto last_change = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - last_change < 1500ms && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(250ms);
            const auto now = frames();
            if (now != seen) {
                seen = now;
                last_change = std::chrono::steady_clock::now();
            }
        }
        Picture a = grab(d, w);
        while (std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(330ms);
            Picture b = grab(d, w);
            if (b.rgba == a.rgba) return b;
            a = std::move(b);
        }
        ADD_FAILURE() << "the window never settled";
        return a;
    }
};

// Finds page `page` (1-based) of the file in the screenshot and compares it with the peer.
std::optional<Found> expect_page(Program& p, const Picture& shot, int page, float zoom, int rotation, const char* what) {
    SCOPED_TRACE(what);
    const Picture ref = peer(p.file, page, zoom, rotation, p.dir);
    EXPECT_GT(ref.width, 0) << "mutool drew nothing";
    if (ref.width == 0) return std::nullopt;
    const auto f = locate(shot, ref);
    EXPECT_TRUE(f) << "page " << page << " has no ink";
    if (!f) return std::nullopt;
    const auto m = compare_page(shot, *f, ref);
    EXPECT_GT(m.pixels, 10000u) << "page " << page << " is hardly visible at " << f->x << "," << f->y;
    EXPECT_GE(m.within, 0.99) << "page " << page << " at " << f->x << "," << f->y << ", MAE " << m.mae;
    EXPECT_LE(m.mae, 2.0) << "page " << page << " at " << f->x << "," << f->y;
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        save_png(shot, std::string(keep) + "/" + what + ".png");
        save_png(ref, std::string(keep) + "/" + what + ".peer.png");
        std::printf("%s: page %d at %d,%d (%d x %d), within %.4f, MAE %.3f\n", what, page, f->x, f->y, ref.width, ref.height,
                    m.within, m.mae);
    }
    return f;
}

TEST(ViewWindow, PagesScrollZoomTurnAndTwoUpMatchThePeer) {
    Program p;
    QV_REQUIRE_X(p.x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdotool", "mutool");
    p.file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    // Its own settings folder; SDL's D-Bus connection is never freed, so no leak check here.
    const std::map<std::string, std::string> env{
        {"DISPLAY", p.x.display()},
        {"XDG_DATA_HOME", p.dir.file("data")},
        {"HOME", p.dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug,quorvant_ui::app::frame=trace"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    p.app = std::make_unique<Child>(std::vector<std::string>{QV_QUORVANT_EXE, p.file}, env, p.dir.file("out"), p.dir.file("err"));
    ASSERT_TRUE(quorvant_test::wait_for_text(p.dir.file("err"), "opened tracemonkey.pdf")) << read_file(p.dir.file("err"));
    {
        quorvant_test::EnvVar display("DISPLAY", p.x.display().c_str());
        std::string id;
        for (int i = 0; i < 300 && id.empty(); ++i) {
            id = run_tool({"xdotool", "search", "--name", "tracemonkey"}).out;
            if (id.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(id.empty());
        p.w = static_cast<Window>(std::stoul(id));
    }
    p.d = XOpenDisplay(p.x.display().c_str());
    ASSERT_NE(p.d, nullptr);
    const Picture first = p.settled();
    ASSERT_EQ(first.width, 1440);
    ASSERT_EQ(first.height, 920);

    // Actual size: the first page as the peer draws it at 96 pixels per inch.
    p.keys({"ctrl+1"});
    const Picture actual = p.settled();
    const auto page1 = expect_page(p, actual, 1, 1.0f, 0, "actual-size");
    ASSERT_TRUE(page1);

    // One wheel notch down moves the page image up 40 pixels.
    p.xdotool({"mousemove", "--window", std::to_string(p.w), std::to_string(page1->x + 400), "500", "click", "5"});
    const Picture wheeled = p.settled();
    {
        const auto peer1 = peer(p.file, 1, 1.0f, 0, p.dir);
        const auto [top, bottom] = area_rows(actual, *page1, peer1);
        EXPECT_EQ(vertical_shift(actual, wheeled, page1->x + 1, page1->x + peer1.width - 1, top + 2, bottom - 2), 40);
    }

    // End shows the last page; Ctrl+[ goes back to the first.
    p.keys({"End"});
    expect_page(p, p.settled(), 14, 1.0f, 0, "end");
    p.keys({"ctrl+bracketleft"});
    expect_page(p, p.settled(), 1, 1.0f, 0, "back");

    // Actual size, then one step in: 125 %, the peer at 120 pixels per inch.
    p.keys({"ctrl+1", "ctrl+equal"});
    expect_page(p, p.settled(), 1, 1.25f, 0, "zoom-in");
    // "+" typed with Shift zooms in as well, and the view turns back with Ctrl+Shift+minus.
    p.keys({"ctrl+shift+equal"});
    expect_page(p, p.settled(), 1, 1.5f, 0, "zoom-in-with-shift");
    p.keys({"ctrl+minus", "ctrl+shift+minus"});
    expect_page(p, p.settled(), 1, 1.25f, 270, "turned");

    // Two-page view with the cover page, through the View menu's Page display submenu, then
    // five steps out (1, 0.75, 0.66, 0.5, 0.33) and the first page.
    p.keys({"ctrl+shift+minus", "ctrl+shift+minus", "ctrl+shift+minus"});
    p.menu({"alt+v", "d", "t"});
    ASSERT_TRUE(quorvant_test::wait_for_text(p.dir.file("err"), "menu bar chose view.layout.two_up", 30s));
    p.settled();
    p.menu({"alt+v", "d", "p"});
    ASSERT_TRUE(quorvant_test::wait_for_text(p.dir.file("err"), "menu bar chose view.layout.cover", 30s));
    p.keys({"ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus", "ctrl+minus", "Home"});
    const Picture two_up = p.settled();
    const auto c1 = expect_page(p, two_up, 1, 0.33f, 0, "cover-1");
    const auto c2 = expect_page(p, two_up, 2, 0.33f, 0, "cover-2");
    const auto c3 = expect_page(p, two_up, 3, 0.33f, 0, "cover-3");
    ASSERT_TRUE(c1 && c2 && c3);
    // The cover alone right of the middle; pages 2 and 3 side by side below it, 14 points apart,
    // the middle between them; page 3 under the cover.
    const double s = static_cast<double>(0.33f * 1.3333334f);
    const double w = 612 * s, h = 792 * s;
    EXPECT_NEAR(c1->x, c3->x, 1);
    EXPECT_NEAR(c3->x - c2->x, w + 14, 1.5);
    EXPECT_NEAR(c2->y, c3->y, 1);
    EXPECT_NEAR(c2->y - c1->y, h + 14, 1.5);

    p.keys({"ctrl+q"});
    const auto status = p.app->wait(90s);
    ASSERT_TRUE(status) << "still running after Ctrl+Q";
    EXPECT_EQ(*status, 0) << read_file(p.dir.file("err"));
}

// The display bytes of a form that asks viewers to draw its fields, as the engine makes them,
// with /NeedAppearances left out so that the peer shows the streams drawn for it.
std::string drawn_form(const std::string& file, const TempDir& dir) {
    using Doc = quorvant_cos::document::Document;
    const std::string text = read_file(file);
    auto doc = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), {},
                            Doc::kMaxDecodeLimit);
    if (!doc) return {};
    quorvant_forms::FieldAppearanceCache cache;
    auto copy = quorvant_forms::appearances::with_field_appearances_cached(*doc, cache);
    if (!copy) return {};
    if (const auto root = copy->root()) {
        if (const auto catalog = copy->dict(quorvant_cos::Object(*root))) {
            if (const auto form = catalog->reference("AcroForm"))
                (void)copy->update_dict(form->num, form->generation,
                                        [](quorvant_cos::Dict& d) { (void)d.remove("NeedAppearances"); });
            else
                (void)copy->update_dict(root->num, root->generation, [](quorvant_cos::Dict& d) {
                    if (auto* f = d.get_mut("AcroForm"); f && f->as_dict_mut())
                        (void)f->as_dict_mut()->remove("NeedAppearances");
                });
        }
    }
    quorvant_cos::writer::WriteOptions options;
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto bytes = quorvant_cos::writer::write_incremental(*copy, options);
    if (!bytes) return {};
    const std::string out = dir.file("drawn.pdf");
    quorvant_testkit::write_file(out, std::string(bytes->begin(), bytes->end()));
    return out;
}

// A form whose fields have no usable appearance shows its values: the page on screen matches
// the peer's drawing of the appearances the form library draws for the display.
TEST(ViewWindow, FormThatAsksForAppearancesShowsItsValues) {
    Program p;
    QV_REQUIRE_X(p.x);
    QV_REQUIRE_CORPUS();
    QV_REQUIRE_TOOLS("xdotool", "mutool");
    const std::string file = (quorvant_testkit::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string();
    const std::map<std::string, std::string> env{
        {"DISPLAY", p.x.display()},
        {"XDG_DATA_HOME", p.dir.file("data")},
        {"HOME", p.dir.path()},
        {"QUORVANT_LOG", "warn,quorvant*=debug,quorvant_ui::app::frame=trace"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };
    // The page is compared with the peer's drawing of its appearances: the window's own field
    // highlights are switched off.
    p.app = std::make_unique<Child>(std::vector<std::string>{QV_QUORVANT_EXE, "--fields", "off", file}, env,
                                    p.dir.file("out"), p.dir.file("err"));
    ASSERT_TRUE(quorvant_test::wait_for_text(p.dir.file("err"), "opened need-appearances-utf8.pdf")) << read_file(p.dir.file("err"));
    {
        quorvant_test::EnvVar display("DISPLAY", p.x.display().c_str());
        std::string id;
        for (int i = 0; i < 300 && id.empty(); ++i) {
            id = run_tool({"xdotool", "search", "--name", "need-appearances"}).out;
            if (id.empty()) std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(id.empty());
        p.w = static_cast<Window>(std::stoul(id));
    }
    p.d = XOpenDisplay(p.x.display().c_str());
    ASSERT_NE(p.d, nullptr);
    p.settled();
    p.file = drawn_form(file, p.dir);
    ASSERT_FALSE(p.file.empty());
    p.keys({"ctrl+1"});
    expect_page(p, p.settled(), 1, 1.0f, 0, "form-fields");
    p.keys({"ctrl+q"});
    const auto status = p.app->wait(90s);
    ASSERT_TRUE(status) << "still running after Ctrl+Q";
    EXPECT_EQ(*status, 0) << read_file(p.dir.file("err"));
}

}  // namespace

}  // namespace view_window_test
