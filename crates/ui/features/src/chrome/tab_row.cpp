// The row of document tabs and the Combine-files tab: showing, closing (through the save prompt
// when a tab has unsaved work), the context menu, middle clicks and reordering by drag.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/chrome/chrome.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/menus/menus.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/services/chrome.hpp"
#include "quorvant_ui/services/window.hpp"
#include "row.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

namespace quorvant_ui::chrome {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::doc_state::DocId;

// Used here only to centre the drop marker between two tabs.
constexpr float kGap = 4;

// The menu actions name a document by id, not by tab index, and the index is looked up when the
// action runs. std::monostate in the variant means nothing was chosen.
struct Close { DocId id; };
struct ReopenClosed {};
struct Reveal { DocId id; };
using TabMenuAction = std::variant<std::monostate, Close, ReopenClosed, Reveal>;

// A tab drawn in this pass. index counts in window.views(), which can differ from the place in the
// drawn list because tabs without a document or label are skipped.
struct DrawnTab {
    std::size_t index;
    qt::Rect rect;
};

// Reveal failures from the short-lived reveal threads; the frame takes them.
struct RevealInbox {
    std::mutex mutex;
    std::vector<std::string> failures;
};
// Kept in the toolkit's memory under a fixed id from the root, so reveal and
// deliver_reveal_failures reach the same inbox wherever they are called from. Shared ownership
// lets a detached thread still write to it after the caller has let go.
std::shared_ptr<RevealInbox> reveal_inbox(qt::Context& ctx) {
    const qt::Id id = qt::Id::root().with("tab_strip").with("reveal_inbox");
    auto& slot = ctx.memory().get_temp_mut_or_insert<std::shared_ptr<RevealInbox>>(id, nullptr);
    if (!slot) slot = std::make_shared<RevealInbox>();
    return slot;
}

// Gives nullopt when no tab shows the document any longer; callers then do nothing.
std::optional<std::size_t> tab_of(const services::Window& window, DocId id) {
    for (std::size_t i = 0; i < window.views().size(); ++i) {
        if (window.views()[i].doc == id) return i;
    }
    return std::nullopt;
}

void toast(services::Chrome& chrome, std::string text) { chrome.toast(std::move(text)); }

// The file manager's helper may be slow or hang: it runs on a thread of its own, and only a
// failure comes back.
void reveal(const services::Window& window, services::Chrome& chrome, qt::Context& ctx, DocId id) {
    const auto tab = tab_of(window, id);
    const auto* doc = tab ? window.tab_document(*tab) : nullptr;
    if (!doc || !doc->path) return;
    std::error_code ec;
    // Made absolute before the thread starts, so a later change of working directory can't
    // redirect it.
    const std::filesystem::path absolute = std::filesystem::absolute(*doc->path, ec);
    if (ec) return toast(chrome, ec.message());
    const bool exists = std::filesystem::exists(absolute, ec);
    if (ec) return toast(chrome, ec.message());
    if (!exists) return toast(chrome, "The file no longer exists");
    auto inbox = reveal_inbox(ctx);
    std::shared_ptr<platform::open_worker::RepaintLink> link = chrome.repaint_link();
    try {
        // The thread may outlive this frame, so it holds its own copies of the inbox pointer, the
        // link and the path, and touches neither window, chrome nor ctx.
        std::thread([inbox, link, path = absolute.string()] {
            // An exception leaving a thread's function would end the whole program, so it is
            // caught and logged here.
            try {
                auto r = menus::tab_context::reveal_via(path);
                if (r) return;
                {
                    // The lock ends with this block, before the repaint is requested, so the frame
                    // that wakes up need not wait for it.
                    std::lock_guard lock(inbox->mutex);
                    inbox->failures.push_back(r.error());
                }
                // Without this the failure could sit in the inbox until something else caused a
                // frame.
                link->request_repaint();
            } catch (const std::exception& e) {
                QV_LOG_WARN("quorvant_ui::chrome", "revealing a file failed: {}", e.what());
            }
        }).detach();
    } catch (const std::system_error& e) {
        // The std::thread constructor throws when the system can't start another thread.
        toast(chrome, e.what());
    }
}

}  // namespace

void deliver_reveal_failures(services::Chrome& chrome, qt::Ui& ui) {
    auto inbox = reveal_inbox(ui.ctx());
    std::vector<std::string> failures;
    {
        std::lock_guard lock(inbox->mutex);
        // Swapping empties the inbox and keeps the lock short; the toast is raised after it is
        // released. When several failures have gathered, only the newest is shown.
        failures.swap(inbox->failures);
    }
    if (!failures.empty()) toast(chrome, std::move(failures.back()));
}

std::uint64_t tab_row_key(const services::Window& window, const services::Chrome& chrome,
                          const theme::Tokens& tokens, const RowInput& in) {
    qt::RegionKey key;
    key.add(tokens.dark).add(static_cast<std::uint64_t>(tokens.radius));
    // Whether there is a cap is added apart from its value, so no cap and a cap of 0 give
    // different input. The active index and the labels below are handled the same way.
    key.add(in.cap.has_value()).add(in.cap.value_or(0)).add(in.control_height);
    // The translated texts stand in for the language.
    key.add(i18n::t("Close Tab")).add(i18n::t("Combine files"));
    key.add(static_cast<std::uint64_t>(window.views().size()));
    key.add(window.active().has_value()).add(static_cast<std::uint64_t>(window.active().value_or(0)));
    for (std::size_t i = 0; i < window.views().size(); ++i) {
        const DocId id = window.views()[i].doc;
        key.add(static_cast<std::uint64_t>(id.value));
        const auto* found = window.tab_document(i);
        if (!found) {
            key.add(false);
            continue;
        }
        const auto& doc = *found;
        const auto label = window.tab_label(i);
        key.add(label.has_value()).add(label ? std::string_view(*label) : std::string_view{});
        // The unsaved test has to match the one that sets spec.modified in tab_row; if they drift
        // apart, a replayed row could show an outdated dot.
        key.add(std::string_view(doc.name))
            .add(doc.modified || window.views()[i].pending_edit != nullptr ||
                 chrome.edit_waiting(doc.id));
    }
    key.add(chrome.combine_open()).add(chrome.combine_active());
    return key.value();
}

// Works in four steps: draw the document tabs and note what was asked for, handle a drag, run the
// one action, then draw the Combine tab. Closing, moving and opening wait until the drawing loop
// is over because they can change window.views(), which the loop walks by index.
RowOutput tab_row(qt::Ui& ui, services::Window& window, services::Chrome& chrome,
                  const theme::Tokens& tokens, const RowInput& in) {
    qt::Context& ctx = ui.ctx();
    RowOutput out;
    TabMenuAction action;
    std::optional<std::size_t> close_request;
    std::vector<DrawnTab> drawn;
    // The index of the dragged tab, and whether the drag ended in this frame.
    std::optional<std::pair<std::size_t, bool>> drag;
    const qt::Id row_id = ui.id().with("tab_row");

    for (std::size_t i = 0; i < window.views().size(); ++i) {
        const DocId id = window.views()[i].doc;
        const auto* found = window.tab_document(i);
        if (!found) continue;
        const auto& doc = *found;
        auto label = window.tab_label(i);
        if (!label) continue;
        TabSpec spec;
        spec.max_width = in.cap;
        // Built from the document rather than the position, so a tab keeps its identity, and with
        // it its focus and press state, when the row is reordered.
        spec.id = row_id.with(id.value);
        spec.tokens = tokens;
        spec.icon = "file-text";
        spec.label = *label;
        if (doc.name != *label) spec.path_hint = doc.name;
        spec.index = i;
        spec.min_height = in.control_height;
        // An edit committed and waiting for the next frame marks the tab already.
        spec.modified = doc.modified || window.views()[i].pending_edit != nullptr ||
                        chrome.edit_waiting(doc.id);
        spec.active = window.active() == i;
        spec.draggable = true;
        const TabResponse tr = tab(ui, spec, close_request);
        const qt::Response& r = tr.response;
        drawn.push_back({i, r.rect});
        if (r.dragged() || r.drag_stopped()) drag = std::pair{i, r.drag_stopped()};
        if (in.scroll_to_active && spec.active) out.shown = r.rect;
        const bool has_path = doc.path.has_value();
        qt::context_menu(ui, r, [&](qt::Ui& menu) {
            if (canvas::menu_rows::entry(menu, i18n::t("Close Tab"), true, {})) action = Close{id};
            if (canvas::menu_rows::entry(menu, i18n::t("Reopen Closed Tab"), !chrome.closed_tabs().empty(), {})) {
                action = ReopenClosed{};
            }
            if (canvas::menu_rows::entry(menu, i18n::t("Show in File Manager"), has_path, {})) {
                action = Reveal{id};
            }
        });
        // Selecting moves no tab, so it needn't wait for the end of the loop.
        if (r.clicked()) window.active() = i;
        // Shares the variable with the close control, so both take the same route through
        // request_close_tab.
        if (r.middle_clicked()) close_request = i;
    }

    // Reordering by drag: the target is how many other tabs lie left of the pointer.
    const std::optional<qt::Vec2> pointer = ctx.input().pointer.pos;
    if (drag && pointer) {
        const auto [from, ended] = *drag;
        // "Before" is left of the pointer, or right of it in a right-to-left row.
        const bool rtl = ui.flow() == qt::Flow::RightToLeft;
        auto before = [rtl](float centre, float px) { return rtl ? centre > px : centre < px; };
        // target is the place among the other tabs, with the dragged one taken out, and own is
        // where it sits now on the same scale. Dragging B in A B C D to between the centres of C
        // and D puts A and C before the pointer: target is 2, own is 1.
        std::size_t target = 0, own = 0, seen = 0;
        std::vector<const DrawnTab*> others;
        for (const DrawnTab& d : drawn) {
            if (d.index == from) {
                own = seen;
                continue;
            }
            ++seen;
            others.push_back(&d);
            if (before(d.rect.center().x, pointer->x)) ++target;
        }
        if (ended) {
            // A close or menu action in the same frame wins over the drop, which keeps to one
            // action and leaves the index in close_request valid.
            if (!close_request && std::holds_alternative<std::monostate>(action)) {
                chrome.move_tab(from, target);
            }
        } else {
            out.drag_x = pointer->x;
            ctx.set_cursor(qt::CursorIcon::Grabbing);
            // Dropping at its own place would change nothing, so no marker is drawn there.
            if (target != own && !others.empty()) {
                // The marker goes half a gap before the first other tab when target is 0,
                // otherwise half a gap after the tab at target - 1. If that tab's right edge is at
                // 120, x is 122; in a right-to-left row the edges and signs swap.
                float x = rtl ? (target == 0 ? others.front()->rect.max.x + kGap / 2
                                             : others[target - 1]->rect.min.x - kGap / 2)
                              : (target == 0 ? others.front()->rect.min.x - kGap / 2
                                             : others[target - 1]->rect.max.x + kGap / 2);
                const qt::Rect clip = ui.clip_rect();
                // Staying 1 inside the clip keeps the 2 wide line visible at either end. The inner
                // max matters for a clip narrower than 2, since std::clamp needs its upper bound
                // to be no lower than the lower one.
                x = std::clamp(x, clip.min.x + 1, std::max(clip.min.x + 1, clip.max.x - 1));
                const qt::Rect first = drawn.front().rect;
                ui.painter().line({x, first.min.y + 4}, {x, first.max.y - 4}, {2, tokens.accent.color()});
            }
        }
    }

    // A menu choice takes precedence over a close click. The index becomes a document id here, so
    // both kinds of close run the same code below.
    if (close_request && *close_request < window.views().size() &&
        std::holds_alternative<std::monostate>(action)) {
        action = Close{window.views()[*close_request].doc};
    }

    if (const auto* c = std::get_if<Close>(&action)) {
        if (auto i = tab_of(window, c->id)) chrome.request_close_tab(*i);
    } else if (std::holds_alternative<ReopenClosed>(action)) {
        std::vector<std::string>& closed = chrome.closed_tabs();
        if (!closed.empty()) {
            // A copy, because opening the file or popping the entry can change the list that holds
            // it.
            const std::string path = closed.back();
            std::optional<std::size_t> open_at;
            for (std::size_t i = 0; i < window.views().size(); ++i) {
                const auto* d = window.tab_document(i);
                if (d && d->path && *d->path == path) {
                    open_at = i;
                    break;
                }
            }
            if (open_at) {
                // The file is already open, so its tab is shown instead of opening it again, and
                // the entry is used up.
                window.active() = *open_at;
                closed.pop_back();
            } else {
                // A higher tab count is the sign that the open took effect at once. If it didn't
                // grow, the entry stays and can be tried again.
                const std::size_t before = window.views().size();
                window.open_path(path);
                // An open on the worker adds its tab later; the entry stays until then.
                if (window.views().size() > before && !closed.empty() && closed.back() == path) {
                    closed.pop_back();
                }
            }
        }
    } else if (const auto* v = std::get_if<Reveal>(&action)) {
        reveal(window, chrome, ctx, v->id);
    }

    // The Combine-files tab, last, outside the drag logic.
    if (chrome.combine_open()) {
        TabSpec spec;
        spec.max_width = in.cap;
        spec.id = row_id.with("combine");
        spec.tokens = tokens;
        spec.icon = "files";
        spec.label = std::string(i18n::t("Combine files"));
        spec.index = kCombineIndex;
        spec.min_height = in.control_height;
        // Both conditions are needed: clicking a document tab sets window.active() but leaves the
        // chrome flag alone, and that must be enough to deselect this tab.
        spec.active = chrome.combine_active() && !window.active();
        spec.draggable = false;
        // Kept apart from close_request, which holds indices into window.views() and has already
        // been acted on by now.
        std::optional<std::size_t> own_close;
        const TabResponse tr = tab(ui, spec, own_close);
        if (in.scroll_to_active && spec.active) out.shown = tr.response.rect;
        if (tr.response.clicked()) {
            chrome.set_combine_active(true);
            window.active().reset();
        }
        // Closing lets go of the staged files and everything the tab started.
        if (own_close || tr.response.middle_clicked()) chrome.close_combine_tab();
    }
    return out;
}

}  // namespace quorvant_ui::chrome
