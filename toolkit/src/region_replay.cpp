// A region's output kept for the next pass. What a region gives a pass is appended to shared
// state in pass order: its layer's draw list (vertices, indices and commands, which merge with
// their neighbours by clip and texture), the access tree, the keyboard order, focus filters and
// the eased values it asked about. A recording takes the region's part of each while its
// contents run; a replay appends the same parts again through the same draw-list calls the
// painter makes, so the commands merge as painting would have merged them.

#include "quorvant_toolkit/region_replay.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "context_impl.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

namespace quorvant_toolkit {

// Reads and restores the layout state of a Ui (a friend of it).
struct RegionReplayAccess {
    struct Layout {
        Id id;
        LayerId layer;
        Rect max_rect, clip, used;
        Vec2 cursor, spacing;
        Flow flow = Flow::TopDown;
        bool enabled = true;
        float opacity = 1;
        bool first = true;
        std::uint64_t auto_counter = 0;
        Id access_parent;
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    static Layout get(const Ui& ui) {
        return {ui.id_,      ui.layer_,   ui.max_rect_, ui.clip_,  ui.used_,         ui.cursor_,
                ui.spacing_, ui.flow_,    ui.enabled_,  ui.opacity_, ui.first_, ui.auto_counter_,
                ui.access_parent_};
    }
    // What contents may change of the region they run in.
    static void set(Ui& ui, const Layout& l) {
        ui.clip_ = l.clip;
        ui.used_ = l.used;
        ui.cursor_ = l.cursor;
        ui.spacing_ = l.spacing;
        ui.enabled_ = l.enabled;
        ui.opacity_ = l.opacity;
        ui.first_ = l.first;
        ui.auto_counter_ = l.auto_counter;
        ui.access_parent_ = l.access_parent;
    }
    static std::optional<Ui::ScrollTarget>* scroll_slot(const Ui& ui) { return ui.scroll_slot_; }
};

namespace {

using Layout = RegionReplayAccess::Layout;

// Compared as bytes: a padding byte that differs only makes a region draw afresh.
static_assert(std::is_trivially_copyable_v<Style>);
static_assert(std::is_trivially_copyable_v<Modifiers>);

bool same_bytes(const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

struct RegionRecording {
    std::uint64_t key = 0;
    std::uint64_t pass = 0;  // the last pass that drew or repeated it
    Layout before, after;
    Rect area;  // where its widgets are: the pointer must stay out
    Style style;
    float pixels_per_point = 0;
    Modifiers modifiers;
    bool window_focused = false;
    std::uint64_t depth = 0;
    std::size_t modals = 0;
    std::vector<Id> popups;
    const LabelPainter* labels = nullptr;
    std::uint64_t textures_freed = 0;
    std::uint64_t text_layouts = 0;  // the text engine's layout epoch (faces, definitions)
    ImVec4 start_clip;
    ImTextureID start_texture = nullptr;
    // Where its vertices lie in its layer's list in the pass that drew or repeated it.
    LayerId layer;
    int first_vertex = 0, end_vertex = 0;
    // That list's vertex buffer when they were last known to lie there.
    const ImDrawVert* vertex_data = nullptr;
    int vertex_capacity = 0;

    std::vector<ImDrawVert> vertices;
    std::vector<std::uint32_t> indices;  // from the region's first vertex
    struct Piece {
        ImVec4 clip;
        ImTextureID texture = nullptr;
        std::uint32_t count = 0;
    };
    std::vector<Piece> pieces;
    std::vector<TextureId> textures;  // each once
    std::vector<AccessNode> nodes;
    std::uint64_t access_source = 0;  // what the tree knows them by
    std::vector<Id> focus_ids;
    std::vector<WidgetPlace> focus_places;
    std::vector<std::uint64_t> focus_depths;
    std::vector<std::pair<std::uint64_t, FocusFilter>> filters;
    std::vector<std::uint64_t> anim_ids;  // each once
    // Their values in the table while its layout is `anims_layout`.
    std::vector<Context::Impl::Anim*> anims;
    std::uint64_t anims_layout = 0;
    std::uint64_t anims_at_rest = 0;  // the context's count of moves when they were last at rest
    std::vector<std::uint64_t> ids;       // of its nodes and keyboard stops, sorted
};

namespace {

std::uint64_t text_layout_epoch(TextPainting* text) { return text ? text->fonts().layout_epoch() : 0; }

bool holds_id(const RegionRecording& r, const std::optional<Id>& id) {
    return id && std::binary_search(r.ids.begin(), r.ids.end(), id->value());
}

// Nothing of this pass's input can reach widgets inside `area`.
bool input_quiet(const Context::Impl& im, Rect area) {
    const InputState& in = im.input;
    if (im.active || im.dnd_payload || im.modal_opening || !in.hovered_files.empty()) return false;
    if (!(in.wheel_delta == Vec2{}) || in.zoom_delta != 1 || !in.pointer.changes.empty()) return false;
    if (in.pointer.pos && area.contains(*in.pointer.pos)) return false;
    for (const Event& e : in.events()) {
        if (const auto* m = std::get_if<event::PointerMoved>(&e)) {
            if (area.contains(m->pos)) return false;
        } else if (!std::holds_alternative<event::PointerGone>(e)) {
            return false;
        }
    }
    return true;
}

// The layer's state when it exists and was already used in this pass; a region never brings a
// layer into being by itself.
LayerState* used_layer(Context::Impl& im, LayerId id) {
    auto it = im.layers.find({static_cast<int>(id.order), id.id});
    if (it == im.layers.end() || !it->second.used || it->second.used_pass != im.pass) return nullptr;
    return &it->second;
}

bool same_scroll_target(const std::optional<Ui::ScrollTarget>& a, const std::optional<Ui::ScrollTarget>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->rect == b->rect && a->align == b->align);
}

// Finds the region's eased values again when the table moved them; false when one went.
bool find_anims(Context::Impl& im, RegionRecording& r) {
    if (r.anims.size() == r.anim_ids.size() && r.anims_layout == im.anims.layout()) return true;
    r.anims.clear();
    for (std::uint64_t id : r.anim_ids) {
        Context::Impl::Anim* a = im.anims.find(id);
        if (!a) return false;
        r.anims.push_back(a);
    }
    r.anims_layout = im.anims.layout();
    return true;
}

bool can_replay(Context::Impl& im, RegionRecording& r, std::uint64_t key, const Layout& now,
                ImDrawList* dl) {
    if (r.key != key || r.pass + 1 != im.pass || !(r.before == now)) return false;
    if (!same_bytes(r.style, im.style) || r.pixels_per_point != im.input.pixels_per_point ||
        !same_bytes(r.modifiers, im.input.modifiers) || r.window_focused != im.input.focused) {
        return false;
    }
    if (r.depth != im.drawing_depth() || r.modals != im.modals.size() || r.popups != im.popups) return false;
    if (r.labels != im.labels.get()) return false;
    // The text engine's pass starts with its first use in a pass and may drop atlas pages then:
    // before the textures are known to be alive.
    TextPainting* text = text_painting(*im.self);
    if (text) text->sync();
    if (r.textures_freed != im.textures.freed_count() || r.text_layouts != text_layout_epoch(text)) return false;
    if (!input_quiet(im, r.area)) return false;
    if (holds_id(r, im.focused) || holds_id(r, im.focused_last_pass)) return false;
    if (std::memcmp(&dl->_CmdHeader.ClipRect, &r.start_clip, sizeof(ImVec4)) != 0 ||
        dl->_CmdHeader.TextureId != r.start_texture) {
        return false;
    }
    if (sizeof(ImDrawIdx) == 2 && dl->_VtxCurrentIdx + r.vertices.size() >= (1u << 16)) return false;
    // Every eased value it asked about is still at rest (none moves without a repaint asked).
    if (!find_anims(im, r)) return false;
    if (r.anims_at_rest != im.anim_moves) {
        for (const Context::Impl::Anim* a : r.anims) {
            if (a->value != a->target) return false;
        }
        r.anims_at_rest = im.anim_moves;
    }
    return true;
}

// Adds `base` to each recorded index: in blocks the compiler turns into vector additions.
void rebase_indices(ImDrawIdx* __restrict out, const std::uint32_t* __restrict in, std::uint32_t n,
                    std::uint32_t base) {
    std::uint32_t j = 0;
    for (; j + 8 <= n; j += 8) {
        for (std::uint32_t k = 0; k < 8; ++k)
            out[j + k] = static_cast<ImDrawIdx>(base + in[j + k]);
    }
    for (; j < n; ++j)
        out[j] = static_cast<ImDrawIdx>(base + in[j]);
}

void replay(Context::Impl& im, Ui& ui, RegionRecording& r, ImDrawList* dl) {
    const int last_first_vertex = r.first_vertex;
    r.first_vertex = dl->VtxBuffer.Size;
    r.end_vertex = r.first_vertex + static_cast<int>(r.vertices.size());
    if (!r.pieces.empty()) {
        const unsigned base = dl->_VtxCurrentIdx;
        const std::uint32_t* idx = r.indices.data();
        // Each piece's clip and texture are set as pushing them would, without the pops in
        // between: the list's commands come out as they did when painted (a change only ever
        // opens a command or merges an empty one with the one before), and the state the
        // region started from is put back at the end.
        for (std::size_t k = 0; k < r.pieces.size(); ++k) {
            const RegionRecording::Piece& p = r.pieces[k];
            dl->_CmdHeader.ClipRect = p.clip;
            dl->_OnChangedClipRect();
            dl->_CmdHeader.TextureId = p.texture;
            dl->_OnChangedTextureID();
            const int nv = k == 0 ? static_cast<int>(r.vertices.size()) : 0;
            dl->PrimReserve(static_cast<int>(p.count), nv);
            if (k == 0) {
                // The vertices are still where the last pass left them when the region starts
                // where it did then and the buffer is the same: a pass writes nothing past its
                // list's end, the only later change to a region's vertices (a slot filled)
                // drops its recording, and a buffer that moves grows its capacity for as long
                // as its list lives.
                const bool in_place = r.first_vertex == last_first_vertex &&
                                      dl->VtxBuffer.Data == r.vertex_data &&
                                      dl->VtxBuffer.Capacity == r.vertex_capacity;
                if (!in_place) {
                    std::memcpy(static_cast<void*>(dl->_VtxWritePtr), r.vertices.data(),
                                r.vertices.size() * sizeof(ImDrawVert));
                }
                dl->_VtxWritePtr += nv;
                dl->_VtxCurrentIdx += static_cast<unsigned>(nv);
                r.vertex_data = dl->VtxBuffer.Data;
                r.vertex_capacity = dl->VtxBuffer.Capacity;
            }
            rebase_indices(dl->_IdxWritePtr, idx, p.count, base);
            dl->_IdxWritePtr += p.count;
            idx += p.count;
        }
        dl->_CmdHeader.TextureId = r.start_texture;
        dl->_OnChangedTextureID();
        dl->_CmdHeader.ClipRect = r.start_clip;
        dl->_OnChangedClipRect();
    }
    im.access.add_copies(r.nodes, r.access_source);
    im.focus_order.insert(im.focus_order.end(), r.focus_ids.begin(), r.focus_ids.end());
    im.focus_places.insert(im.focus_places.end(), r.focus_places.begin(), r.focus_places.end());
    im.focus_depths.insert(im.focus_depths.end(), r.focus_depths.begin(), r.focus_depths.end());
    for (const auto& [id, filter] : r.filters) im.filters[id] = filter;
    const double now = im.input.time;
    for (Context::Impl::Anim* a : r.anims) a->time = now;
    // A region recording around this one takes what this one gave.
    for (RecordingFrame* f : im.recording_stack) {
        f->anim_ids.insert(f->anim_ids.end(), r.anim_ids.begin(), r.anim_ids.end());
        f->filters.insert(f->filters.end(), r.filters.begin(), r.filters.end());
    }
    if (!r.textures.empty()) {
        if (TextPainting* text = text_painting(*im.self)) text->keep_textures(r.textures);
    }
    RegionReplayAccess::set(ui, r.after);
    r.pass = im.pass;
}

// What a region's run is compared with when it ends.
struct Before {
    int vertices = 0, indices = 0, command = 0;
    int split_current = 0, split_count = 0;
    unsigned vtx_offset = 0;
    ImVec4 clip;
    ImTextureID texture = nullptr;
    std::size_t nodes = 0, focus = 0, commands = 0;
    CursorIcon cursor = CursorIcon::Default;
    std::optional<Id> focused, hovered, text_input;
    std::optional<Rect> ime;
    std::vector<Id> popups;
    std::uint64_t repaints = 0, freed = 0;
    std::optional<Ui::ScrollTarget> scroll;
};

Before take_before(Context::Impl& im, const Ui& ui, ImDrawList* dl) {
    Before b;
    b.vertices = dl->VtxBuffer.Size;
    b.indices = dl->IdxBuffer.Size;
    b.command = dl->CmdBuffer.Size - 1;
    b.split_current = dl->_Splitter._Current;
    b.split_count = dl->_Splitter._Count;
    b.vtx_offset = dl->_CmdHeader.VtxOffset;
    b.clip = dl->_CmdHeader.ClipRect;
    b.texture = dl->_CmdHeader.TextureId;
    b.nodes = im.access.nodes().size();
    b.focus = im.focus_order.size();
    b.commands = im.out.commands.size();
    b.cursor = im.out.cursor;
    b.focused = im.focused;
    b.hovered = im.hovered_now;
    b.text_input = im.text_input_owner;
    b.ime = im.ime_rect;
    b.popups = im.popups;
    b.repaints = im.repaint_requests.load(std::memory_order_relaxed);
    b.freed = im.textures.freed_count();
    if (auto* slot = RegionReplayAccess::scroll_slot(ui)) b.scroll = *slot;
    return b;
}

// The recording of the run that just ended, or none when it did something a replay could not
// repeat.
std::shared_ptr<RegionRecording> take_recording(Context::Impl& im, const Ui& ui, ImDrawList* dl,
                                                const Before& b, const RecordingFrame& frame) {
    if (frame.spoiled ||
        b.repaints != im.repaint_requests.load(std::memory_order_relaxed) ||
        b.freed != im.textures.freed_count()) {
        return nullptr;
    }
    if (b.commands != im.out.commands.size() || b.cursor != im.out.cursor || b.focused != im.focused ||
        b.hovered != im.hovered_now || b.text_input != im.text_input_owner || b.ime != im.ime_rect ||
        b.popups != im.popups) {
        return nullptr;
    }
    if (auto* slot = RegionReplayAccess::scroll_slot(ui); slot && !same_scroll_target(b.scroll, *slot)) return nullptr;
    if (dl->_Splitter._Current != b.split_current || dl->_Splitter._Count != b.split_count ||
        std::memcmp(&dl->_CmdHeader.ClipRect, &b.clip, sizeof(ImVec4)) != 0 ||
        dl->_CmdHeader.TextureId != b.texture || dl->_CmdHeader.VtxOffset != b.vtx_offset ||
        dl->VtxBuffer.Size < b.vertices || dl->IdxBuffer.Size < b.indices || dl->CmdBuffer.Size <= b.command) {
        return nullptr;
    }
    auto r = std::make_shared<RegionRecording>();
    // Geometry: the commands from the one current at the start, each cut to the region's indices.
    const int nv = dl->VtxBuffer.Size - b.vertices;
    const std::uint32_t i0 = static_cast<std::uint32_t>(b.indices);
    const std::uint32_t i1 = static_cast<std::uint32_t>(dl->IdxBuffer.Size);
    // The region's first shape may have merged into the command before the one current at its
    // start (same clip and texture), which then went.
    std::uint32_t covered = 0;
    for (int c = std::max(0, b.command - 1); c < dl->CmdBuffer.Size; ++c) {
        const ImDrawCmd& cmd = dl->CmdBuffer[c];
        if (cmd.UserCallback || cmd.VtxOffset != b.vtx_offset) return nullptr;
        const std::uint32_t lo = std::max(cmd.IdxOffset, i0);
        const std::uint32_t hi = std::min(cmd.IdxOffset + cmd.ElemCount, i1);
        if (hi <= lo) continue;
        r->pieces.push_back({cmd.ClipRect, cmd.TextureId, hi - lo});
        covered += hi - lo;
        const TextureId t{static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId))};
        if (!(t == kWhiteTexture) && std::find(r->textures.begin(), r->textures.end(), t) == r->textures.end())
            r->textures.push_back(t);
    }
    if (covered != i1 - i0) return nullptr;
    r->indices.reserve(i1 - i0);
    for (std::uint32_t i = i0; i < i1; ++i) {
        const long rel = static_cast<long>(dl->IdxBuffer[static_cast<int>(i)]) +
                         static_cast<long>(b.vtx_offset) - b.vertices;
        if (rel < 0 || rel >= nv) return nullptr;
        r->indices.push_back(static_cast<std::uint32_t>(rel));
    }
    r->vertices.assign(dl->VtxBuffer.Data + b.vertices, dl->VtxBuffer.Data + dl->VtxBuffer.Size);

    // Where its widgets are, and what it reported.
    const Layout after = RegionReplayAccess::get(ui);
    Rect area = after.max_rect.intersect(after.clip);
    const auto& nodes = im.access.nodes();
    r->nodes.assign(nodes.begin() + static_cast<long>(b.nodes), nodes.end());
    r->access_source = ++im.access_sources;
    for (AccessNode& n : r->nodes) {
        n.children.clear();  // rebuilt as the nodes are added again
        area = area.united(n.bounds.intersect(after.clip));
        r->ids.push_back(n.id.value());
    }
    for (std::size_t i = b.focus; i < im.focus_order.size(); ++i) {
        r->focus_ids.push_back(im.focus_order[i]);
        r->focus_places.push_back(im.focus_places[i]);
        r->focus_depths.push_back(im.focus_depths[i]);
        area = area.united(im.focus_places[i].rect.intersect(after.clip));
        r->ids.push_back(im.focus_order[i].value());
    }
    std::sort(r->ids.begin(), r->ids.end());
    r->area = area;
    if (!input_quiet(im, area) || holds_id(*r, im.focused) || holds_id(*r, im.focused_last_pass)) return nullptr;
    r->filters = frame.filters;
    r->anim_ids = frame.anim_ids;
    std::sort(r->anim_ids.begin(), r->anim_ids.end());
    r->anim_ids.erase(std::unique(r->anim_ids.begin(), r->anim_ids.end()), r->anim_ids.end());
    if (!find_anims(im, *r)) return nullptr;
    for (const Context::Impl::Anim* a : r->anims) {
        if (a->value != a->target) return nullptr;
    }
    r->anims_at_rest = im.anim_moves;
    r->after = after;
    std::memcpy(static_cast<void*>(&r->style), &im.style, sizeof(Style));  // padding too
    r->pixels_per_point = im.input.pixels_per_point;
    std::memcpy(static_cast<void*>(&r->modifiers), &im.input.modifiers, sizeof(Modifiers));
    r->window_focused = im.input.focused;
    r->depth = im.drawing_depth();
    r->modals = im.modals.size();
    r->popups = im.popups;
    r->labels = im.labels.get();
    r->textures_freed = im.textures.freed_count();
    r->text_layouts = text_layout_epoch(text_painting(*im.self));
    r->start_clip = b.clip;
    r->start_texture = b.texture;
    r->layer = ui.layer();
    r->first_vertex = b.vertices;
    r->end_vertex = dl->VtxBuffer.Size;
    r->vertex_data = dl->VtxBuffer.Data;
    r->vertex_capacity = dl->VtxBuffer.Capacity;
    r->pass = im.pass;
    return r;
}

// Pops the frame whatever way the contents leave.
class FrameGuard {
public:
    FrameGuard(Context::Impl& im, RecordingFrame& f) : im_(im) { im_.recording_stack.push_back(&f); }
    ~FrameGuard() { im_.recording_stack.pop_back(); }
    FrameGuard(const FrameGuard&) = delete;
    FrameGuard& operator=(const FrameGuard&) = delete;

private:
    Context::Impl& im_;
};

}  // namespace

bool replay_region(Ui& ui, Id id, std::uint64_t key, const std::function<void(Ui&)>& contents) {
    Context::Impl& im = ui.ctx().impl();
    LayerState* layer = im.replay_on ? used_layer(im, ui.layer()) : nullptr;
    if (!layer) {
        im.recordings.erase(id.value());
        ++im.replay_counts.drawn;
        contents(ui);
        return false;
    }
    ImDrawList* dl = layer->list.get();
    const Layout now = RegionReplayAccess::get(ui);
    auto found = im.recordings.find(id.value());
    if (found != im.recordings.end() && can_replay(im, *found->second, key, now, dl)) {
        replay(im, ui, *found->second, dl);
        ++im.replay_counts.replayed;
        return true;
    }
    if (found != im.recordings.end()) im.recordings.erase(found);
    ++im.replay_counts.drawn;
    // Input that may reach the region: drawn, and nothing kept (what it drew may answer it).
    if (!input_quiet(im, now.max_rect.intersect(now.clip))) {
        contents(ui);
        return false;
    }
    const Before b = take_before(im, ui, dl);
    RecordingFrame frame{ui.layer(), b.vertices};
    {
        FrameGuard guard(im, frame);
        contents(ui);
    }
    if (auto r = take_recording(im, ui, dl, b, frame)) {
        r->key = key;
        r->before = now;
        im.recordings[id.value()] = std::move(r);
    }
    return false;
}

void Context::Impl::note_slot_fill(const ShapeSlot& slot) {
    for (RecordingFrame* f : recording_stack) {
        if (f->layer == slot.layer && slot.vtx_start < f->first_vertex) f->spoiled = true;
    }
    if (slot.pass != pass) return;
    std::erase_if(recordings, [&](const auto& kv) {
        const RegionRecording& r = *kv.second;
        return r.pass == pass && r.layer == slot.layer && slot.vtx_start >= r.first_vertex &&
               slot.vtx_start < r.end_vertex;
    });
}

void Context::Impl::finish_replays() {
    recording_stack.clear();
    std::erase_if(recordings, [&](const auto& kv) { return kv.second->pass != pass; });
    last_replay_counts = replay_counts;
    replay_counts = {};
}

void forget_replays(Context& ctx) { ctx.impl().recordings.clear(); }

void set_region_replay(Context& ctx, bool on) {
    ctx.impl().replay_on = on;
    if (!on) ctx.impl().recordings.clear();
}

ReplayCounts last_replay_counts(const Context& ctx) {
    return const_cast<Context&>(ctx).impl().last_replay_counts;
}

}  // namespace quorvant_toolkit
