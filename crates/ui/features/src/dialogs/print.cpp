// The Print dialog in the dialog host: each frame turns the draft into settings and sheets,
// keeps the label areas of the printed pages current (measured on a worker), plans the
// preview's page pictures and draws the panel under its heading.

#include "quorvant_ui/dialogs/print.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_print/sheets.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"
#include "quorvant_ui/workflows/print_ui/labels.hpp"
#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;
namespace pu = workflows::print_ui;
namespace pd = workflows::print_ui::draft;
namespace sh = quorvant_print::sheets;
using SettingsResult = quorvant_core::Result<quorvant_print::Settings, std::string>;

constexpr const char* kTarget = "quorvant_ui::workflows::print_ui";

using Areas = pu::labels::Areas;

// Tells a measurement to stop once the last holder of this goes: the measurement was replaced
// or answered, or the window went away (a thread still drawing pages then would keep the
// program from ending, or run over the rasteriser as the process ends).
struct StopWhenDropped {
    std::shared_ptr<std::atomic<bool>> flag = std::make_shared<std::atomic<bool>>(false);
    StopWhenDropped() = default;
    StopWhenDropped(const StopWhenDropped&) = delete;
    StopWhenDropped& operator=(const StopWhenDropped&) = delete;
    ~StopWhenDropped() { flag->store(true); }
};

// One label measurement running off the frame: the document and sorted page list it measures.
struct LabelWork {
    std::uint64_t doc = 0;
    std::vector<std::uint64_t> pages;
    std::shared_ptr<quorvant_core::Channel<Areas>> areas;
    std::shared_ptr<const StopWhenDropped> stop;
};

// What the dialog keeps between its frames beside the draft, in the toolkit's memory: the
// measurement in flight, the sheets of the last frame with what they were laid out from (laying
// a long document out again every frame would cost more than the rest of the dialog), and
// for each view whether its preview pictures were made in grey.
struct FrameState {
    std::optional<LabelWork> work;
    bool memo_valid = false;
    quorvant_print::Settings memo_settings;
    std::vector<pu::body::PageSize> memo_sizes;
    std::vector<sh::Sheet> memo_sheets; // empty when the layout failed
    std::map<std::uint64_t, bool> previews_gray;
};

qt::Id state_id() { return qt::Id::root().with("print-dialog-state"); }

FrameState& state_of(qt::Context& ctx) {
    return ctx.memory().get_temp_mut_or_insert<FrameState>(state_id(), FrameState{});
}

bool same_settings(const quorvant_print::Settings& a, const quorvant_print::Settings& b) {
    return a.pages == b.pages && a.label_areas == b.label_areas && a.image_dpi == b.image_dpi &&
           a.as_image == b.as_image && a.sheet_layout == b.sheet_layout && a.paper == b.paper &&
           a.orientation == b.orientation && a.content == b.content;
}

// The sheets of `settings` (none when they failed or the layout fails), from the memo while
// neither they nor the page sizes changed.
std::span<const sh::Sheet> sheets_of(FrameState& st, const SettingsResult& settings,
                                     const std::vector<pu::body::PageSize>& sizes) {
    if (!settings) return {};
    if (st.memo_valid && st.memo_sizes == sizes && same_settings(st.memo_settings, *settings))
        return st.memo_sheets;
    st.memo_settings = *settings;
    st.memo_sizes = sizes;
    auto laid = sh::layout(sizes, *settings);
    st.memo_sheets = laid ? std::move(*laid) : std::vector<sh::Sheet>{};
    st.memo_valid = true;
    return st.memo_sheets;
}

pu::labels::Snapshot snapshot(const quorvant_engine::document::Document& doc,
                              const std::vector<pu::body::PageSize>& sizes,
                              const std::vector<std::uint64_t>& pages) {
    pu::labels::Snapshot snap;
    snap.bytes = doc.display_bytes;
    if (doc.password) snap.password = std::string(doc.password->text());
    snap.sizes = sizes;
    snap.pages = pages;
    return snap;
}

// Keeps the label areas of the printed pages current. The measuring runs on a worker over a
// snapshot of the document; until it answers the previous areas stay and printing waits, and
// an answer for a page list that is no longer printed is dropped. Returns whether the areas of
// the current list are still to come.
bool update_label_areas(const PrintFrame& frame, FrameState& st,
                        const quorvant_engine::document::Document& doc,
                        const std::vector<pu::body::PageSize>& sizes,
                        const std::vector<std::string>& labels) {
    pd::PrintDraft& d = frame.draft;
    const std::uint64_t id = doc.id.value;
    const std::vector<std::uint64_t> pages =
        pu::labels::measured_pages(d.settings(sizes.size(), labels));

    if (auto& work = st.work) {
        const bool current = work->doc == id && work->pages == pages;
        const bool closed = work->areas->closed(); // first: what was sent before is there now
        if (auto areas = work->areas->try_recv()) {
            if (current) {
                d.label_areas = std::move(*areas);
                d.label_pages = pages;
            }
            work.reset();
        } else if (closed) {
            // The worker ended without an answer: the pages keep no area rather than being
            // measured again every frame.
            if (current) {
                d.label_areas.assign(sizes.size(), std::nullopt);
                d.label_pages = pages;
            }
            work.reset();
        }
    }
    if (d.label_pages == pages) return false;
    if (st.work && st.work->doc == id && st.work->pages == pages) return true;

    auto channel = std::make_shared<quorvant_core::Channel<Areas>>();
    auto stop = std::make_shared<const StopWhenDropped>();
    pu::labels::Snapshot snap = snapshot(doc, sizes, pages);
    snap.stop = stop->flag;
    auto job = [snap = std::move(snap), channel,
                wake = std::make_shared<pu::WakeOnExit>(frame.repaint_link)]() mutable {
        struct Close {
            std::shared_ptr<quorvant_core::Channel<Areas>> c;
            ~Close() { c->close(); }
        } close{channel};
        try {
            channel->send(pu::labels::measure(snap));
        } catch (const std::exception& e) {
            QV_LOG_WARN(kTarget, "measuring the label areas failed: {}", e.what());
        }
        // The bytes and the password go before the window is woken.
        snap = {};
    };
    auto& start = frame.tasks.seams.start_thread;
    if (start && start("label areas", std::move(job))) {
        st.work = LabelWork{id, pages, std::move(channel), std::move(stop)};
        return true;
    }
    // No worker could start: measured here, once for this page list.
    st.work.reset();
    d.label_areas = pu::labels::measure(snapshot(doc, sizes, pages));
    d.label_pages = pages;
    return false;
}

} // namespace

bool dialog_print(qt::Ui& ui, const PrintFrame& frame, Pending& pending) {
    // 1.
    if (!frame.view) {
        pending.close = true;
        return false;
    }
    canvas::DocView& view = *frame.view;
    if (!frame.doc) return false;
    const quorvant_engine::document::Document& doc = *frame.doc;
    pd::PrintDraft& d = frame.draft;

    // 2.
    std::vector<pu::body::PageSize> sizes;
    std::vector<std::string> labels;
    sizes.reserve(doc.info.pages.size());
    labels.reserve(doc.info.pages.size());
    for (const auto& page : doc.info.pages) {
        sizes.emplace_back(static_cast<double>(page.size.first),
                           static_cast<double>(page.size.second));
        labels.push_back(page.label);
    }

    // 3.
    qt::Context& ctx = ui.ctx();
    FrameState& st = state_of(ctx);
    bool measuring = false;
    if (d.mode == pd::PrintMode::Label) measuring = update_label_areas(frame, st, doc, sizes, labels);

    // 4. The preview's page pictures: the shown sheet and its neighbours.
    canvas::cache::ToolkitTextures& sink = frame.textures(ctx);
    {
        const SettingsResult planned = d.settings(sizes.size(), labels);
        const auto sheets = sheets_of(st, planned, sizes);
        const auto wanted = pu::body::wanted_pages(sheets, sizes, d.preview_sheet,
                                                   ctx.pixels_per_point(), sink.max_texture_side());
        bool& gray = st.previews_gray[view.doc.value];
        pu::body::plan_renders(view.render, sink, gray, wanted, d.grayscale);
    }

    // 5.
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    {
        qt::LabelFont font;
        font.size = 18;
        font.family = "semibold";
        widgets::wrapped_text(ui, i18n::t("Print"), font, tokens.text.color(), false);
        ui.add_space(8);
    }

    // 6.
    const SettingsResult settings = d.settings(sizes.size(), labels);
    const auto sheets = sheets_of(st, settings, sizes);
    d.preview_sheet = sheets.empty() ? 0 : std::min(d.preview_sheet, sheets.size() - 1);

    // 7, 8.
    canvas::cache::RenderCache& cache = view.render;
    const pu::body::PageTexture texture = [&cache](std::uint64_t page) {
        return pu::body::page_texture(cache, page);
    };
    pu::body::PanelInput in;
    in.sizes = sizes;
    in.settings = &settings;
    in.sheets = sheets;
    in.texture = &texture;
    in.measuring = measuring;
    const pu::body::Pressed pressed = pu::body::body(ui, d, tokens, in);

    // 9.
    pending.print = pressed.print;
    if (pressed.print || pressed.cancel) pending.close = true;
    if (pressed.stop) frame.stop_print();
    return false;
}

} // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs {

bool measuring_labels(qt::Context& ctx) {
    const FrameState* st = ctx.memory().get_temp<FrameState>(state_id());
    return st && st->work.has_value();
}

bool previews_gray(qt::Context& ctx, std::uint64_t doc) {
    const FrameState* st = ctx.memory().get_temp<FrameState>(state_id());
    if (!st) return false;
    const auto it = st->previews_gray.find(doc);
    return it != st->previews_gray.end() && it->second;
}

} // namespace quorvant_ui::dialogs
