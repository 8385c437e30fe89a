// Every command a user can reach from the registry (its menu items and shortcuts) and from the
// menu bar, run on a corpus document in the headless application with its real handlers: each
// must change what the window shows, start something (a window command, a file dialog) or say
// something in the toast. A command that does none of these looks broken. The commands that
// answer "… isn't available yet" are listed, so the gap stays visible.

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/app/menu_host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace command_walk_test {

namespace {

namespace qt = quorvant_toolkit;
namespace mm = morvo_menu::model;
using quorvant_ui::app::QuorvantApp;

// FNV-1a over the bytes of a value.
struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void value(const T& v) {
        bytes(&v, sizeof v);
    }
    void text(std::string_view s) {
        bytes(s.data(), s.size());
        value(s.size());
    }
};

// What the window shows: its drawing and its accessibility tree.
std::uint64_t picture(const qt::FullOutput& out, const qt::AccessTree& tree) {
    Hash h;
    for (const qt::Vertex& v : out.primitives.vertices) {
        h.value(v.pos.x);
        h.value(v.pos.y);
        h.value(v.uv.x);
        h.value(v.uv.y);
        h.value(v.color);
    }
    h.bytes(out.primitives.indices.data(), out.primitives.indices.size() * sizeof(std::uint32_t));
    for (const qt::ClippedBatch& b : out.primitives.batches) {
        h.value(b.texture);
        h.value(b.index_offset);
        h.value(b.index_count);
    }
    for (const qt::AccessNode& n : tree.nodes()) {
        h.value(n.role);
        h.text(n.label);
        h.text(n.value_text);
        h.value(n.toggled);
        h.value(n.selected);
        h.value(n.focused);
        h.value(n.disabled);
    }
    return h.h;
}

// What a command may change that shows only later: the tool the next press on a page uses, the
// recent files the File menu lists when it opens, the pages waiting to be pasted.
struct Later {
    quorvant_ui::state::ActiveTool tool;
    std::vector<quorvant_ui::state::RecentFile> recent;
    bool page_clipboard = false;
    bool signature = false, initials = false;  // saved, for the fill-and-sign tools
    friend bool operator==(const Later&, const Later&) = default;
};

Later later_of(const QuorvantApp& app) {
    return {app.tool, app.recent, app.page_clipboard.has_value(), app.saved_signature.has_value(),
            app.saved_initials.has_value()};
}

struct Outcome {
    std::vector<std::string> toasts;
    std::set<qt::WindowCommand::Kind> window;
    int pickers = 0;
    bool picture_changed = false;
    bool later_changed = false;
    bool modal_left = false;  // a dialog or prompt is still set after the frames
};

// One application with the document open, its real services, and a slot that runs one command
// inside the frame, where the menus and the shortcuts run theirs.
struct Window {
    QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;
    std::function<void(QuorvantApp&, qt::Context&)> pending;
    int pickers = 0;

    Window(const std::string& path, const std::string& second, const std::string& recent) {
        auto s = quorvant_ui::app::FrameServices::defaults();
        auto shortcuts = s.shortcuts;
        s.shortcuts = [this, shortcuts](QuorvantApp& a, qt::Context& c) {
            if (auto run = std::exchange(pending, nullptr)) run(a, c);
            shortcuts(a, c);
        };
        // Every dialog is cancelled at once: the walk is about the commands, and no real
        // dialog may wait for a user here.
        s.show_picker = [this](QuorvantApp& a, quorvant_ui::platform::pickers::Waiting r) {
            ++pickers;
            quorvant_ui::platform::pickers::Showing done(a.pickers.showing, nullptr);
            a.pickers.picked->push({r.guard, {}, std::move(r.then)});
        };
        auto owned = std::make_unique<QuorvantApp>(std::move(s));
        app = owned.get();
        const std::string bytes = quorvant_testkit::read_file(path);
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = app->open_bytes_with_focus("walk.pdf", shared, path, true);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        // A second tab after the first, which stays active: the tab commands have somewhere to go.
        const std::string more = quorvant_testkit::read_file(second);
        opened = app->open_bytes_with_focus(
            "second.pdf", std::make_shared<const std::vector<std::uint8_t>>(more.begin(), more.end()),
            second, false);
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        // A recent file that is not open, so that opening it shows a new tab.
        app->recent = {quorvant_ui::state::RecentFile{"recent.pdf", recent, 1, 0}};
        h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1200, 800});
    }

    // Frames until the window asks for none (the toast's own frames included); what showed on
    // the way.
    std::uint64_t settle(Outcome* seen) {
        for (int i = 0; i < 2000; ++i) {
            const qt::FullOutput& out = h->step();
            if (seen) {
                if (app->toast && (seen->toasts.empty() || seen->toasts.back() != *app->toast))
                    seen->toasts.push_back(*app->toast);
                for (const auto& c : out.platform.commands)
                    if (c.kind != qt::WindowCommand::Kind::Title) seen->window.insert(c.kind);
            }
            // An open on the worker ends with a frame of its own (the worker wakes the window).
            if (!out.repaint_after && app->pending_opens.empty()) break;
            if (out.repaint_after && *out.repaint_after > std::chrono::nanoseconds(0))
                h->advance(std::chrono::duration<double>(*out.repaint_after).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return picture(h->output(), h->tree());
    }

    // Chooses the Prepare-a-form tool and selects a field as a click on it does, once the
    // active document's field list has come with its inspection.
    void select_field(const std::string& name) {
        pending = [](QuorvantApp& a, qt::Context& c) {
            quorvant_ui::menus::dispatch(a, c, "form.prepare");
        };
        settle(nullptr);
        for (int i = 0; i < 2000; ++i) {
            const auto* doc = app->active ? app->tab_document(*app->active) : nullptr;
            if (doc && doc->fields && app->pending_opens.empty()) {
                app->docs[*app->active].prepare.current = quorvant_ui::canvas::WidgetRef{name, 0};
                return;
            }
            h->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the document's fields never came";
    }

    Outcome run(std::function<void(QuorvantApp&, qt::Context&)> command) {
        const std::uint64_t before = settle(nullptr);
        const Later was = later_of(*app);
        pickers = 0;
        pending = std::move(command);
        Outcome o;
        const std::uint64_t after = settle(&o);
        o.pickers = pickers;
        o.picture_changed = after != before;
        o.later_changed = !(later_of(*app) == was);
        o.modal_left = app->is_modal();
        return o;
    }
};

struct Reach {
    std::string name;  // what the list prints
    std::string id;
    std::function<void(QuorvantApp&, qt::Context&)> run;
};

// The state a command starts from where the window's first state already is what the command
// makes (a radio item already chosen).
void prepare(QuorvantApp& app, std::string_view id) {
    using quorvant_ui::app::Theme;
    if (id == "view.layout.single" || id == "view.layout.cover")
        app.docs[*app.active].layout = quorvant_ui::canvas::PageLayout::TwoUp;
    if (id == "view.theme.light" || id == "view.theme.system") app.theme = Theme::Dark;
    // Delete takes what is selected: a page of the page organizer here.
    if (id == "edit.delete") app.docs[*app.active].open_organize();
    if (id == "view.zoom.fit_width") app.docs[*app.active].fit = quorvant_ui::canvas::Fit::Page;
    if (id == "sign.fill.signature.remove") app.saved_signature = quorvant_ui::app::SavedSig{quorvant_ui::app::SavedSig::Typed{"A"}};
    if (id == "sign.fill.initials.remove") app.saved_initials = quorvant_ui::app::SavedSig{quorvant_ui::app::SavedSig::Typed{"AB"}};
    // The file opens with its comments listed; the commands that list them start closed.
    if (id == "comment.list" || id == "view.panel") app.right_panel.reset();
    // A reset shows only when the layout was changed first.
    if (id == "ui.dock.reset") app.side_panels.tools_width = 400;
}

// The commands in shards, each its own test, so that a parallel run is not bound by this walk;
// every shard gathers the whole list and runs the commands dealt to it.
constexpr int kShards = 16;

class CommandWalk : public ::testing::TestWithParam<int> {};

TEST_P(CommandWalk, EveryReachableCommandShowsSomething) {
    QV_REQUIRE_CORPUS();
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string path = (corpus / "qpdf/other-file-first.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    const std::string recent = (corpus / "qpdf/split-tokens-split-1-2.pdf").string();

    // The registry's commands, run as their shortcuts and the palette run them.
    std::vector<Reach> reach;
    for (const auto& spec : quorvant_engine::commands::table()) {
        const std::string_view id = spec.id;
        reach.push_back({std::string(id), std::string(id), [id](QuorvantApp& a, qt::Context& c) {
                             quorvant_ui::menus::dispatch(a, c, id);
                         }});
    }
    // The menu bar's items, run as a click on them runs them (with their arguments).
    {
        Window w(path, second, recent);
        w.settle(nullptr);
        const mm::MenuBar bar = quorvant_ui::menus::menu_bar(*w.app, w.h->ctx());
        std::set<std::string> seen;
        for (const mm::Item* item : bar.items()) {
            // A disabled item cannot be chosen; the registry's run of its id says why.
            if (morvo_menu::keymap::is_library_command(item->command) || !item->enabled) continue;
            const std::string key = item->command.key();
            if (!seen.insert(key).second) continue;
            reach.push_back({"menu " + key, item->command.id,
                             [ref = item->command](QuorvantApp& a, qt::Context& c) {
                                 quorvant_ui::menus::run_menu_command(a, c, ref);
                             }});
        }
    }

    std::vector<std::string> silent;
    std::map<std::string, std::string> unavailable;  // id → its toast
    std::set<std::string> ids;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < reach.size();
         i += static_cast<std::size_t>(kShards)) {
        const Reach& r = reach[i];
        SCOPED_TRACE(r.name);
        ids.insert(r.id);
        Window w(path, second, recent);
        prepare(*w.app, r.id);
        // Field properties opens the field selected with the Prepare-a-form tool and does
        // nothing without one (whatever else then changed on the way made the walk pass).
        if (r.id == "form.field.properties") w.select_field("Text Box 1+1");
        const Outcome o = w.run(r.run);
        if (r.id == "form.field.properties") {
            EXPECT_TRUE(o.modal_left) << "no properties opened";
        }
        // A dialog or prompt that nothing draws would hold every later click and key.
        EXPECT_FALSE(o.modal_left && w.h->tree().find_all(qt::Role::Dialog).empty());
        for (const std::string& t : o.toasts) {
            if (t.find("available yet") != std::string::npos) unavailable.emplace(r.id, t);
        }
        if (o.toasts.empty() && o.window.empty() && o.pickers == 0 && !o.picture_changed &&
            !o.later_changed)
            silent.push_back(r.name);
    }
    std::cout << "Commands of this shard that answer that they aren't available yet ("
              << unavailable.size() << " of " << ids.size() << "):\n";
    for (const auto& [id, toast] : unavailable) std::cout << "  " << id << ": " << toast << "\n";
    std::string list;
    for (const std::string& s : silent) list += "\n  " + s;
    EXPECT_TRUE(silent.empty()) << silent.size() << " commands change nothing the window shows "
                                << "and say nothing:" << list;
}

INSTANTIATE_TEST_SUITE_P(Shards, CommandWalk, ::testing::Range(0, kShards));

// The repaired file's notice offers "Details": it opens the file's properties where the
// repair notes are listed.
TEST(RepairNotice, DetailsShowsTheRepairLog) {
    QV_REQUIRE_CORPUS();
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string bad = (corpus / "qpdf/bad19.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    Window w(bad, second, second);
    w.settle(nullptr);
    const qt::AccessNode* details = w.h->tree().find(qt::Role::Button, "Details");
    ASSERT_NE(details, nullptr);
    w.h->click(details->bounds.center());
    w.settle(nullptr);
    ASSERT_TRUE(w.app->dialog);
    EXPECT_EQ(*w.app->dialog, quorvant_ui::state::Dialog::properties(quorvant_ui::state::PropsTab::Advanced));
    w.settle(nullptr);
    EXPECT_NE(w.h->tree().find(qt::Role::Button, "Repair log"), nullptr);
}

// Every tool the Tools pane and the All tools list offer, run as a click on its row runs it: a
// tool called ready never answers that it isn't available; one that isn't ready says so by its
// name (no milestone, no command id), and its handler, reached from a menu or a shortcut, is
// not silent either.
class CatalogueWalk : public ::testing::TestWithParam<int> {};

TEST_P(CatalogueWalk, ReadyToolsWorkAndTheOthersSaySo) {
    QV_REQUIRE_CORPUS();
    namespace catalog = quorvant_engine::catalog;
    using quorvant_ui::app::Readiness;
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string path = (corpus / "qpdf/other-file-first.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    const std::string recent = (corpus / "qpdf/split-tokens-split-1-2.pdf").string();
    std::vector<const catalog::ToolItem*> items;
    std::set<std::string_view> seen;
    for (const catalog::ToolGroup& g : catalog::groups())
        for (const catalog::ToolSection& s : g.sections)
            for (const catalog::ToolItem& item : s.items)
                if (seen.insert(item.command).second) items.push_back(&item);
    int ready = 0;
    for (std::size_t i = static_cast<std::size_t>(GetParam()); i < items.size();
         i += static_cast<std::size_t>(kShards)) {
        const catalog::ToolItem& item = *items[i];
        const std::string id(item.command);
        SCOPED_TRACE(id);
        Window w(path, second, recent);
        prepare(*w.app, id);
        const Readiness readiness = quorvant_ui::app::readiness(*w.app, id);
        const Outcome o = w.run([id](QuorvantApp& a, qt::Context&) { a.run_command(id); });
        for (const std::string& t : o.toasts) {
            EXPECT_EQ(t.find("milestone"), std::string::npos) << t;
            EXPECT_EQ(t.find(id), std::string::npos) << t;
        }
        const auto says_not_yet = [](const Outcome& out) {
            return std::any_of(out.toasts.begin(), out.toasts.end(), [](const std::string& t) {
                return t.find("available yet") != std::string::npos ||
                       t.find("needs an AI provider") != std::string::npos;
            });
        };
        if (readiness == Readiness::Ready) {
            ++ready;
            EXPECT_FALSE(says_not_yet(o)) << (o.toasts.empty() ? "" : o.toasts.back());
            continue;
        }
        EXPECT_TRUE(says_not_yet(o));
        if (!quorvant_engine::commands::command(id)) continue;
        // The handler itself, as the menus and the shortcuts reach it.
        Window plain(path, second, recent);
        prepare(*plain.app, id);
        const Outcome handled = plain.run(
            [id](QuorvantApp& a, qt::Context& c) { quorvant_ui::menus::dispatch(a, c, id); });
        // It says so, says why there is nothing to do, or starts the step (a tool, a dialog, a
        // file picker, as the command walk counts it) whose service then says so.
        EXPECT_TRUE(says_not_yet(handled) || !handled.toasts.empty() || handled.later_changed ||
                    handled.modal_left || handled.picture_changed || handled.pickers > 0)
            << "(no toast)";
    }
    std::cout << "Ready tools in this shard: " << ready << "\n";
}

INSTANTIATE_TEST_SUITE_P(Shards, CatalogueWalk, ::testing::Range(0, kShards));

}  // namespace

// The page marks are built in the editing library before the rest of its tools: removing a kind
// of mark is offered, and so is updating one, through its dialog.
TEST(PageMarkCommands, RemovingAndUpdatingAreOffered) {
    using quorvant_ui::app::Readiness;
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string path = (corpus / "qpdf/other-file-first.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    const std::string recent = (corpus / "qpdf/split-tokens-split-1-2.pdf").string();
    for (const char* id : {"edit.header_footer.remove", "edit.watermark.remove",
                           "edit.background.remove"}) {
        SCOPED_TRACE(id);
        Window w(path, second, recent);
        EXPECT_EQ(quorvant_ui::app::readiness(*w.app, id), Readiness::Ready);
        const Outcome o = w.run([id](QuorvantApp& a, qt::Context&) { a.run_command(id); });
        // A document without such a mark says so instead of "isn't available yet".
        ASSERT_FALSE(o.toasts.empty());
        EXPECT_EQ(o.toasts.back().find("available yet"), std::string::npos) << o.toasts.back();
        EXPECT_TRUE(o.toasts.back().starts_with("This document has no ")) << o.toasts.back();
    }
    Window w(path, second, recent);
    EXPECT_EQ(quorvant_ui::app::readiness(*w.app, "edit.watermark.update"), Readiness::Ready);
}

// With the editing library's own service, its page tools start from the menus and the Tools pane
// instead of answering "isn't available yet".
TEST(EditCommands, TheEditingLibrarysPageToolsStart) {
    using quorvant_ui::app::Readiness;
    using Kind = quorvant_ui::state::ActiveTool::Kind;
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string path = (corpus / "qpdf/other-file-first.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    const std::string recent = (corpus / "qpdf/split-tokens-split-1-2.pdf").string();
    for (const auto& [id, kind] : {std::pair{"edit.edit_text", Kind::EditText}, std::pair{"edit.text", Kind::AddText}}) {
        SCOPED_TRACE(id);
        Window w(path, second, recent);
        EXPECT_EQ(quorvant_ui::app::readiness(*w.app, id), Readiness::Ready);
        const Outcome o = w.run([id](QuorvantApp& a, qt::Context&) { a.run_command(id); });
        for (const auto& t : o.toasts) EXPECT_EQ(t.find("available yet"), std::string::npos) << t;
        EXPECT_EQ(w.app->tool.kind, kind);
    }
}

// With the forms library's own service, clearing the form, the tab orders, the field
// properties and the calculation order are offered.
TEST(FormCommands, TheFormsLibrarysToolsAreReady) {
    using quorvant_ui::app::Readiness;
    const auto corpus = quorvant_testkit::corpus_dir();
    Window w((corpus / "qpdf/form-document-defaults.pdf").string(), (corpus / "qpdf/lin9.pdf").string(),
             (corpus / "qpdf/split-tokens-split-1-2.pdf").string());
    for (const char* id : {"form.clear", "form.tab_order.row", "form.tab_order.column", "form.field.properties",
                           "form.calculation_order"}) {
        EXPECT_EQ(quorvant_ui::app::readiness(*w.app, id), Readiness::Ready) << id;
    }
    const Outcome o = w.run([](QuorvantApp& a, qt::Context&) { a.run_command("form.clear"); });
    for (const auto& t : o.toasts) EXPECT_EQ(t.find("available yet"), std::string::npos) << t;
}

// The accessibility library's commands are ready with the operations they run: the Tags pane,
// tagging text and the reading options (Properties › Advanced).
TEST(AccessibilityCommands, ReadyOnlyWithTheOperationTheyNeed) {
    using quorvant_ui::app::Readiness;
    const auto corpus = quorvant_testkit::corpus_dir();
    const std::string path = (corpus / "qpdf/other-file-first.pdf").string();
    const std::string second = (corpus / "qpdf/lin9.pdf").string();
    const std::string recent = (corpus / "qpdf/split-tokens-split-1-2.pdf").string();
    {
        Window w(path, second, recent);
        EXPECT_EQ(quorvant_ui::app::readiness(*w.app, "a11y.tags"), Readiness::Ready);
        const Outcome o = w.run([](QuorvantApp& a, qt::Context&) { a.run_command("a11y.tags"); });
        for (const auto& t : o.toasts) EXPECT_EQ(t.find("available yet"), std::string::npos) << t;
        EXPECT_EQ(w.app->right_panel, quorvant_ui::state::RightPanel::Tags);
    }
    Window w(path, second, recent);
    EXPECT_EQ(quorvant_ui::app::readiness(*w.app, "a11y.autotag"), Readiness::Ready);
    EXPECT_EQ(quorvant_ui::app::readiness(*w.app, "a11y.reading_options"), Readiness::Ready);
    const Outcome o = w.run([](QuorvantApp& a, qt::Context&) { a.run_command("a11y.reading_options"); });
    for (const auto& t : o.toasts) EXPECT_EQ(t.find("available yet"), std::string::npos) << t;
}

}  // namespace command_walk_test
