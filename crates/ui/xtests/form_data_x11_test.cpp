// Form data in and out of the application's real window under Xvfb, on a form filled by pdftk so
// that every field differs from its default: "Export form data…" through the real save dialog
// (zenity, a typed name), then FDF, XML and CSV through preset answers; "Clear form"; each of the
// four files imported back after a fresh clear, saved and read by qpdf, one undo step each; and
// the two exports merged with another form's into one table that Python's csv module reads.
// The jobs run on their own threads, as in the program; the frame-time log's longest frame while
// the files are written and read back is reported (not asserted: the machine is shared). The
// screenshot after the CSV import goes to QV_SCREENSHOT_DIR/form_data when it is set.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gl_util.hpp"
#include "app_window.hpp"
#include "x11_display.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace form_data_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_testkit::run_tool;
using quorvant_ui::app::QuorvantApp;
using namespace std::chrono_literals;

using namespace app_window;


// Sets an environment variable for the life of the object.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Every field's value as qpdf reads the saved file, by full name ("u:" and "/" kept as qpdf
// writes them, so that a name and a text of the same letters stay apart).
std::map<std::string, std::string> saved_values(const std::string& file) {
    std::map<std::string, std::string> out;
    const auto r = run_tool({"qpdf", "--json=2", "--json-key=acroform", file});
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    if (!j.is_object() || !j.contains("acroform")) return out;
    for (const auto& f : j["acroform"]["fields"]) {
        if (!f.contains("fullname") || !f["fullname"].is_string()) continue;
        const auto& v = f.contains("value") ? f["value"] : nlohmann::json();
        out[f["fullname"].get<std::string>()] = v.is_string() ? v.get<std::string>() : v.dump();
    }
    return out;
}

// The table as Python's csv module reads it.
std::vector<std::vector<std::string>> python_rows(const std::string& file) {
    const auto r = run_tool({"python3", "-c",
                             "import csv, json, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n",
                             file});
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    std::vector<std::vector<std::string>> rows;
    if (!j.is_array()) return rows;
    for (const auto& row : j) rows.push_back(row.get<std::vector<std::string>>());
    return rows;
}

// The frame-time log's passes while alive: the longest, in milliseconds.
class FrameLog {
  public:
    FrameLog() {
        quorvant_core::log::set_filter("warn,quorvant*=info,quorvant_toolkit::frame=debug");
        // A line a frame would drown the test's own output.
        quorvant_core::log::set_stderr_sink(false);
        id_ = quorvant_core::log::add_sink([this](const quorvant_core::log::Record& r) {
            if (r.target == "quorvant_ui::app::toast") {
                std::lock_guard lock(mutex_);
                toasts_.emplace_back(r.message);
                return;
            }
            if (r.target != "quorvant_toolkit::frame" || !measuring_) return;
            // "pass {n} took {ms} ms"
            const std::string text(r.message);
            const auto at = text.find(" took ");
            if (at == std::string::npos) return;
            const double ms = std::strtod(text.c_str() + at + 6, nullptr);
            std::lock_guard lock(mutex_);
            longest_ = std::max(longest_, ms);
        });
    }
    ~FrameLog() {
        quorvant_core::log::remove_sink(id_);
        quorvant_core::log::set_stderr_sink(true);
        quorvant_core::log::set_filter(quorvant_core::log::kDefaultFilter);
    }
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    void measure(bool on) { measuring_ = on; }
    double longest() const {
        std::lock_guard lock(mutex_);
        return longest_;
    }

    // Every toast shown so far, for failure messages.
    std::vector<std::string> toasts() const {
        std::lock_guard lock(mutex_);
        return toasts_;
    }

  private:
    int id_ = 0;
    std::atomic<bool> measuring_{false};
    std::vector<std::string> toasts_;
    mutable std::mutex mutex_;
    double longest_ = 0;
};

constexpr const char* kFill = R"(<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve"><fields>
<field name="text"><value>Smith, "J" &amp; &lt;Co&gt; ÷</value></field>
<field name="r1"><value>3</value></field>
<field name="checkbox1"><value>Yes</value></field>
<field name="checkbox2"><value>Off</value></field>
<field name="checkbox3"><value>Yes</value></field>
<field name="r2"><value>1</value></field>
<field name="text2"><value>tomato πʬ</value></field>
<field name="list1"><value>seven</value></field>
<field name="drop1"><value>twelve</value></field>
<field name="combolist1"><value>four</value></field>
<field name="combodrop1"><value>beta</value></field>
</fields></xfdf>
)";

// The same values as the table shows them.
const std::map<std::string, std::string> kFilledCells = {
    {"text", "Smith, \"J\" & <Co> ÷"}, {"r1", "3"},          {"checkbox1", "Yes"},
    {"checkbox2", "Off"},              {"checkbox3", "Yes"}, {"r2", "1"},
    {"text2", "tomato πʬ"},            {"list1", "seven"},   {"drop1", "twelve"},
    {"combolist1", "four"},            {"combodrop1", "beta"}};

constexpr const char* kSecondFill =
    "%FDF-1.2\n1 0 obj<</FDF<</Fields[<</T(Text1)/V(=SUM\\(A1\\))>><</T(Text2)/V(-12.5)>>]>>>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

}  // namespace

TEST(FormDataX11, ExportImportAndMergeThroughTheWindow) {
    QV_REQUIRE_CORPUS();
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    for (const char* tool : {"xdotool", "zenity", "qpdf", "pdftk", "xmllint", "python3"})
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    gltest::pin_gl_libraries();
    quorvant_testkit::TempDir dir;
    // No session bus: the dialog is zenity's, whatever desktop runs the tests; the dialog's
    // own files stay in the test's folder.
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", "");
    EnvVar home("HOME", dir.path());
    EnvVar data("XDG_DATA_HOME", dir.file("data"));
    EnvVar runtime("XDG_RUNTIME_DIR", dir.file("run"));
    fs::create_directories(dir.file("run"));
    fs::permissions(dir.file("run"), fs::perms::owner_all);

    const auto corpus = quorvant_testkit::corpus_dir();
    quorvant_testkit::write_file(dir.file("fill.xfdf"), kFill);
    quorvant_testkit::write_file(dir.file("second.fdf"), kSecondFill);
    const std::string filled = dir.file("filled.pdf"), second = dir.file("second.pdf");
    ASSERT_EQ(run_tool({"pdftk", (corpus / "qpdf/need-appearances-utf8.pdf").string(), "fill_form",
                        dir.file("fill.xfdf"), "output", filled})
                  .exit_code,
              0);
    ASSERT_EQ(run_tool({"pdftk", (corpus / "pdfjs/form_two_pages.pdf").string(), "fill_form",
                        dir.file("second.fdf"), "output", second})
                  .exit_code,
              0);
    const auto filled_values = saved_values(filled);
    ASSERT_EQ(filled_values.size(), 11u);
    EXPECT_EQ(filled_values.at("text"), "u:Smith, \"J\" & <Co> ÷");

    std::string shots = dir.file("shots");
    if (const char* env = std::getenv("QV_SCREENSHOT_DIR"); env && *env) shots = std::string(env) + "/form_data";
    fs::create_directories(shots);

    FrameLog frames;
    tk::WindowOptions o;
    o.title = "Kestrel Form Data Test";
    o.inner_size = {1100, 900};
    o.vsync = false;
    Shared shared;
    std::string failure;
    std::vector<std::string> notices, labels;
    std::map<std::string, std::map<std::string, std::string>> imported, undone;
    std::map<std::string, std::string> cleared;
    std::vector<std::vector<std::string>> table;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        quorvant_ui::app::FrameServices services;
        services.commands.side_panels_drawn = true;
        services.commands.right_rail_drawn = true;
        auto app = std::make_unique<QuorvantApp>(std::move(services));
        app->open_path(filled);
        shared.ctx = &cc.ctx;
        driver = std::thread([&] {
            auto finish = [&](std::string why = {}) {
                failure = std::move(why);
                shared.done = true;
                shared.ctx->request_repaint();
            };
            // The toast `text` after `act`, waited for on the window's thread.
            auto notice_after = [&](const std::function<void(QuorvantApp&)>& act,
                                    const std::string& text) {
                on_main(shared, act);
                std::string last;
                const bool seen = wait_main(shared, [&](QuorvantApp& a) {
                    last = a.toast.value_or("");
                    return last == text;
                }, 90s);
                notices.push_back(last);
                return seen;
            };
            auto save_copy = [&](const std::string& path) {
                bool ok = false;
                on_main(shared, [&](QuorvantApp& a) {
                    auto bytes = a.session.save_bytes(a.docs[*a.active].doc);
                    if (!bytes) return;
                    quorvant_testkit::write_file(
                        path, std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
                    ok = true;
                });
                return ok;
            };
            auto history = [&] {
                std::vector<std::string> out;
                on_main(shared, [&](QuorvantApp& a) {
                    if (!a.active) return;
                    if (const auto* doc = a.tab_document(*a.active); doc && doc->editor)
                        for (const auto& e : doc->editor->undo) out.push_back(e.label.text);
                });
                return out;
            };
            if (!wait_main(shared, [](QuorvantApp& a) {
                    const auto* doc = a.active ? a.tab_document(*a.active) : nullptr;
                    return doc && doc->fields && !doc->fields->empty() && !a.doc_busy(a.docs[*a.active].doc);
                }, 120s))
                return finish("the filled form never opened");
            settle(shared, 20);

            // The real save dialog proposes "filled.xfdf" in the document's folder; the user
            // types another name over it.
            frames.measure(true);
            on_main(shared, [](QuorvantApp& a) { a.run_command("form.export_data"); });
            std::string dialog;
            wait_for([&] {
                dialog = run_tool({"xdotool", "search", "--onlyvisible", "--name", "Export form data"}).out;
                dialog = dialog.substr(0, dialog.find('\n'));
                return !dialog.empty();
            }, 90s);
            if (dialog.empty()) return finish("no save dialog showed");
            std::this_thread::sleep_for(1500ms);
            (void)run_tool({"import", "-window", "root", shots + "/save-dialog.png"});
            run_tool({"xdotool", "windowfocus", "--sync", dialog, "key", "ctrl+a"});
            std::this_thread::sleep_for(300ms);
            run_tool({"xdotool", "type", "--delay", "30", "values.xfdf"});
            std::this_thread::sleep_for(500ms);
            const std::string xfdf = dir.file("values.xfdf");
            for (int attempt = 0; attempt < 3 && !fs::exists(xfdf); ++attempt) {
                run_tool({"xdotool", "windowfocus", "--sync", dialog, "key", "Return"});
                wait_for([&] { return fs::exists(xfdf); }, 10s);
            }
            std::string last;
            if (!wait_main(shared, [&](QuorvantApp& a) {
                    last = a.toast.value_or("");
                    return last == "Exported to " + xfdf;
                }, 90s))
                return finish("the typed name was not exported to; the toast said \"" + last + "\"");
            notices.push_back(last);

            // The other three through preset answers, each under the name typed.
            for (const char* name : {"values.fdf", "values.xml", "values.csv"}) {
                const std::string path = dir.file(name);
                if (!notice_after([&](QuorvantApp& a) {
                        a.pickers.preset = std::vector<std::string>{path};
                        a.run_command("form.export_data");
                    }, "Exported to " + path))
                    return finish(std::string("no export notice for ") + name);
            }
            on_main(shared, [](QuorvantApp& a) { a.pickers.preset.reset(); });

            // What "Clear form" runs. The command itself is held back while the window counts
            // the forms library as not finished, so the test applies its edit as the command does.
            const auto clear_form = [](QuorvantApp& a) {
                (void)a.services().commands.apply_edit(a, quorvant_engine::edit::ClearForm{std::nullopt});
            };
            const std::size_t steps_before = history().size();
            on_main(shared, clear_form);
            if (!wait_for([&] { return history().size() == steps_before + 1; }, 30s)) {
                std::string said;
                on_main(shared, [&](QuorvantApp& a) { said = a.toast.value_or(""); });
                return finish("Clear form made no step (" + std::to_string(steps_before) +
                              " before); the toast said \"" + said + "\"");
            }
            if (!save_copy(dir.file("cleared.pdf"))) return finish("the cleared form was not saved");
            cleared = saved_values(dir.file("cleared.pdf"));

            for (const char* name : {"values.xfdf", "values.fdf", "values.xml", "values.csv"}) {
                const std::string path = dir.file(name);
                if (const auto steps = history(); steps.empty() || steps.back() != "Clear form") {
                    on_main(shared, clear_form);
                    settle(shared);
                }
                const std::size_t before = history().size();
                on_main(shared, [&](QuorvantApp& a) {
                    a.pickers.preset = std::vector<std::string>{path};
                    a.run_command("form.import_data");
                });
                if (!wait_for([&] { return history().size() == before + 1; }, 90s))
                    return finish(std::string("importing ") + name + " made no step");
                on_main(shared, [](QuorvantApp& a) { a.pickers.preset.reset(); });
                labels.push_back(history().back());
                save_copy(dir.file(std::string("imported-") + name + ".pdf"));
                imported[name] = saved_values(dir.file(std::string("imported-") + name + ".pdf"));
                if (std::string(name) == "values.csv") {
                    settle(shared, 30);
                    screenshot(shared, shots + "/after-csv-import.png");
                }
                on_main(shared, [](QuorvantApp& a) { a.undo(); });
                if (!wait_for([&] { return history().size() == before; }, 30s))
                    return finish(std::string("undo did not take back ") + name);
                save_copy(dir.file(std::string("undone-") + name + ".pdf"));
                undone[name] = saved_values(dir.file(std::string("undone-") + name + ".pdf"));
            }
            frames.measure(false);

            // Another form, its values exported as our XFDF, then the three merged.
            on_main(shared, [&](QuorvantApp& a) { a.open_path(second); });
            if (!wait_main(shared, [](QuorvantApp& a) {
                    const auto* doc = a.active ? a.tab_document(*a.active) : nullptr;
                    return a.docs.size() == 2 && doc && doc->name == "second.pdf" &&
                           !a.doc_busy(a.docs[*a.active].doc);
                }, 120s))
                return finish("the second form never opened");
            const std::string two = dir.file("two.xfdf");
            if (!notice_after([&](QuorvantApp& a) {
                    a.pickers.preset = std::vector<std::string>{two};
                    a.run_command("form.export_data");
                }, "Exported to " + two))
                return finish("the second form's values were not exported");
            const std::string report = dir.file("report.csv");
            if (!notice_after([&](QuorvantApp& a) {
                    // The picks are taken when the dialog is asked for; the table's save is
                    // asked for later and gets its own answer.
                    a.pickers.preset = std::vector<std::string>{xfdf, dir.file("values.fdf"), two};
                    a.run_command("form.merge_data");
                    a.pickers.preset = std::vector<std::string>{report};
                }, "Merged 3 files into " + report))
                return finish("no merge notice");
            table = python_rows(report);
            finish();
        });
        return std::make_unique<Window>(std::move(app), shared);
    });
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure << "\ntoasts: " << ::testing::PrintToString(frames.toasts());

    // Both XML files are well formed.
    for (const char* name : {"values.xfdf", "values.xml"}) {
        const auto lint = run_tool({"xmllint", "--noout", dir.file(name)});
        EXPECT_EQ(lint.exit_code, 0) << name << ": " << lint.err;
    }
    // Clearing changed every value; each import brought every one back, in one undo step.
    ASSERT_EQ(cleared.size(), 11u);
    for (const auto& [field, value] : filled_values) EXPECT_NE(cleared[field], value) << field;
    EXPECT_EQ(labels, (std::vector<std::string>{"Import values.xfdf", "Import values.fdf",
                                                "Import values.xml", "Import values.csv"}));
    for (const auto& [file, values] : imported) {
        EXPECT_EQ(values, filled_values) << file;
        EXPECT_EQ(undone[file], cleared) << file << " after undo";
    }
    std::printf("[ frames   ] longest frame while exporting and importing: %.1f ms\n", frames.longest());
    RecordProperty("longest_frame_ms", std::to_string(frames.longest()));

    // The table: the first form's names in the order they first appear, then the second
    // form's text fields (its push buttons hold no value); the two exports of the filled form
    // give equal rows; the second form's row is empty under the first form's names, and its
    // formula is written so that a spreadsheet shows it as text.
    ASSERT_EQ(table.size(), 4u) << ::testing::PrintToString(table);
    const auto& header = table[0];
    ASSERT_EQ(header.size(), 15u) << ::testing::PrintToString(header);
    std::vector<std::string> first(header.begin(), header.begin() + 11);
    std::vector<std::string> names;
    for (const auto& [name, cell] : kFilledCells) names.push_back(name);
    std::vector<std::string> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names);
    EXPECT_EQ(std::vector<std::string>(header.begin() + 11, header.end()),
              (std::vector<std::string>{"Text1", "Text2", "Text3", "Text4"}));
    EXPECT_EQ(table[1], table[2]);
    for (std::size_t c = 0; c < header.size(); ++c) {
        SCOPED_TRACE(header[c]);
        ASSERT_EQ(table[1].size(), header.size());
        ASSERT_EQ(table[3].size(), header.size());
        if (c < 11) {
            EXPECT_EQ(table[1][c], kFilledCells.at(header[c]));
            EXPECT_EQ(table[3][c], "");
        } else {
            EXPECT_EQ(table[1][c], "");
        }
    }
    EXPECT_EQ(table[3][11], "'=SUM(A1)");
    EXPECT_EQ(table[3][12], "-12.5");
    EXPECT_EQ(table[3][13], "");
    EXPECT_EQ(table[3][14], "");
}

}  // namespace form_data_x11_test
