// A prepared document becomes a tab. The steps keep their order on purpose: each later one may
// overrule an earlier one (the user's remembered view wins over the catalog's layout, open
// action and destination), and the workspace (mode, panels, scripts) changes only when the new
// tab takes the focus.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/reading_colors.hpp"
#include "quorvant_organize/attachments.hpp"
#include "quorvant_organize/view.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_ui/persist/last_session.hpp"
#include "quorvant_render/inspect/resources.hpp"
#include "quorvant_ui/app/first_page.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "first_page_plan.hpp"
#include "quorvant_ui/platform/macos_association.hpp"
#include "quorvant_ui/workflows/file_names.hpp"
#include "recent.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quorvant_ui::app {
namespace {

// Turns a prepared document into a tab, and predicts that tab's first page from the document
// alone, with no session involved. Both routes reduce the catalog's settings to one InitialView
// and pass it through the same helpers, layout before open action, so a change to a helper moves
// the guess and the real tab together. finish_open then lets the remembered view overrule the
// result and, for a focused open, updates the workspace. FileSeams::defaults supplies the
// replaceable functions around this, among them the initial_view that finish_open calls and the
// view_to_remember whose values its step 11 reads back.
constexpr const char* kAdoptLog = "quorvant_ui::app::files";

using state::RightPanel;

// These names must stay the ones mode_name produces. A missing or unknown name gives no panel,
// which callers take as "leave the panel as it is", not as "close it".
std::optional<RightPanel> panel_for_mode(const std::optional<std::string>& mode) {
    if (!mode) return std::nullopt;
    if (*mode == "UseOutlines") return RightPanel::Bookmarks;
    if (*mode == "UseThumbs") return RightPanel::Pages;
    if (*mode == "UseAttachments") return RightPanel::Attachments;
    if (*mode == "UseOC") return RightPanel::Layers;
    return std::nullopt;
}

// The catalog's page layout on the view: two-up, continuous, cover (none: unchanged).
void apply_layout(canvas::DocView& v, const std::optional<std::string>& layout) {
    struct Row {
        std::string_view name;
        bool two_up, continuous;
        // Empty means the view keeps its own cover setting; only the two Right layouts force it
        // on.
        std::optional<bool> cover;
    };
    static constexpr Row kRows[] = {
        {"SinglePage", false, false, std::nullopt},
        {"OneColumn", false, true, std::nullopt},
        {"TwoPageLeft", true, false, std::nullopt},
        {"TwoColumnLeft", true, true, std::nullopt},
        {"TwoPageRight", true, false, true},
        {"TwoColumnRight", true, true, true},
    };
    if (!layout) return;
    // A name that matches no row falls out of the loop and leaves the view untouched.
    for (const auto& r : kRows) {
        if (r.name != *layout) continue;
        v.set_display(r.two_up, r.continuous);
        if (r.cover && v.cover != *r.cover) {
            v.cover = *r.cover;
            v.layout_dirty = true;
        }
        return;
    }
}

void apply_open_action(canvas::DocView& v, const InitialView& iv) {
    using K = InitialView::OpenKind;
    switch (iv.open_kind) {
    case K::None:
    case K::FitR:
        return;
    case K::Xyz:
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // zooms; isfinite then refuses infinity. A refused zoom leaves the view's own zoom or fit
        // in place.
        if (!iv.open_zoom || !(*iv.open_zoom > 0) || !std::isfinite(*iv.open_zoom)) return;
        // A zoom within a millionth of 1 becomes exactly 1.0f: 0.9999995 is snapped, 1.5 is passed
        // on as it is.
        v.set_zoom(std::abs(*iv.open_zoom - 1.0) <= 1e-6 ? 1.0f
                                                         : static_cast<float>(*iv.open_zoom));
        return;
    // The bounding-box kinds get the plain whole-page fit too, so a catalog asking for FitVisible,
    // which opening_view_of turns into FitB, ends here.
    case K::Fit:
    case K::FitB:
    case K::FitBH:
    case K::FitBV:
        v.fit = canvas::Fit::Page;
        v.layout_dirty = true;
        return;
    case K::FitH:
        v.fit = canvas::Fit::Width;
        v.layout_dirty = true;
        return;
    case K::FitV:
        v.fit = canvas::Fit::Height;
        v.layout_dirty = true;
        return;
    }
}

// The inverse of panel_for_mode. PageOnly has no name, so it never opens a panel.
std::optional<std::string> mode_name(quorvant_organize::Navigation n) {
    using N = quorvant_organize::Navigation;
    switch (n) {
    case N::PageOnly: return std::nullopt;
    case N::Bookmarks: return "UseOutlines";
    case N::Pages: return "UseThumbs";
    case N::Attachments: return "UseAttachments";
    case N::Layers: return "UseOC";
    }
    return std::nullopt;
}

// Each name must have a row in apply_layout's table, since a name without one is silently ignored
// there. Default gives none, which keeps the layout the view was made with.
std::optional<std::string> layout_name(quorvant_organize::InitialLayout l) {
    using L = quorvant_organize::InitialLayout;
    switch (l) {
    case L::Default: return std::nullopt;
    case L::SinglePage: return "SinglePage";
    case L::OneColumn: return "OneColumn";
    case L::TwoPageLeft: return "TwoPageLeft";
    case L::TwoColumnLeft: return "TwoColumnLeft";
    case L::TwoPageRight: return "TwoPageRight";
    case L::TwoColumnRight: return "TwoColumnRight";
    }
    return std::nullopt;
}

}  // namespace

InitialView opening_view_of(const quorvant_organize::InitialView& read) {
    using M = quorvant_organize::Magnification::Kind;
    using K = InitialView::OpenKind;
    InitialView iv;
    // Both fixed zooms become Xyz with a factor, not a percentage: 150 percent is stored as 1.5,
    // and ActualSize as 1.0. Default leaves open_kind at its initial value.
    switch (read.magnification.kind) {
    case M::Default: break;
    case M::ActualSize:
        iv.open_kind = K::Xyz;
        iv.open_zoom = 1.0;
        break;
    case M::Percent:
        iv.open_kind = K::Xyz;
        iv.open_zoom = read.magnification.percent / 100.0;
        break;
    case M::FitPage: iv.open_kind = K::Fit; break;
    case M::FitWidth: iv.open_kind = K::FitH; break;
    case M::FitHeight: iv.open_kind = K::FitV; break;
    case M::FitVisible: iv.open_kind = K::FitB; break;
    }
    // Copied without a range check; guess_first_page and finish_open each compare it with the page
    // count before using it.
    iv.open_page = read.open_page;
    iv.page_mode = mode_name(read.navigation);
    iv.full_screen = read.full_screen;
    iv.non_full_screen_page_mode = mode_name(read.non_full_screen_navigation);
    iv.page_layout = layout_name(read.page_layout);
    return iv;
}

// Returns nothing when the view does not end up as a single page or has no page to show. A null
// store counts as a catalog without settings, so only the open action in the DocInfo can still
// choose the page.
std::optional<quorvant_render::raster::RenderRequest> guess_first_page(
    const quorvant_render::inspect::DocInfo& pages, const quorvant_cos::document::Document* store,
    FirstContent content, const FirstWindow& window) {
    // As finish_open lays out a new tab: the panel the content or the page mode opens, then
    // the catalog's layout and zoom, then the opening page.
    const InitialView iv =
        store ? opening_view_of(quorvant_organize::view::initial_view(*store)) : InitialView{};
    first_page::Chrome chrome;
    chrome.tab_strip_in_title_bar = window.tab_strip_in_title_bar;
    // Mirrors steps 6 and 8 of finish_open and has to change with them. Only whether a panel takes
    // up width matters here, not which one: comments are enough, bookmarks count unless the
    // document asks for full screen, and a page mode that names a panel counts as well.
    chrome.right_panel_open =
        content.has_comments || (content.has_bookmarks && !iv.full_screen) ||
        panel_for_mode(iv.full_screen ? iv.non_full_screen_page_mode : iv.page_mode).has_value();
    // A scratch view with an empty id and default settings, used only to work out the layout; it
    // never joins the tabs.
    canvas::DocView v = canvas::DocView::make({}, pages, {});
    apply_layout(v, iv.page_layout);
    apply_open_action(v, iv);
    // The same order as step 10: an open action within range wins, otherwise the catalog's page is
    // tried. Page 0 is skipped because a new view needs no move to reach it.
    if (pages.open_action && pages.open_action->first < v.page_count)
        v.go_to_dest(pages.open_action->first, pages.open_action->second, pages);
    else if (iv.open_page && *iv.open_page != 0 && *iv.open_page < v.page_count)
        v.go_to_page(*iv.open_page);
    // Only a single page's fit is planned ahead (see the first frame's plan).
    if (v.layout != canvas::PageLayout::Single || v.page >= v.page_count) return std::nullopt;
    return first_page::opening_request(
        v, pages.pages, first_page::page_column(chrome, {{0, 0}, {window.width, window.height}}),
        window.pixels_per_point, first_page::kGuessTextureSide);
}

// Returns the new document's id. The error return comes before any panel or tab has changed.
// Without focus the tab is still added, but the active tab, the mode and the panels stay as they
// are.
quorvant_core::Result<DocId, std::string> QuorvantApp::finish_open(
    std::string name, std::optional<std::string> path, std::uint64_t size,
    quorvant_engine::open::PreparedDocument prepared, bool focus) {
    // 1. Adopt.
    prepared.name = name;
    // The name and path are copied rather than moved, because the prompt check, the remembered
    // view and the recent list below still need them.
    prepared.path = path;
    const DocId id = session.adopt(std::move(prepared));
    // 2. A prompt still asking about this very file is answered by its opening; another
    // file's prompt (and those waiting behind it) stays.
    if (password_prompt && password_prompt->name == name && password_prompt->path == path) {
        password_prompt.reset();
        // The oldest waiting prompt moves up, so the queue is served in the order it was filled.
        if (!queued_password_prompts.empty()) {
            password_prompt = std::move(queued_password_prompts.front());
            queued_password_prompts.erase(queued_password_prompts.begin());
        }
    }
    // 3.
    quorvant_engine::session::set_reading_colors(session, id, reading_colors);
    // 4.
    auto found = session.find(id);
    if (!found) return std::unexpected(std::string("the document could not be opened"));
    quorvant_engine::document::Document& doc = **found;
    // 5.
    const state::Mode effective = option_mode.value_or(default_mode);
    // Read through the seam before the panels are chosen, since step 6 already needs to know
    // whether the document asks for full screen.
    const InitialView iv = file_seams.initial_view(doc);
    // 6. Panels from the content. While the inspection is pending, the open has told whether
    // there are comments and read the bookmarks already.
    if (focus && !right_panel && !right_panel_closed && effective != state::Mode::Read) {
        if (!doc.info.annotations.empty() || (doc.info_pending && doc.comments_at_open)) {
            right_panel = RightPanel::Comments;
        } else if (!doc.info.outline.empty() && !iv.full_screen) {
            right_panel = RightPanel::Bookmarks;
        }
    }
    // 7. The tab.
    docs.push_back(canvas::DocView::make(id, doc.info, view_defaults));
    const std::size_t tab = docs.size() - 1;
    if (focus) active = tab;
    // This points into a vector, so nothing may add or remove a tab before its last use in step
    // 13.
    canvas::DocView& view = docs.back();
    // 8. Panels from the page mode.
    if (active == tab && !right_panel_closed) {
        // A document that opens in full screen names its panel in the separate mode meant for
        // after full screen ends. The local name hides the function mode_name here.
        const auto& mode_name = iv.full_screen ? iv.non_full_screen_page_mode : iv.page_mode;
        // Overwrites the panel picked in step 6, or one that was already open; a mode without a
        // panel changes nothing.
        if (auto p = panel_for_mode(mode_name)) right_panel = p;
    }
    // 9. The catalog's layout and zoom.
    if (!always_default_view) {
        apply_layout(view, iv.page_layout);
        apply_open_action(view, iv);
    }
    // 10. The opening page.
    const std::uint64_t count = view.page_count;
    // An action pointing past the end falls through to the catalog's page: with 10 pages, an
    // action for index 12 is ignored and an open_page of 3 is used.
    if (doc.info.open_action && doc.info.open_action->first < count) {
        const auto& [page, dest] = *doc.info.open_action;
        // With always_default_view the page is still honoured, but the destination's position and
        // zoom are dropped.
        if (!always_default_view) {
            view.go_to_dest(page, dest, doc.info);
        } else if (page != 0) {
            view.go_to_page(page);
        }
    } else if (iv.open_page && *iv.open_page != 0 && *iv.open_page < count) {
        view.go_to_page(*iv.open_page);
    }
    // 11. The user's last view of the file.
    if (restore_last_view && path) {
        const auto absolute = quorvant_platform::dirs::lexical_absolute(*path);
        // If no absolute form can be made, the path is compared as given. The match is exact text,
        // so this key has to be built the way view_to_remember builds lv.path.
        const std::string key = absolute ? absolute->native() : *path;
        for (const auto& lv : last_views) {
            if (lv.path != key) continue;
            // Each remembered part is applied on its own: a display or zoom text that does not
            // parse leaves what the earlier steps set, and the rest is still restored.
            if (auto display = canvas::parse_display_token(lv.display)) {
                view.set_display(display->first, display->second);
            }
            if (view.cover != lv.cover) {
                view.cover = lv.cover;
                view.layout_dirty = true;
            }
            if (auto z = view_defaults.with_zoom(lv.zoom)) {
                // Fit::None marks a numeric zoom, such as the "137.5%" saved for a zoom of 1.375;
                // any other value is a fit, which needs a new layout instead of a number.
                if (z->fit == canvas::Fit::None) {
                    view.set_zoom(z->zoom);
                } else {
                    view.fit = z->fit;
                    view.layout_dirty = true;
                }
            }
            // The file may have become shorter since it was last seen; a page beyond its end is
            // ignored and the page from step 10 stays.
            if (lv.page < count) view.go_to_page(lv.page);
            break;
        }
    }
    // 12. Prepared as entering full screen prepares every tab.
    if (full_screen && !view.saved_view) {
        // Saved after steps 9 to 11, so it holds the view the tab would have outside full screen.
        // Saved any earlier, it would miss the catalog's and the user's choices.
        view.saved_view =
            canvas::SavedView{view.zoom, view.fit, view.layout, view.continuous, view.cover};
        view.continuous = false;
        view.fit = canvas::Fit::Page;
        view.scroll_to = canvas::ScrollTo{view.page, 0.0f};
    }
    // 13. The workspace follows a focused open.
    if (focus) {
        if (iv.full_screen) full_screen_request = id;
        // With the organize tool showing on the left, the new tab must enter it too, as that state
        // belongs to the view and not to the workspace.
        if (left_panel_open && left_panel.kind == state::LeftPanel::Kind::Tool &&
            left_panel.tool == "organize") {
            view.open_organize();
        }
        all_tools_expanded = false;
        // A mode given as an option is set directly and wins over the default; otherwise
        // switch_mode runs only when the mode really differs.
        if (option_mode) {
            mode = *option_mode;
        } else if (mode != default_mode) {
            switch_mode(default_mode, false);
        }
    }
    // 14. Recent files.
    if (path) {
        recent::note(this->recent, state::RecentFile{name, *path, count, size});
    }
    // 15. The document's open-time scripts.
    if (focus) services().handle_js(*this, id, std::exchange(doc.js_output, {}));
    user_opened = true;
    QV_LOG_INFO(kAdoptLog, "opened {} as {}", doc.name, id.debug());
    // 16.
    if (path) platform::macos_association::repair(*path);
    return id;
}

FileSeams FileSeams::defaults() {
    FileSeams s;
    s.initial_view = [](const quorvant_engine::document::Document& doc) {
        // Without an editor there is no document store to read the catalog from, so the tab opens
        // with no wishes of its own.
        if (!doc.editor) return InitialView{};
        return opening_view_of(quorvant_organize::view::initial_view(doc.editor->doc));
    };
    // The writing side of step 11. It gives nothing for a tab without a document or path, or for a
    // path that may not be recorded.
    s.view_to_remember = [](const QuorvantApp& app,
                            std::size_t tab) -> std::optional<persist::last_view::LastView> {
        const auto* d = app.tab_document(tab);
        if (!d || !d->path || !quorvant_ui::persist::last_session::recordable(*d->path)) return std::nullopt;
        const auto& v = app.docs[tab];
        persist::last_view::LastView lv;
        lv.path = quorvant_ui::persist::last_session::absolute(*d->path);
        // Borrowed only for zoom_name, which puts the fit into the wording that with_zoom reads
        // back.
        canvas::ViewDefaults z;
        z.fit = v.fit;
        z.zoom = v.zoom;
        // A custom zoom is remembered unrounded: the shortest form of its percentage.
        lv.zoom = v.fit == canvas::Fit::None ? fmt::format("{}%", v.zoom * 100.0f)
                                             : z.zoom_name();
        // These tokens are read back by parse_display_token, so both ends must agree on them: two
        // pages side by side are "two-up" when continuous and "two-page" when not.
        lv.display = v.layout == canvas::PageLayout::TwoUp
                         ? (v.continuous ? "two-up" : "two-page")
                         : (v.continuous ? "continuous" : "single");
        lv.page = v.page;
        lv.cover = v.cover;
        return lv;
    };
    s.finish_recovery = [](QuorvantApp& app, const RecoveryMeta& meta) {
        app.finish_recovery(meta);
    };
    s.open_converted = [](QuorvantApp& app, const std::string& name, const Bytes& bytes, bool focus,
                          const std::optional<std::string>& path) {
        return app.open_converted(name, bytes, focus, path);
    };
    s.mime_for_name = [](std::string_view name) -> std::optional<std::string> {
        if (auto mime = quorvant_organize::attachments::mime_for_name(name)) return std::string(*mime);
        return std::nullopt;
    };
    s.attachment_reader = [](const quorvant_engine::document::Document& doc, std::size_t index)
        -> platform::open_worker::ByteReader {
        using Read = quorvant_core::Result<std::vector<std::uint8_t>, std::string>;
        // A bad index is not reported here: the caller still gets a reader, and the error appears
        // when that reader is called.
        if (index >= doc.info.attachments.size())
            return [] { return Read(std::unexpected(std::string("attachment not found"))); };
        // Copies: the bytes are shared, and the password's copy wipes itself when it goes.
        return [bytes = doc.bytes, secret = doc.password,
                attachment = doc.info.attachments[index]]() -> Read {
            std::optional<std::string> password;
            if (secret) password = std::string(secret->text());
            auto data = quorvant_render::inspect::attachment_data(bytes, password, attachment);
            // A plain string does not clear itself, so this copy is zeroed by hand once
            // attachment_data has returned and no longer needs it.
            if (password) std::fill(password->begin(), password->end(), '\0');
            return data;
        };
    };
    s.attachment_file_name = [](std::string_view name) {
        return workflows::files::attachment_file_name(name);
    };
    return s;
}

}  // namespace quorvant_ui::app
