// The program started with a file and a view option under Xvfb: the file opens before the first
// frame is drawn and `--page N` leaves the window showing page N. Every page of the file is one
// flat colour, so the window's pixels tell which page it shows.

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include "x_server.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace start_page_window_test {

namespace {

using quorvant_test::Child;
using quorvant_test::wait_for_text;
using quorvant_test::XServer;
using quorvant_testkit::read_file;
using quorvant_testkit::TempDir;
using Rgb = std::array<int, 3>;

// Page k (1-based) is filled with kColours[k - 1].
constexpr Rgb kColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};

std::string coloured_pages() {
    std::string kids, objects;
    int n = 3;
    for (const Rgb& c : kColours) {
        const int page = n, contents = n + 1;
        n += 2;
        kids += std::to_string(page) + " 0 R ";
        const std::string ops = std::to_string(c[0] / 255) + " " + std::to_string(c[1] / 255) +
                                " " + std::to_string(c[2] / 255) + " rg 0 0 612 792 re f";
        objects += std::to_string(page) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                   "/Contents " + std::to_string(contents) + " 0 R >> endobj\n" +
                   std::to_string(contents) + " 0 obj << /Length {{len}} >> stream\n" + ops +
                   "\nendstream endobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count 5 >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// The program's top-level window, by its class (its title changes with the open file).
Window find_window(Display* d) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XClassHint hint{};
            if (XGetClassHint(d, children[i], &hint)) {
                if (hint.res_class && std::string(hint.res_class) == "com.wintermoorsinc.kestrelon.pdf")
                    found = children[i];
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        if (children) XFree(children);
    }
    return found;
}

std::optional<Rgb> pixel(Display* d, Window w, int x, int y) {
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    Rgb c{static_cast<int>((p & image->red_mask) >> 16), static_cast<int>((p & image->green_mask) >> 8),
          static_cast<int>(p & image->blue_mask)};
    XDestroyImage(image);
    return c;
}

// The page whose colour this is; none for anything else (the empty window, a page not drawn yet).
std::optional<int> page_of(const Rgb& c) {
    for (int i = 0; i < 5; ++i) {
        bool near = true;
        for (int k = 0; k < 3; ++k) near = near && std::abs(c[k] - kColours[i][k]) <= 24;
        if (near) return i + 1;
    }
    return std::nullopt;
}

TEST(StartPage, TheFileOpensBeforeTheFirstFrameAtTheGivenPage) {
    XServer x;
    QV_REQUIRE_X(x);
    TempDir dir;
    quorvant_testkit::write_file(dir.file("colours.pdf"), coloured_pages());
    Child app({QV_QUORVANT_EXE, dir.file("colours.pdf"), "--page", "4"},
              {{"DISPLAY", x.display()},
               {"XDG_DATA_HOME", dir.file("data")},
               {"HOME", dir.path()},
               {"QUORVANT_LOG", "warn,quorvant*=debug"},
               {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}},
              dir.file("out"), dir.file("err"));
    ASSERT_TRUE(wait_for_text(dir.file("err"), "first frame drawn")) << read_file(dir.file("err"));
    const std::string err = read_file(dir.file("err"));
    const auto opened = err.find("opened colours.pdf");
    ASSERT_NE(opened, std::string::npos) << err;
    EXPECT_LT(opened, err.find("first frame drawn")) << "opened before the first frame";
    EXPECT_THAT(err, testing::Not(testing::HasSubstr("--page 4: "))) << "the option applied";

    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    Window w = 0;
    // The middle of the window shows a page once its picture has arrived.
    std::optional<int> shown;
    for (int i = 0; i < 900 && !shown; ++i) {
        if (!w) w = find_window(d);
        if (w) {
            if (auto c = pixel(d, w, 720, 520)) shown = page_of(*c);
        }
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_NE(w, 0u) << read_file(dir.file("err"));
    EXPECT_EQ(shown, 4) << read_file(dir.file("err"));
    // It stays there once the window has settled.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto settled = pixel(d, w, 720, 520);
    ASSERT_TRUE(settled);
    EXPECT_EQ(page_of(*settled), 4);
    XCloseDisplay(d);

    app.signal(SIGTERM);
    auto status = app.wait(std::chrono::seconds(90));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << read_file(dir.file("err"));
}

}  // namespace

}  // namespace start_page_window_test
