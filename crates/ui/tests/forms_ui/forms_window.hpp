#pragma once
// The application in a headless window over a real form from the corpus: the engine's fields,
// the view's real page transforms, clicks delivered as pointer events, and the saved bytes
// read back by qpdf.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "built_surfaces.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"

namespace forms_test {

namespace tk = quorvant_toolkit;
namespace fu = quorvant_ui::tools::forms_ui;
using quorvant_ui::app::QuorvantApp;
using Json = nlohmann::json;

inline std::string corpus_text(const std::string& rel) {
    return quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
}

// A form made by the test: its file name and bytes.
struct Generated {
    std::string name;
    std::string pdf;
};

struct Window {
    QuorvantApp* app = nullptr;
    std::unique_ptr<tk::Harness> h;
    std::vector<std::string> notices;

    explicit Window(const std::string& rel, tk::Vec2 size = {1000, 1400})
        : Window(Generated{rel, corpus_text(rel)}, size) {}
    explicit Window(const Generated& form, tk::Vec2 size = {1000, 1400}) {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        h = std::make_unique<tk::Harness>(std::move(owned), size);
        const auto bytes =
            std::make_shared<const std::vector<std::uint8_t>>(form.pdf.begin(), form.pdf.end());
        auto r = app->open_bytes_with_focus(form.name, bytes, true);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        settle();
    }
    void settle() {
        h->step();
        for (int i = 0; i < 400; ++i) {
            if (!h->step().repaint_after) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    quorvant_ui::canvas::DocView& view() { return app->docs.front(); }
    const quorvant_engine::document::Document& doc() { return *app->tab_document(0); }
    const fu::Fields& fields() { return *doc().fields; }
    const fu::Field& field(const std::string& name) {
        for (const auto& f : fields())
            if (f.name == name) return f;
        std::string names;
        for (const auto& f : fields()) names += " [" + f.name + "]";
        throw std::runtime_error("no field " + name + "; the fields:" + names);
    }
    std::vector<std::string> history() {
        std::vector<std::string> out;
        if (doc().editor)
            for (const auto& e : doc().editor->undo) out.push_back(e.label.text);
        return out;
    }
    // The screen rectangle of widget `widget` of the field, on a page shown this frame.
    std::optional<tk::Rect> widget_rect(const std::string& name, std::size_t widget) {
        const auto& w = field(name).widgets.at(widget);
        for (const auto& [p, xf] : view().page_xforms) {
            if (!w.page || p != *w.page) continue;
            return xf.user_rect(doc().info.pages, p,
                                {static_cast<float>(w.rect[0]), static_cast<float>(w.rect[1]),
                                 static_cast<float>(w.rect[2]), static_cast<float>(w.rect[3])});
        }
        return std::nullopt;
    }
    // Scrolls until the widget's page is shown, then clicks the widget's centre.
    void click_widget(const std::string& name, std::size_t widget, tk::Modifiers m = {}) {
        auto r = widget_rect(name, widget);
        if (!r) {
            view().go_to_page(*field(name).widgets.at(widget).page);
            settle();
            r = widget_rect(name, widget);
        }
        ASSERT_TRUE(r) << name << " is not shown";
        click(r->center(), m);
    }
    void click(tk::Vec2 p, tk::Modifiers m = {}) {
        click_only(p, m);
        settle();
    }
    // The click and the frame after it, without waiting for the window to come to rest (a
    // toast would be over by then).
    void click_only(tk::Vec2 p, tk::Modifiers m = {}) {
        h->move_to(p);
        h->step();
        h->click(p, tk::PointerButton::Primary, m);
        h->step();
        h->step();
    }
};

// qpdf's JSON of the AcroForm of `bytes`: each field's entry.
inline std::vector<Json> acroform_fields(const std::vector<std::uint8_t>& bytes) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"), std::string(bytes.begin(), bytes.end()));
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto r = quorvant_testkit::run_tool(
        {"qpdf", "--json=2", "--json-key=acroform", dir.file("out.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const Json j = Json::parse(r.out, nullptr, false);
    std::vector<Json> out;
    if (!j.is_object() || !j.contains("acroform")) return out;
    for (const auto& f : j["acroform"]["fields"]) out.push_back(f);
    return out;
}

}  // namespace forms_test
