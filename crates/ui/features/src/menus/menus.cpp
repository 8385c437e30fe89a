// The application's menu model, kept between frames while nothing it shows changes, and what
// its commands do.

#include "quorvant_ui/menus/menus.hpp"

#include "morvo_menu/layout.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/menu_builders.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/services/window.hpp"
#include "quorvant_ui/state/theme_choice.hpp"

#include <array>
#include <unordered_map>

namespace quorvant_ui::menus {

namespace qt = quorvant_toolkit;
namespace mm = morvo_menu::model;
namespace commands = quorvant_engine::commands;
using morvo_keymap::Key;
using morvo_keymap::Mods;

namespace {

// Builds the menu bar from the command registry and the window's state, draws it, and carries out
// what is chosen. menu_bar makes the items and marks each enabled or checked through menu_state,
// shown_bar lays the result out, and kept_bar holds it per thread until a recorded input differs.
// show_bar draws the kept bar and hands chosen commands to run_menu_command, which asks menu_state
// again before acting. Anything new that the building reads must also be recorded in BarInputs, or
// the kept bar goes stale.
constexpr std::string_view kTarget = "quorvant_ui::menus";

// Ties a side panel to its menu item: the name travels as the command's "pane" argument, and the
// label is English, translated when the item is built.
struct Pane {
    std::string_view name;
    state::RightPanel panel;
    std::string_view label;
};
// The rows give the order of the "Side panels" submenu. The count must match them: too small does
// not compile, and too large adds blank rows that would become untitled items.
constexpr std::array<Pane, 11> kPanes = {{
    {"comments", state::RightPanel::Comments, "Comments"},
    {"bookmarks", state::RightPanel::Bookmarks, "Bookmarks"},
    {"pages", state::RightPanel::Pages, "Pages"},
    {"fields", state::RightPanel::Fields, "Fields"},
    {"layers", state::RightPanel::Layers, "Layers"},
    {"attachments", state::RightPanel::Attachments, "Attachments"},
    {"signatures", state::RightPanel::Signatures, "Signatures"},
    {"accessibility", state::RightPanel::Accessibility, "Accessibility Checker"},
    {"tags", state::RightPanel::Tags, "Tags"},
    {"search", state::RightPanel::Search, "Search"},
    {"compare", state::RightPanel::Compare, "Compare"},
}};

// Short labels that replace the registry's own in the "Fill & Sign" submenu. english reads the
// same table, so a label changed here changes in both places.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kFillSign = {{
    {"sign.fill.text", "Add text"},
    {"sign.fill.check", "Checkmark"},
    {"sign.fill.cross", "Cross"},
    {"sign.fill.dot", "Dot"},
    {"sign.fill.line", "Line"},
    {"sign.fill.date", "Date"},
    {"sign.fill.signature", "Signature"},
    {"sign.fill.initials", "Initials"},
}};

// The registry by id, built once: the bar looks up about 150 ids every frame.
const std::unordered_map<std::string_view, const commands::CommandSpec*>& registry() {
    // Allocated once and never freed, so it can still be used while other statics are destroyed.
    // It holds views and pointers into the command table, whose rows must therefore stay where
    // they are. If an id occurs twice, emplace keeps the first row.
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, const commands::CommandSpec*>;
        for (const commands::CommandSpec& s : commands::table()) m->emplace(s.id, &s);
        return m;
    }();
    return *index;
}

// Null means the id has no registry row. That is an ordinary case: menu_item then tries extra, and
// runner_enabled answers false.
const commands::CommandSpec* spec_of(std::string_view id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second;
}

// An empty key, or one that does not parse, gives no shortcut instead of an error, so the item
// still appears without one.
std::optional<mm::Chord> chord_of(std::string_view key, bool command, bool shift, bool control) {
    if (key.empty()) return std::nullopt;
    auto k = Key::parse(key);
    if (!k) return std::nullopt;
    // The order here is command, control, then shift in last place, which differs from the order
    // of this function's parameters.
    return mm::Chord{Mods{command, control, false, shift}, *k};
}

// Radio items known by id alone. The side panels share a single id and get their radio kind in
// menu_bar instead.
bool is_radio(std::string_view id) {
    return id == "view.theme.system" || id == "view.theme.light" || id == "view.theme.dark" ||
           id == "view.layout.single" || id == "view.layout.two_up";
}

// Reads the "index" argument of a recent file or document command. Missing arguments, a missing
// key, a string, a fraction and a negative number all give no index. The result still has to be
// checked against the list it points into.
std::optional<std::size_t> index_arg(const CommandRef& c) {
    if (!c.args.is_object()) return std::nullopt;
    auto it = c.args.find("index");
    if (it == c.args.end() || !it->is_number_integer()) return std::nullopt;
    // Unsigned values are read directly, because the signed read below could not hold the largest
    // of them.
    if (it->is_number_unsigned()) return it->get<std::size_t>();
    auto v = it->get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::size_t>(v);
}

// The active index may be unset or past the end of the views, and both count as no document.
std::optional<quorvant_engine::doc_state::DocId> active_doc(const services::Window& window) {
    const std::optional<std::size_t> active = window.active();
    if (!active || *active >= window.views().size()) return std::nullopt;
    return window.views()[*active].doc;
}

// The enabled state the command runner itself applies, which also asks about the view (a text
// selection to copy, a view history to go back in).
bool runner_enabled(const services::Window& window, std::string_view id) {
    const commands::CommandSpec* s = spec_of(id);
    return s && window.command_enabled(*s);
}

std::string tr(std::string_view english) { return i18n::words(english); }

// Null when no view is active. The pointer goes into the window's own list, so it should not be
// held across anything that opens or closes a view.
const canvas::DocView* active_view(const services::Window& window) {
    const std::optional<std::size_t> active = window.active();
    return active && *active < window.views().size() ? &window.views()[*active] : nullptr;
}

}  // namespace

// Gives the English text behind a label the bar shows, or nothing when it is not known. Titles are
// looked up by their text; items by command id, first in the general table, then among the fill
// and sign labels, then among the panels.
std::optional<std::string> english(const morvo_menu::bar::Labeled& l) {
    using K = morvo_menu::bar::Labeled::Kind;
    if (l.kind == K::Title) {
        if (auto t = english_title(l.title)) return std::string(*t);
        return std::nullopt;
    }
    if (!l.command) return std::nullopt;
    const std::string& id = l.command->id;
    if (auto e = english_item(id)) return std::string(*e);
    for (const auto& [fid, label] : kFillSign) {
        if (fid == id) return std::string(label);
    }
    // All side panel items share this id, so the label has to be found through the panel named in
    // the arguments.
    if (id == "view.panel") {
        if (auto p = panel(*l.command)) {
            for (const Pane& pane : kPanes) {
                if (pane.panel == *p) return std::string(pane.label);
            }
        }
    }
    return std::nullopt;
}

// Makes an item without arguments. The label comes from the registry, else from the extra table,
// else it is the id itself, and a label passed in wins over all three. Enabled and checked are not
// set here: menu_bar applies them to the whole bar at the end.
mm::Node menu_item(const services::Window& window, std::string_view id,
                   std::optional<std::string> label) {
    mm::Item item;
    item.command = CommandRef{std::string(id), nullptr};
    if (const commands::CommandSpec* s = spec_of(id)) {
        // The label can depend on the session and the active document. The kept bar notices this
        // for undo and redo only, so another command whose label varies needs its own field in
        // BarInputs.
        item.label =
            i18n::menu_label(id, commands::current_label(*s, window.session(), active_doc(window)));
        if (s->shortcut) {
            item.key = chord_of(s->shortcut->key, s->shortcut->command, s->shortcut->shift,
                                s->shortcut->control);
        } else if (id == "edit.copy") {
            // Used when the registry row for copying carries no shortcut of its own; one given
            // there takes precedence.
            item.key = mm::Chord{Mods{true, false, false, false}, Key::C};
        }
    } else if (auto e = extra(id)) {
        item.label = tr(e->label);
        if (e->shortcut) {
            item.key = chord_of(e->shortcut->key, e->shortcut->command, e->shortcut->shift,
                                e->shortcut->control);
        }
    } else {
        item.label = std::string(id);
    }
    if (label) item.label = std::move(*label);
    item.kind = is_radio(id) ? mm::ItemKind::Radio : mm::ItemKind::Plain;
    return mm::Node::item(std::move(item));
}

// Tells whether a command can run now and whether it carries a mark. It serves both the drawing of
// the bar and the last check in run_menu_command, so a greyed item and a refused command follow
// the same rules.
morvo_menu::keymap::ItemState menu_state(const services::Window& window, qt::Context& ctx,
                                         const CommandRef& c) {
    const std::string& id = c.id;
    const canvas::DocView* view = active_view(window);
    if (ctx.wants_keyboard_input() &&
        (id == "edit.cut" || id == "edit.copy" || id == "edit.paste" || id == "edit.undo" ||
         id == "edit.redo" || id == "edit.select_all")) {
        // While a text field has the keyboard, these commands belong to it, so they are enabled
        // even with no document open.
        return {true, std::nullopt};
    }
    bool enabled;
    if (id == "edit.cut") {
        // Cutting from the menu applies to pages in the organizer, so the rule of page.cut
        // decides.
        enabled = view && view->organize && runner_enabled(window, "page.cut");
    } else if (id == "edit.copy") {
        // The order matters: in the organizer copying means pages, even if an image is still
        // picked in the view.
        if (view && view->organize) {
            enabled = runner_enabled(window, "page.copy");
        } else if (view && view->picked_image) {
            // Reading the active index without a check is fine here, since a view was found
            // through that same index.
            const auto* doc = window.tab_document(*window.active());
            enabled = doc && quorvant_engine::queries::allows_copying(*doc);
        } else {
            // Without a selection there is nothing to copy: the item is greyed, never a click
            // that does nothing.
            enabled = runner_enabled(window, "edit.copy");
        }
    } else if (id == "edit.paste") {
        // Pages are pasted in the page organizer, once some were copied or cut.
        enabled = view && view->organize && window.has_page_clipboard() &&
                  runner_enabled(window, "page.paste");
    } else if (id == "edit.delete" || id == "edit.select_all" || id == "view.zoom.actual_size" ||
               id == "view.zoom.page_level" || id == "view.zoom.fit_width" ||
               id == "view.zoom.fit_height" || id == "view.zoom.in" || id == "view.zoom.out" ||
               id == "view.rotate.cw" || id == "view.rotate.ccw") {
        // These need an open view and nothing more, so the registry's conditions are not asked.
        enabled = view != nullptr;
    } else if (id == "file.no_recent") {
        enabled = false;
    } else if (id == "file.open_recent") {
        auto i = index_arg(c);
        // Without arguments this is the general command and stays enabled. With them the index
        // must exist: given three recent files, index 2 is enabled and index 3 is not.
        enabled = c.args.is_null() || (i && *i < window.recent().size());
    } else if (id == "file.clear_recent") {
        enabled = !window.recent().empty();
    } else if (id == "window.document") {
        auto i = index_arg(c);
        // Needed for run_menu_command. menu_bar passes the document entries to apply_state as ones
        // to skip.
        enabled = i && *i < window.views().size();
    } else if (id == "view.panel") {
        enabled = panel(c).has_value();
    } else {
        // Ids with no registry row and no branch above come out disabled here.
        enabled = runner_enabled(window, id);
    }

    // Left unset for commands that have no mark at all, which differs from false, an item that
    // could be marked but is not.
    std::optional<bool> checked;
    // False without a view as well, so the single page branch has to test for the view itself;
    // with no view, neither layout is marked.
    const bool two_up = view && view->layout == canvas::PageLayout::TwoUp;
    if (id == "view.panel") {
        auto p = panel(c);
        const std::optional<state::RightPanel> shown = window.right_panel();
        checked = p && shown && *shown == *p;
    } else if (id == "view.side_panel") {
        checked = window.right_panel().has_value();
    } else if (id == "view.tools_pane") {
        checked = window.left_panel_open();
    } else if (id == "view.read_mode") {
        checked = window.mode() == state::Mode::Read;
    } else if (id == "view.full_screen") {
        checked = window.full_screen();
    } else if (id == "view.theme.system") {
        checked = window.theme() == state::Theme::System;
    } else if (id == "view.theme.light") {
        checked = window.theme() == state::Theme::Light;
    } else if (id == "view.theme.dark") {
        checked = window.theme() == state::Theme::Dark;
    } else if (id == "view.layout.single") {
        checked = view && !two_up;
    } else if (id == "view.layout.two_up") {
        checked = two_up;
    } else if (id == "view.continuous") {
        checked = view && view->continuous;
    } else if (id == "view.page_gaps") {
        checked = view && view->page_gaps;
    } else if (id == "view.layout.cover") {
        checked = view && view->cover;
    }
    return {enabled, checked};
}

// Builds the menus in order, then the document list, the special roles and finally the states. The
// order is needed: the Tools submenu looks at the menus already in the bar, and the states can
// reach only items that are in place.
mm::MenuBar menu_bar(const services::Window& window, qt::Context& ctx) {
    using mm::Node;
    auto item = [&](std::string_view id) { return menu_item(window, id); };
    auto sep = [] { return Node::separator(); };
    auto sub = [](std::string_view title, std::vector<Node> children) {
        return Node::submenu(tr(title), std::move(children));
    };
    // Turns a list of ids into items, with "|" standing for a separator.
    auto items = [&](std::initializer_list<std::string_view> ids) {
        std::vector<Node> out;
        for (std::string_view id : ids) out.push_back(id == "|" ? Node::separator() : item(id));
        return out;
    };

    std::vector<Node> recent;
    for (std::size_t i = 0; i < window.recent().size(); ++i) {
        mm::Item r;
        // The entry carries a position and not a path. run_menu_command looks the path up in the
        // list as it is when the item is chosen.
        r.command = CommandRef{"file.open_recent", {{"index", i}}};
        r.label = window.recent()[i].name;
        recent.push_back(Node::item(std::move(r)));
    }
    if (recent.empty()) {
        // A placeholder keeps the submenu from being empty; menu_state has it greyed.
        recent.push_back(item("file.no_recent"));
    } else {
        recent.push_back(sep());
        recent.push_back(menu_item(window, "file.clear_recent", tr("Clear Recent Files")));
    }
    std::string recent_title = tr("Open Recent");
    // Taken from the registry when it has the command, so the title follows the label there; the
    // text above is the fallback.
    if (const auto* s = spec_of("file.open_recent")) recent_title = tr(s->label);

    mm::MenuBar bar;
    std::vector<Node> file = items({"create.blank", "file.open"});
    file.push_back(Node::submenu(recent_title, std::move(recent)));
    // The temporary list lives as long as the loop, so its nodes can be moved out instead of
    // copied.
    for (auto& n : items({"file.pin_folder", "|", "page.combine"})) file.push_back(std::move(n));
    file.push_back(sub("Create", items({"create.file", "create.multiple", "create.multiple_separate",
                                        "create.images", "create.clipboard"})));
    for (auto& n : items({"|", "file.save", "file.save_as", "file.revert", "|", "file.close",
                          "file.close_all", "|", "optimize.reduce", "optimize.advanced"})) {
        file.push_back(std::move(n));
    }
    file.push_back(sub("Export", items({"export.docx", "export.pptx", "export.rtf", "export.html",
                                        "export.text", "|", "export.image", "export.all_images"})));
    file.push_back(sep());
    file.push_back(sub("Protect", items({"protect.password", "protect.remove", "protect.unlock", "|",
                                         "protect.properties"})));
    for (auto& n : items({"|", "file.properties", "file.word_count", "|", "print.dialog"})) {
        file.push_back(std::move(n));
    }
    bar.menus.push_back(mm::Menu{tr("File"), mm::tidy(std::move(file)), mm::MenuRole::File});

    std::vector<Node> edit = items({"edit.undo", "edit.redo", "|", "edit.cut", "edit.copy",
                                    "edit.paste", "edit.delete", "|", "edit.select_all"});
    edit.push_back(sub("Pages", items({"page.organize", "|", "page.insert_blank", "page.insert",
                                       "page.replace", "page.extract", "page.split",
                                       "page.duplicate", "page.delete", "|", "page.rotate",
                                       "page.rotate_ccw", "page.rotate_dialog", "page.reverse",
                                       "|", "page.crop", "page.boxes", "page.number", "|",
                                       "bookmark.add", "bookmark.from_structure"})));
    for (auto& n : items({"|", "edit.find", "edit.advanced_search", "|", "edit.column_select",
                          "edit.snapshot", "|", "edit.attach", "form.clear", "|",
                          "app.preferences"})) {
        edit.push_back(std::move(n));
    }
    bar.menus.push_back(mm::Menu{tr("Edit"), mm::tidy(std::move(edit)), mm::MenuRole::Edit});

    std::vector<Node> panes;
    for (const Pane& p : kPanes) {
        mm::Item i;
        // The items share one command id and differ only in "pane", which is what lets menu_state
        // mark the one whose panel is showing.
        i.command = CommandRef{"view.panel", {{"pane", p.name}}};
        i.label = tr(p.label);
        i.kind = mm::ItemKind::Radio;
        panes.push_back(Node::item(std::move(i)));
    }
    std::vector<Node> view;
    view.push_back(sub("Zoom", items({"view.zoom.actual_size", "view.zoom.page_level",
                                      "view.zoom.fit_width", "view.zoom.fit_height",
                                      "view.fit_visible", "|", "view.zoom.in", "view.zoom.out", "|",
                                      "view.marquee_zoom"})));
    view.push_back(sub("Rotate view", items({"view.rotate.cw", "view.rotate.ccw"})));
    view.push_back(sub("Page navigation", items({"view.focus_page_input", "|", "view.previous_view",
                                                 "view.next_view"})));
    view.push_back(sub("Page display", items({"view.layout.single", "view.layout.two_up", "|",
                                              "view.continuous", "view.page_gaps",
                                              "view.layout.cover", "|",
                                              "view.fit_width_scrolling", "view.fit_one_page"})));
    for (auto& n : items({"|", "view.side_panel", "view.tools_pane"})) view.push_back(std::move(n));
    view.push_back(sub("Side panels", std::move(panes)));
    for (auto& n : items({"comment.list", "form.fields", "ui.dock.reset", "|", "view.full_screen",
                          "view.read_mode"})) {
        view.push_back(std::move(n));
    }
    view.push_back(sub("Display theme", items({"view.theme.system", "view.theme.light",
                                               "view.theme.dark"})));
    view.push_back(sep());
    {
        // The tools catalogue's groups, without the commands the bar shows already; an empty
        // submenu is tidied away.
        std::vector<std::string> shown;
        // Takes in what File and Edit hold, so both must be in the bar by now. View is not there
        // yet, and its items are gathered separately on the next line.
        for (const mm::Item* i : bar.items()) shown.push_back(i->command.id);
        mm::for_each_item(view, [&](mm::Item& i) { shown.push_back(i.command.id); });
        // tools works with plain items, so the item is copied out of the node that menu_item wraps
        // it in.
        auto make = [&](std::string_view id) { return *menu_item(window, id).as_item(); };
        view.push_back(sub("Tools", tools(make, shown)));
    }
    view.push_back(item("view.palette"));
    bar.menus.push_back(mm::Menu{tr("View"), mm::tidy(std::move(view)), mm::MenuRole::View});

    std::vector<Node> fill;
    // The short label is passed in to override the registry's.
    for (const auto& [id, label] : kFillSign) fill.push_back(menu_item(window, id, tr(label)));
    std::vector<Node> sign;
    sign.push_back(sub("Fill & Sign", std::move(fill)));
    for (auto& n : items({"|", "sign.fill.signature.change", "sign.fill.initials.change",
                          "sign.fill.signature.remove", "sign.fill.initials.remove", "|",
                          "sign.digital", "sign.certify", "sign.certify_invisible",
                          "form.add.signature", "|", "sign.validate", "sign.panel"})) {
        sign.push_back(std::move(n));
    }
    bar.menus.push_back(mm::Menu{tr("Sign"), mm::tidy(std::move(sign)), mm::MenuRole::Plain});
    bar.menus.push_back(mm::Menu{tr("Window"), items({"view.next_tab", "view.previous_tab"}),
                                 mm::MenuRole::Window});
    bar.menus.push_back(mm::Menu{tr("Help"), mm::tidy(items({"help.shortcuts", "|", "help.about"})),
                                 mm::MenuRole::Help});

    for (std::size_t i = 0; i < window.views().size(); ++i) {
        auto label = window.tab_label(i);
        // Tabs without a label are left out, but the others keep their view index: if the second
        // of three has none, the entries carry 0 and 2.
        if (!label) continue;
        bar.documents.push_back(mm::Document{CommandRef{"window.document", {{"index", i}}}, *label,
                                             window.active() == i, false});
    }
    // Tagging looks for commands already in the bar, so it follows the menus. It also comes before
    // shown_bar hands the bar to the layout.
    bar.tag_item(CommandRef{"help.about", nullptr}, mm::ItemRole::About);
    bar.tag_item(CommandRef{"app.preferences", nullptr}, mm::ItemRole::Settings);
    std::vector<CommandRef> skip;
    for (const mm::Document& d : bar.documents) skip.push_back(d.command);
    morvo_menu::keymap::apply_state(bar, skip, [&](const mm::Item& i) { return menu_state(window, ctx, i.command); });
    return bar;
}

// Makes the bar as it is drawn. The layout takes the finished bar, and the hide items are dropped
// from its result, so the two steps cannot be swapped.
mm::MenuBar shown_bar(const services::Window& window, qt::Context& ctx) {
    morvo_menu::layout::LayoutOptions o;
    o.app = "Kestrelon";
    o.tr = [](std::string_view s) { return tr(s); };
    morvo_menu::layout::Layout l = morvo_menu::layout::mac_layout(menu_bar(window, ctx), o);
    morvo_menu::layout::drop_hide_items(l.bar);
    // The bar is a member of a local, which a plain return would copy, so it is moved explicitly.
    return std::move(l.bar);
}

namespace {

// Everything the shown bar is made of besides fixed tables: the bar is a function of these, so
// a bar built from equal inputs is the same bar. Whatever `menu_bar`, `menu_item` or
// `menu_state` reads from the application or the context belongs here.
struct BarInputs {
    // Entries follow the order of enable_conditions, which stays fixed once built, so two of these
    // lists can be compared place by place.
    std::vector<bool> enabled;  // per distinct enable condition of the registry: whether it holds
    // Undo and redo labels can change while everything else stays equal, so the texts themselves
    // are compared.
    std::string undo_label;
    std::string redo_label;
    bool text_focus = false;
    // Tells no view apart from a view with all its options off, since the view fields below are
    // false in both cases.
    bool has_view = false;
    bool organize = false;
    bool two_up = false;
    bool continuous = false;
    bool page_gaps = false;
    bool cover = false;
    bool selection = false;
    bool image_picked = false;
    bool history_back = false;
    bool history_forward = false;
    bool page_clipboard = false;
    bool combine_showing = false;
    bool left_panel_open = false;
    bool read_mode = false;
    bool full_screen = false;
    state::Theme theme = state::Theme::System;
    std::size_t language = 0;  // the row of the interface language: every title is translated
    std::optional<state::RightPanel> right_panel;
    // Decides which document is marked as the current one, so switching tabs rebuilds the bar.
    std::optional<std::size_t> active;
    // Names in menu order. A file added, removed or moved changes the list, and with it the
    // positions the menu entries carry.
    std::vector<std::string> recent;
    // One entry per view, empty where a tab has no label, so the length also records how many
    // views there are.
    std::vector<std::optional<std::string>> tabs;

    // Compares each field, so a field added above takes part without further work, provided
    // inputs_of fills it.
    friend bool operator==(const BarInputs&, const BarInputs&) = default;
};

// One registry row for each distinct enable condition: whether a row is enabled depends only
// on its condition, the session and the active document.
const std::vector<const commands::CommandSpec*>& enable_conditions() {
    // Built once and never freed, like the registry index. Its rows are pointers into the command
    // table.
    static const auto* rows = [] {
        auto* out = new std::vector<const commands::CommandSpec*>;
        for (const commands::CommandSpec& s : commands::table()) {
            // A row that is always enabled cannot make the bar differ, so it needs no entry.
            if (s.enable.kind == commands::Enable::Always) continue;
            bool seen = false;
            // The first row with a given condition stands for the rest: conditions A, B, A leave
            // two rows. The scan is quadratic but runs once, and it saves evaluating repeated
            // conditions in each frame.
            for (const auto* r : *out) seen = seen || r->enable == s.enable;
            if (!seen) out->push_back(&s);
        }
        return out;
    }();
    return *rows;
}

// Runs each time the kept bar is asked for, changed or not, so it should stay much cheaper than
// building the bar. It reads state and labels and builds no menu items.
BarInputs inputs_of(const services::Window& window, qt::Context& ctx) {
    BarInputs in;
    const auto doc = active_doc(window);
    const auto& conditions = enable_conditions();
    in.enabled.reserve(conditions.size());
    for (const auto* row : conditions)
        in.enabled.push_back(commands::is_enabled(*row, window.session(), doc));
    // Looked up once. The pointer stays good because it refers to the command table and not to the
    // window.
    static const commands::CommandSpec* undo = spec_of("edit.undo");
    static const commands::CommandSpec* redo = spec_of("edit.redo");
    if (undo) in.undo_label = commands::current_label(*undo, window.session(), doc);
    if (redo) in.redo_label = commands::current_label(*redo, window.session(), doc);
    in.text_focus = ctx.wants_keyboard_input();
    // Without a view these fields keep their false defaults, so closing the last document gives
    // the same inputs whatever its options were.
    if (const canvas::DocView* view = active_view(window)) {
        in.has_view = true;
        in.organize = view->organize;
        in.two_up = view->layout == canvas::PageLayout::TwoUp;
        in.continuous = view->continuous;
        in.page_gaps = view->page_gaps;
        in.cover = view->cover;
        // Recorded as a plain yes or no: selecting other text does not rebuild the bar, but
        // gaining or losing a selection does.
        in.selection = view->has_selected_text();
        in.image_picked = view->picked_image.has_value();
        in.history_back = !view->back.empty();
        in.history_forward = !view->forward.empty();
    }
    in.page_clipboard = window.has_page_clipboard();
    in.combine_showing = window.combine_showing();
    in.left_panel_open = window.left_panel_open();
    in.read_mode = window.mode() == state::Mode::Read;
    in.full_screen = window.full_screen();
    in.theme = window.theme();
    in.language = i18n::CURRENT.row();
    in.right_panel = window.right_panel();
    in.active = window.active();
    in.recent.reserve(window.recent().size());
    for (const auto& r : window.recent()) in.recent.push_back(r.name);
    in.tabs.reserve(window.views().size());
    // Asks for each view's label, so a renamed tab shows up as a difference.
    for (std::size_t i = 0; i < window.views().size(); ++i) in.tabs.push_back(window.tab_label(i));
    return in;
}

// A bar together with the inputs it was built from; the two are replaced as one, so they always
// match.
struct KeptBar {
    BarInputs inputs;
    mm::MenuBar bar;
};

}  // namespace

// Counts the bars built on this thread: a bar kept under the same count is the same bar.
thread_local std::uint64_t bars_built = 0;

// The reference points into storage of the calling thread and holds until a later call there finds
// different inputs and replaces the bar. Callers should use it within the frame and not store it.
const mm::MenuBar& kept_bar(const services::Window& window, qt::Context& ctx) {
    // Building and laying out the whole bar is most of an idle frame, so it is built again only
    // when an input differs. Kept per thread, so that frames on different threads never share it.
    thread_local std::optional<KeptBar> kept;
    BarInputs in = inputs_of(window, ctx);
    if (!kept || !(kept->inputs == in)) {
        // The old bar is dropped before the new one is made. If building throws, nothing is kept
        // and the count stays as it was, so the next call builds again.
        kept.reset();
        kept.emplace(KeptBar{std::move(in), shown_bar(window, ctx)});
        ++bars_built;
    }
    return kept->bar;
}

// Describes what currently holds the input: a modal or the open palette, and a text field with the
// keyboard. It is made afresh on each call and is not part of the kept bar.
morvo_menu::driver::Gate gate(const services::Window& window, qt::Context& ctx) {
    morvo_menu::driver::Gate g;
    g.modal = window.is_modal() || window.palette_open();
    g.exclusive = false;
    g.text_focus = ctx.wants_keyboard_input();
    return g;
}

// Carries out a chosen command. Commands of the menu library itself are left alone, then the gate
// and the current state must both allow it. A refused command returns without any effect, not even
// a repaint.
void run_menu_command(services::Window& window, qt::Context& ctx, const CommandRef& c) {
    if (morvo_menu::keymap::is_library_command(c)) return;
    if (!gate(window, ctx).allows_command(c)) return;
    // Asked again rather than read from the bar, because the state may have changed since the bar
    // was drawn, for instance through an earlier command of the same frame.
    if (!menu_state(window, ctx, c).enabled) return;
    QV_LOG_DEBUG(kTarget, "menu command {}", c.key());
    const std::string& id = c.id;
    const std::optional<std::size_t> active = window.active();
    // Found here again because active_view gives a const pointer and the commands below change the
    // view.
    canvas::DocView* view =
        active && *active < window.views().size() ? &window.views()[*active] : nullptr;
    // A press followed by its release, so whatever handles the key sees a complete stroke and no
    // key is left held down.
    auto key_tap = [&](qt::Key k, qt::Modifiers m) {
        window.inject(qt::event::KeyChanged{k, k, true, false, m});
        window.inject(qt::event::KeyChanged{k, k, false, false, m});
    };
    if (id == "edit.cut") {
        // Cut and copy go in as input events, so whatever handles those events does the work and
        // not the menu code.
        window.inject(qt::event::Cut{});
    } else if (id == "edit.copy") {
        window.inject(qt::event::Copy{});
    } else if (id == "edit.paste") {
        // Pasting needs the clipboard's contents, so the window is asked to deliver them instead
        // of an event being made up here.
        ctx.send_command(qt::WindowCommand::request_paste());
    } else if (id == "edit.delete") {
        key_tap(qt::Key::Delete, {});
    } else if (id == "edit.select_all") {
        key_tap(qt::Key::A, qt::Modifiers::command_only());
    } else if (id == "view.panel") {
        window.choose_right_panel(panel(c));
    } else if (id == "view.zoom.in" || id == "view.zoom.out") {
        if (view) view->zoom_step(id == "view.zoom.in");
    } else if (id == "view.zoom.actual_size") {
        if (view) view->set_zoom(1.0f);
    } else if (id == "view.zoom.fit_width") {
        if (view) view->fit = canvas::Fit::Width;
    } else if (id == "view.zoom.page_level") {
        if (view) view->fit = canvas::Fit::Page;
    } else if (id == "view.zoom.fit_height") {
        if (view) {
            // The fit is set first, then the view goes to the page it is already on, so that the
            // move happens under the new fit.
            view->fit = canvas::Fit::Height;
            view->go_to_page(view->page);
        }
    } else if (id == "view.rotate.cw" || id == "view.rotate.ccw") {
        if (view) {
            // A turn to the left is written as 270 forward, which keeps the unsigned sum from
            // going below zero: from 90 it gives 360, which wraps to 0.
            auto step = id == "view.rotate.cw" ? 90u : 270u;
            view->rotation = static_cast<std::uint16_t>((view->rotation + step) % 360u);
            // Turning changes the shape of the pages, so the layout is marked for renewal before
            // the view returns to its current page.
            view->layout_dirty = true;
            view->go_to_page(view->page);
        }
    } else if (id == "window.document" && index_arg(c)) {
        // This branch needs an index; the command without one falls through to the registry lookup
        // at the end.
        if (*index_arg(c) < window.views().size()) window.active() = *index_arg(c);
    } else if (id == "file.open_recent" && index_arg(c)) {
        if (*index_arg(c) < window.recent().size()) {
            // The path is copied first, so the argument stays whole even if opening the file
            // rearranges the recent list.
            window.open_path(std::string(window.recent()[*index_arg(c)].path));
        }
    } else if (const commands::CommandSpec* s = spec_of(id)) {
        // Everything without a branch above goes to the window's own runner. An id the registry
        // does not know ends here with nothing but the repaint below.
        window.dispatch(ctx, s->id);
    }
    ctx.request_repaint();
}

// Installs nothing and answers false whatever the arguments, so the bar that show_bar draws is the
// one this code provides.
bool install_native_menu(services::Window&, qt::Context&) { return false; }

// A value that changes when the bar would have to be drawn differently. kept_bar runs first so
// that the count already includes a rebuild due in this frame. The count belongs to the thread, so
// keys should be compared only with others from the same one.
std::uint64_t bar_key(const services::Window& window, qt::Context& ctx) {
    (void)kept_bar(window, ctx);
    const morvo_menu::driver::Gate g = gate(window, ctx);
    // The gate goes in beside the count because it can change without a rebuild: opening the
    // palette alters modal but none of the bar's inputs.
    return qt::RegionKey{}.add(bars_built).add(g.modal).add(g.exclusive).add(g.text_focus).value();
}

// Draws the kept bar and runs what was chosen in it. Commands run after show has returned, so they
// never change the window while the menus are being drawn.
void show_bar(qt::Ui& ui, services::Window& window) {
    qt::Context& ctx = ui.ctx();
    const mm::MenuBar& bar = kept_bar(window, ctx);
    morvo_menu::bar::MenuBarUi b;
    // Borrowed from the kept bar, which must not be replaced while b is in use.
    b.menus = &bar.menus;
    b.fit = true;
    // Leaves 720 of the row for what stands beside the bar, but never less than 80 for the bar:
    // 1200 available gives 480, and 700 gives 80.
    b.max_width = std::max(80.0f, ui.available_size().x - 720.0f);
    b.translate = [](std::string_view s) { return tr(s); };
    // Made from the root rather than from the enclosing layout, so the bar's identity does not
    // depend on where it is placed.
    b.id = qt::Id::root().with("quorvant.menu-bar");
    b.english_label = [](const morvo_menu::bar::Labeled& l) { return english(l); };
    b.gate = gate(window, ctx);
    // Keyboard mode of the other desktops: access letters, Alt and F10.
    b.shortcut_style = morvo_menu::bar::ShortcutStyle::Other;
    for (const CommandRef& c : std::move(b).show(ui)) {
        QV_LOG_DEBUG(kTarget, "menu bar chose {}", c.key());
        run_menu_command(window, ctx, c);
    }
}

}  // namespace quorvant_ui::menus
