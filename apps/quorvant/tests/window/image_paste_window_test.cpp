// A page picture copied and pasted in the real program, driven through the control channel
// alone: with "Edit text & images", "Copy Image in Original Format" on page 1's large picture of
// encrypted-with-images.pdf puts the stored JPEG on the clipboard as a file; the paste key on
// page 2 adds an item, and the saved file, read by qpdf, has page 2 drawing that same image
// object and no image object more than before.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"
#include "x_server.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace image_paste_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Rounds a window coordinate to a whole number in text, as the click command takes its arguments
// as strings: 310.6 becomes "311".
std::string at(double v) { return fmt::format("{:.0f}", v); }

// Page numbers in the state count from 1, while Pdf::pages counts from 0. With no active document,
// or no page in it, the result is -1, which equals no page a wait asks for.
int active_page(const json& s) {
    return s["active"].is_object() ? s["active"].value("page", -1) : -1;
}

// Without a toast this gives an empty string, so a comparison with an expected message simply
// fails and the wait goes on.
std::string toast_of(const json& s) {
    return s["toast"].is_object() ? s["toast"].value("text", "") : "";
}

// The first path a text/uri-list names, percent-decoded.
std::string uri_path(std::string uri) {
    // Cutting at the first CR or LF keeps one entry of the list and also drops its line ending.
    if (const auto nl = uri.find_first_of("\r\n"); nl != std::string::npos) uri.resize(nl);
    if (uri.rfind("file://", 0) == 0) uri.erase(0, 7);
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // Both digits must lie inside the string, so a cut-off "%4" at the end is kept as it
        // stands. For "%20" the byte 0x20 is added and i moves past the digits.
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// A PDF read by qpdf: its objects, and the image XObjects a page reaches through its resources
// and the forms in them.
struct Pdf {
    // Keyed by "obj:" plus the reference, as in "obj:8 0 R"; pages holds bare references in page
    // order.
    json objects;
    std::vector<std::string> pages;

    static Pdf read(const std::string& path) {
        Pdf p;
        const auto r = run_tool({"qpdf", "--password=", "--json", "--json-key=pages", "--json-key=qpdf", path});
        // Parsing without exceptions turns bad output into a discarded value, which is not an
        // object. The caller then gets a Pdf with no pages, and the test's page count check
        // reports it.
        const json d = json::parse(r.out, nullptr, false);
        if (!d.is_object()) return p;
        // The second element of qpdf's array maps the objects; the first describes the file.
        p.objects = d["qpdf"][1];
        for (const auto& page : d["pages"]) p.pages.push_back(page["object"].get<std::string>());
        return p;
    }
    // The result refers into objects, or to a static null for an unknown reference, so it must not
    // outlive this Pdf. Callers test for an object or a key before reading on.
    const json& dict(const std::string& ref) const {
        static const json none;
        const std::string key = "obj:" + ref;
        if (!objects.contains(key)) return none;
        const json& o = objects[key];
        if (o.contains("stream")) return o["stream"]["dict"];
        return o.contains("value") ? o["value"] : none;
    }
    // A value that may be a reference, resolved.
    const json& resolved(const json& v) const {
        if (v.is_string() && v.get<std::string>().ends_with(" R")) return dict(v.get<std::string>());
        return v;
    }
    // Goes down through nested forms. The caller's forms set is shared by the whole descent and
    // records the forms already entered.
    std::set<std::string> images_of(const json& resources, std::set<std::string>& forms) const {
        std::set<std::string> out;
        const json& res = resolved(resources);
        if (!res.is_object() || !res.contains("/XObject")) return out;
        const json& xobjects = resolved(res["/XObject"]);
        if (!xobjects.is_object()) return out;
        for (const auto& [name, ref] : xobjects.items()) {
            if (!ref.is_string()) continue;
            const json& x = dict(ref.get<std::string>());
            const std::string subtype = x.is_object() ? x.value("/Subtype", "") : "";
            if (subtype == "/Image") out.insert(ref.get<std::string>());
            // insert().second is true only on the first visit, so a form that reaches itself ends
            // the recursion and one used twice is read once.
            if (subtype == "/Form" && forms.insert(ref.get<std::string>()).second && x.contains("/Resources"))
                for (const auto& i : images_of(x["/Resources"], forms)) out.insert(i);
        }
        return out;
    }
    // The page index counts from 0, so page_images(1) is page 2; at() throws beyond the last page.
    std::set<std::string> page_images(std::size_t page) const {
        std::set<std::string> forms;
        const json& p = dict(pages.at(page));
        return p.contains("/Resources") ? images_of(p["/Resources"], forms) : std::set<std::string>{};
    }
    // Takes in images no page reaches as well, so an extra copy left in the file would show.
    // Stripping "obj:" gives the same form as page_images, and the two sets can be compared.
    std::set<std::string> all_images() const {
        std::set<std::string> out;
        for (const auto& [key, o] : objects.items()) {
            if (!key.starts_with("obj:") || !o.contains("stream")) continue;
            if (o["stream"]["dict"].value("/Subtype", "") == "/Image") out.insert(key.substr(4));
        }
        return out;
    }
};

}  // namespace

TEST(ImagePasteWindow, APastedCopyDrawsTheImageObjectItWasCopiedFrom) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xclip", "qpdf", "pdfimages");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = p.dir().file("images.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "qpdf/encrypted-with-images.pdf", file);
    // copy_file carries over the source's permissions, and the save below writes to this same
    // path.
    fs::permissions(file, fs::perms(0644));
    const Pdf before = Pdf::read(file);
    ASSERT_EQ(before.pages.size(), 2u);
    ASSERT_EQ(before.all_images(), (std::set<std::string>{"8 0 R", "9 0 R"}));
    // Page 2 starts without object 8, so finding it there after the save shows that the paste put
    // it there.
    ASSERT_EQ(before.page_images(1), std::set<std::string>{"9 0 R"});
    // pdfimages' file for object 8, the first image of page 1.
    ASSERT_EQ(run_tool({"pdfimages", "-j", "-f", "1", "-l", "1", file, p.dir().file("peer")}).exit_code, 0);
    const std::string stored = read_file(p.dir().file("peer-000.jpg"));
    ASSERT_FALSE(stored.empty());

    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return s["documents"].size() == 1 && s["active"].is_object();
    }, 120s).is_null()) << p.log();
    const CliRun tool = p.run("command", {"edit.edit_text"});
    ASSERT_EQ(tool.status, 0) << tool.out << tool.err;
    // Zoom to page level, so the whole page shows.
    const CliRun fit = p.run("key", {"0", "--modifiers", "cmd"});
    ASSERT_EQ(fit.status, 0) << fit.out << fit.err;
    // The first entry on screen must be page 1, because its rectangle is read by index 0 below.
    const json shown = p.wait_state([](const json& s) {
        const json& on = s["active"]["pages_on_screen"];
        return active_page(s) == 1 && s["active"]["fit"] == "Page" && on.is_array() && !on.empty() &&
               on[0]["page"] == 1;
    });
    ASSERT_FALSE(shown.is_null()) << p.state().dump();
    // A predicate that is never true makes this a plain two-second pause. The rectangle is then
    // taken from a new state, not from shown.
    p.wait_state([](const json&) { return false; }, 2s);  // the fitted page settles
    const json page_one = p.state()["active"]["pages_on_screen"][0]["rect"];
    // Object 8 is drawn at (28.5, 96)–(250.5, 336) on the 612 × 792 page.
    const double x0 = page_one[0].get<double>(), y0 = page_one[1].get<double>();
    const double w = page_one[2].get<double>() - x0, h = page_one[3].get<double>() - y0;
    // The centre is ((28.5 + 250.5) / 2, (96 + 336) / 2) = (139.5, 216). PDF heights run upwards
    // and the window's downwards, hence 792 - 216 = 576 from the top. On a page shown 306 by 396,
    // that is 69.75 across and 288 down.
    const double cx = x0 + w * 139.5 / 612, cy = y0 + h * (792 - 216) / 792.0;

    // The picture's context menu, and its copy as a file.
    ASSERT_EQ(p.run("click", {at(cx), at(cy)}).status, 0);
    ASSERT_EQ(p.run("click", {at(cx), at(cy), "--button", "secondary"}).status, 0);
    json item;
    // item stays null until a widget has exactly this label, with a one-second pause between
    // tries.
    for (int tries = 0; tries < 100 && item.is_null(); ++tries) {
        for (const auto& wdg : p.inspect({"--query", "Copy Image in Original Format"}))
            if (wdg.value("label", "") == "Copy Image in Original Format") item = wdg;
        if (item.is_null()) p.wait_state([](const json&) { return false; }, 1s);
    }
    ASSERT_FALSE(item.is_null()) << p.inspect().dump();
    ASSERT_EQ(p.run("click", {"--label", "Copy Image in Original Format"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) {
        return toast_of(s) == "The image has been copied as a JPG file";
    }).is_null()) << toast_of(p.state());
    std::string copied;
    for (int tries = 0; tries < 100; ++tries) {
        // xclip must ask the display the program runs on. A failed call or another kind of answer
        // leads to another try.
        const auto uris = run_tool({"env", "DISPLAY=" + x.display(), "xclip", "-o", "-selection",
                                    "clipboard", "-t", "text/uri-list"});
        if (uris.exit_code == 0 && uris.out.starts_with("file://")) {
            copied = uri_path(uris.out);
            break;
        }
        p.wait_state([](const json&) { return false; }, 1s);
    }
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(read_file(copied), stored);

    // The paste key on page 2, then the save key.
    ASSERT_EQ(p.run("key", {"PageDown"}).status, 0);
    // The paste must wait for the page change, or the key could arrive while page 1 is still
    // active.
    ASSERT_FALSE(p.wait_state([](const json& s) { return active_page(s) == 2; }).is_null())
        << p.state()["active"].dump();
    ASSERT_EQ(p.run("key", {"V", "--modifiers", "cmd"}).status, 0);
    // Seeing the document dirty first matters: the wait after the save key looks for false, which
    // the state before the paste would already satisfy.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; })
                     .is_null())
        << toast_of(p.state()) << "\n" << p.log();
    p.screenshot(p.dir().file("pasted.png"));
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s)
                     .is_null())
        << toast_of(p.state()) << "\n" << p.log();

    const Pdf after = Pdf::read(file);
    ASSERT_EQ(after.pages.size(), 2u);
    EXPECT_EQ(after.page_images(1), (std::set<std::string>{"8 0 R", "9 0 R"}));
    // A paste that embedded the JPEG anew would add a third reference here, even if page 2 looked
    // the same.
    EXPECT_EQ(after.all_images(), (std::set<std::string>{"8 0 R", "9 0 R"}));
    // qpdf exits with 0 only when it finds neither errors nor warnings.
    EXPECT_EQ(run_tool({"qpdf", "--password=", "--check", file}).exit_code, 0);
}

}  // namespace image_paste_window_test
