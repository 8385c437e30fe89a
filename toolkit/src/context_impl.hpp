#pragma once
// The context's state, shared by the files that implement widgets, painting and the pass.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/focus_places.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"

struct ImDrawList;
struct ImDrawListSharedData;

namespace quorvant_toolkit {

// Values by widget id in one flat table: every widget asks for its animations on every pass,
// and a probe of one array costs a cache miss less than a node-based map's bucket and node.
// Entries are never removed (as widgets come back, their values stay).
template <class Value>
class AnimTable {
public:
    // The value kept under `key`, or null.
    Value* find(std::uint64_t key) {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    // Adds `value` under `key`, which must not be in the table yet.
    Value& insert(std::uint64_t key, Value value) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        ++size_;
        return place(key, value);
    }
    std::size_t size() const { return size_; }
    // Changes whenever values move to other places (the table grew): pointers found before
    // hold until then, as nothing leaves the table.
    std::uint64_t layout() const { return growths_; }

private:
    struct Slot {
        std::uint64_t key = 0;
        Value value{};
        bool used = false;
    };
    // Ids are already hashes of their path; the multiply spreads those that differ only in
    // their high bits over the bits the mask keeps.
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
    }
    Value& place(std::uint64_t key, Value value) {
        std::size_t i = home(key);
        while (slots_[i].used) i = (i + 1) & mask_;
        slots_[i] = Slot{key, value, true};
        return slots_[i].value;
    }
    void grow() {
        ++growths_;
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(256, old.size() * 2), Slot{});
        mask_ = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.used) place(s.key, s.value);
        }
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
    std::uint64_t growths_ = 0;
};

struct LayerState {
    std::unique_ptr<ImDrawList> list;
    std::uint64_t raised = 0;     // later raised layers paint above earlier ones of an order
    Rect rect = Rect::nothing();  // what the layer covered this pass (hit-testing next pass)
    Rect last_rect = Rect::nothing();
    bool interactable = true;
    bool used = false;
    std::uint64_t used_pass = 0;
};

struct RegionRecording;  // region_replay.cpp

// A region being recorded: what happened while its contents ran that its recording must
// repeat or that forbids keeping one.
struct RecordingFrame {
    LayerId layer;
    int first_vertex = 0;  // where the region's vertices begin in its layer's list
    bool spoiled = false;  // drew on another layer, raised a layer or filled an earlier slot
    std::vector<std::uint64_t> anim_ids;
    std::vector<std::pair<std::uint64_t, FocusFilter>> filters;
};

struct Context::Impl {
    Impl();
    ~Impl();

    Context* self = nullptr;

    // Repaint requests (any thread): under their own lock.
    mutable std::mutex repaint_mutex;
    std::vector<double> repaint_deadlines;  // absolute, on the loop clock
    std::vector<std::pair<Id, double>> keyed_deadlines;  // one per key, likewise
    // Delayed requests made by the pass's own code, one per place in the code that asks: code
    // that runs in every pass asks again in every pass, and a request from the pass before is
    // then replaced rather than kept beside the new one. Two such places asking every 33 and
    // every 50 ms would otherwise leave passes at every sum of the two delays, hundreds a
    // second, for as long as they ask (a background job and its progress notice).
    struct SiteDeadline {
        const void* site = nullptr;
        double when = 0;
        std::uint64_t pass = 0;  // the pass that asked
    };
    std::vector<SiteDeadline> site_deadlines;
    std::atomic<std::thread::id> pass_thread{};  // the thread that runs the passes
    std::function<void()> wake;
    std::function<double()> clock;

    std::uint64_t pass = 0;
    bool passed_once = false;
    bool in_pass = false;
    InputState input;
    Memory memory;
    Style style;
    float zoom = 1;
    float native_ppp = 1;
    TextureManager textures;
    std::unique_ptr<ImageCache> images;
    std::shared_ptr<LabelPainter> labels;
    WindowFacts facts;
    std::shared_ptr<Clipboard> clipboard;

    AccessTree access;
    AccessTree last_access;
    std::shared_ptr<AccessBridge> bridge;
    std::vector<event::Access> queued_access;
    std::vector<std::shared_ptr<Plugin>> plugins;

    // Focus.
    std::optional<Id> focused;
    std::optional<Id> focused_last_pass;
    std::vector<Id> focus_order;       // this pass
    std::vector<Id> last_focus_order;  // last pass
    std::vector<WidgetPlace> focus_places;       // beside focus_order
    std::vector<WidgetPlace> last_focus_places;  // beside last_focus_order
    std::vector<std::uint64_t> focus_depths;     // beside focus_order: the modal depth
    std::unordered_map<std::uint64_t, FocusFilter> filters;
    std::vector<event::KeyChanged> reserved;
    std::optional<Id> text_input_owner;
    std::optional<Id> text_input_last;
    std::optional<Rect> ime_rect;

    // Pointer bookkeeping across passes.
    std::optional<Id> active;  // the widget the primary button was pressed on
    bool drag_started_this_pass = false;
    bool active_dragging = false;
    double last_click_time = -1;
    Vec2 last_click_pos;
    int click_count = 0;
    Vec2 drag_delta_pending;  // press-to-decision movement, reported when the drag starts
    std::optional<Id> hovered_last;  // for tooltips
    double hover_since = 0;
    std::optional<Id> hovered_now;

    // The drag-and-drop slot: what is carried and its type (null when empty).
    std::shared_ptr<const void> dnd_payload;
    const std::type_info* dnd_type = nullptr;

    // Layers.
    std::unique_ptr<ImDrawListSharedData> draw_data;
    std::map<std::pair<int, std::uint64_t>, LayerState> layers;
    std::uint64_t raise_counter = 1;

    // Modal areas in stacking order, lowest first: a modal joins at the top in the pass it is
    // first shown and leaves in the first pass that does not show it. While a modal's contents
    // draw, raised layers get its base, so everything it opens stays in its place in the stack.
    struct ModalEntry {
        Id id;
        std::uint64_t shown_pass = 0;
    };
    std::vector<ModalEntry> modals;
    std::uint64_t raise_base = 0;
    bool modal_shown_last_pass = false;
    // The modal depth of what is being drawn: 0 outside every modal, n + 1 inside the
    // contents of the modal at index n (and what those contents open).
    std::uint64_t drawing_depth() const { return raise_base >> 48; }
    // What is drawn now lies under a modal: it takes no pointer, keys, focus or access
    // actions, and its access nodes show it disabled.
    bool behind_modal() const { return drawing_depth() < modals.size(); }
    void sync_behind_modal() { access.set_behind_modal(behind_modal()); }
    // The wheel of a pass that began under a modal, held back from everything drawn outside
    // the top modal and given to that modal's contents.
    // Set while the contents of a modal draw in the pass it was first shown.
    bool modal_opening = false;
    Vec2 held_wheel;
    float held_zoom = 1;

    // Popups: the open chain, outermost first, and which of them were open at the last press.
    std::vector<Id> popups;
    std::vector<Id> popups_at_press;
    std::vector<Id> popup_drawing;  // popups whose contents are being drawn right now
    // Open popups that Tab and Shift+Tab leave (drop-down lists), each with its anchor: kept
    // while the popup stays open, so a pass that replays its drawing keeps the entry.
    std::unordered_map<std::uint64_t, Id> tab_leaves;

    // Animations.
    struct Anim {
        float value;
        float target;
        double time;
    };
    AnimTable<Anim> anims;
    // Counts the calls that set an eased value moving, retargeted it or moved it: while it
    // stands still, values once found at rest are still at rest.
    std::uint64_t anim_moves = 0;

    std::unordered_map<std::uint32_t, std::uint64_t> short_ids;  // debug collision check

    // Regions' kept output by region id (region_replay.cpp), the regions recording now,
    // innermost last, and what a recording watches: repaint requests from any thread.
    std::unordered_map<std::uint64_t, std::shared_ptr<RegionRecording>> recordings;
    std::vector<RecordingFrame*> recording_stack;
    // The last source a recording's access nodes were given to the tree under (never reused).
    std::uint64_t access_sources = 0;
    std::atomic<std::uint64_t> repaint_requests{0};
    bool replay_on = true;
    ReplayCounts replay_counts;
    ReplayCounts last_replay_counts;
    void spoil_recordings() {
        for (RecordingFrame* f : recording_stack) f->spoiled = true;
    }
    void finish_replays();  // at the end of a pass: drops what was not used in it
    // A slot is filled: a region recording now that began after the slot was kept cannot be
    // repeated, nor one recorded earlier in this pass that holds the slot's room unfilled.
    void note_slot_fill(const ShapeSlot& slot);

    Primitives spare;  // buffers of an earlier pass, reused
    std::size_t last_node_count = 0;
    PlatformOutput out;
    std::unique_ptr<Ui> root;

    LayerState& layer(LayerId id);
    void begin(RawInput raw);
    FullOutput end();
    void process_pointer(const RawInput& raw);
    void process_focus_keys();
    // With a list open that Tab leaves (a key moving the focus this pass): closes it with the
    // popups opened from it, fills `order` with the last pass's focus order without their rows
    // and `origin` with the list's anchor (none when it takes no focus); false, and nothing
    // changes, when no such list is open.
    bool leave_tab_popup(std::vector<Id>& order, std::optional<Id>& origin);
    void request_repaint_at(double when);
    std::optional<double> earliest_deadline() const;  // under repaint_mutex
    // A delayed request from `site` in the code of the pass in progress.
    void request_repaint_from(const void* site, double when);
    bool layer_on_top_at(LayerId layer, Vec2 pos) const;
    void register_focusable(Id id, WidgetPlace place);
    void note_short_id(Id id);
};

// Fills the geometry part of a response (hover, clicks, drags, focus) for `rect` on `layer`.
Response interact_impl(Context& ctx, Rect rect, Rect clip, LayerId layer, Id id, Sense sense,
                       bool enabled);

}  // namespace quorvant_toolkit
