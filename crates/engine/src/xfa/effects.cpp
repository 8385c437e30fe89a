// How the effects scripts record become document changes: values into the AcroForm fields and
// the datasets, instances into the data, presence and access overrides, resets, and the writes
// and layouts that bring the document in line.

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"
#include "xfa/runner_state.hpp"
#include "xfa_form.hpp"

namespace quorvant_engine::xfa {

namespace {

using quorvant_forms::FieldKind;
using quorvant_xfa::data::DataOp;
using quorvant_xfa::data::DataPath;
using quorvant_xfa::script::FormNode;
namespace effect = quorvant_js::xfa::model::effect;
namespace request = quorvant_js::model;

constexpr std::uint32_t kMultiSelect = 2'097'152;  // list box field flag, bit 22
constexpr std::uint8_t kFieldKind = 1;               // FormNode kind of a field

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the argument, which must outlive the result; text of blanks alone gives an
// empty view.
std::string_view trim(std::string_view t) {
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

// Equal ignoring ASCII case: a box whose on state is "Yes" is turned on by "yes".
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Letters beyond ASCII are compared byte for byte.
        auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lo(a[i]) != lo(b[i])) return false;
    }
    return true;
}

// Turns a multiple selection into the single text kept in the data, one value per line. `lines_of`
// reads it back, though it trims each line and drops blank ones.
std::string join(const std::vector<std::string>& list) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += '\n';
        out += list[i];
    }
    return out;
}

// "a", a blank line and " b " give the two entries "a" and "b". The loop ends because `start`
// passes the size once the last line is taken.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = trim(text.substr(start, end - start));
        if (!line.empty()) out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

// Splits at dots and skips empty parts, so "a..b" gives "a" and "b". The parts are views, so the
// text behind `som` must outlive them.
std::vector<std::string_view> parts_of(std::string_view som) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= som.size()) {
        auto end = som.find('.', start);
        if (end == std::string_view::npos) end = som.size();
        if (end > start) out.push_back(som.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string current_text(const std::optional<quorvant_xfa::data::DataNode>& data,
                         const DataPath& path) {
    if (!data) return {};
    return data->text_at(path).value_or(std::string());
}

// The field at `som` in the live form; none past the walk's depth.
const FormNode* find_field(const FormNode& node, std::string_view som, std::size_t depth) {
    // Bounds the recursion; a field nested deeper is reported as not found.
    if (depth >= quorvant_xfa::script::kMaxWalkDepth) return nullptr;
    for (const auto& child : node.children) {
        if (child.som == som && child.kind == kFieldKind) return &child;
        if (const auto* found = find_field(child, som, depth + 1)) return found;
    }
    return nullptr;
}

// The words of the requests only a click may make, by effect code.
std::string_view forbidden_words(XfaEffect::Code code) {
    switch (code) {
        case XfaEffect::Code::show_panel: return "show a side panel";
        case XfaEffect::Code::print: return "print";
        case XfaEffect::Code::save: return "save";
        case XfaEffect::Code::open_url: return "open a link";
        case XfaEffect::Code::set_focus: return "move the focus";
        default: return {};
    }
}

}  // namespace

// Turns a data path into a map key. The control characters close off each name and index, so that
// steps cannot run into one another: name "a" with index 11 stays distinct from "a1" with index 1.
std::string path_key(const DataPath& path) {
    std::string key;
    for (const auto& step : path) {
        key += step.name;
        key += '\x01';
        key += std::to_string(step.index);
        key += '\x02';
    }
    return key;
}

// Keyed by full field name; when two fields share a name, the later one wins.
std::map<std::string, FieldInfo> field_infos(std::span<const quorvant_forms::Field> fields) {
    std::map<std::string, FieldInfo> out;
    for (const auto& f : fields) {
        FieldInfo info;
        info.values = f.value;
        // The on state comes from the first widget alone; without one `on_name` keeps its default.
        if (!f.widgets.empty() && f.widgets.front().on_state)
            info.on_name = *f.widgets.front().on_state;
        info.multi_select = f.kind == FieldKind::List && (f.flags & kMultiSelect) != 0;
        info.field_kind = f.kind;
        out.insert_or_assign(f.name, std::move(info));
    }
    return out;
}

// Fills two caches together: SOM to field name, and data path to the names of all fields bound to
// it. `path_fields` is valid only after this call, and must be cleared together with `som_names`.
const std::map<std::string, std::string>& Runner::by_som() {
    auto& s = *s_;
    if (!s.som_names) {
        s.som_names.emplace();
        s.path_fields.clear();
        for (auto& [som, name] : quorvant_xfa::script::fields_by_som(s.doc))
            s.som_names->emplace(som, name);
        // Fields without a data binding all land under the key of the empty path, which is why
        // `set_value` does not look that key up.
        for (const auto& [som, name] : *s.som_names)
            s.path_fields[path_key(quorvant_xfa::data::path::data_path(s.tmpl, som))].push_back(
                name);
        // Sorted so that picking the first bound field gives the same one each time.
        for (auto& [key, names] : s.path_fields) std::sort(names.begin(), names.end());
    }
    return *s.som_names;
}

// Read from the document on first use. `set_value` edits the cached values in place, so they
// include changes not yet flushed; `flush`, `reset` and `relayout` drop the cache when the
// document's fields may have changed.
const std::map<std::string, FieldInfo>& Runner::fields() {
    auto& s = *s_;
    if (!s.field_cache) s.field_cache = field_infos(quorvant_forms::read::fields_with_adopted(s.doc).fields);
    return *s.field_cache;
}

void Runner::console(std::span<const std::string> lines) {
    for (const auto& line : lines) s_->console_line(line);
}

// Applies the change to the data in memory at once, so later effects see it, and queues it for
// `flush` to write into the document. The cached form was built from the older data and is
// dropped.
void Runner::data_op(DataOp op) {
    auto& s = *s_;
    s.ensure_data();
    s.data->apply(op);
    s.data_ops.push_back(std::move(op));
    s.form.reset();
}

// Sets a value on two sides: in the AcroForm fields bound to the same data path, and in the data
// itself. Both are only queued here for `flush`; the caches are updated at once, so a second call
// compares with the first one's result. Unknown names are no error.
quorvant_core::Result<void, std::string> Runner::set_value(std::string_view som,
                                                           std::string_view text) {
    auto& s = *s_;
    const DataPath path = quorvant_xfa::data::path::data_path(s.tmpl, som);
    // Must run before `path_fields` is read below, as this call fills it.
    const auto& names = by_som();
    std::vector<std::string> bound;
    if (!path.empty())
        if (auto it = s.path_fields.find(path_key(path)); it != s.path_fields.end())
            bound = it->second;
    // The field that decides the text stored in the data: the one at this SOM or, failing that,
    // the first bound to the path.
    std::optional<std::string> own;
    if (auto it = names.find(std::string(som)); it != names.end())
        own = it->second;
    else if (!bound.empty())
        own = bound.front();
    // A field the layout drew without a data binding still shows the value.
    if (own && std::find(bound.begin(), bound.end(), *own) == bound.end()) bound.push_back(*own);

    fields();
    std::string data_text(text);
    bool changed = false;
    for (const auto& name : bound) {
        auto it = s.field_cache->find(name);
        // A bound name without a known field is skipped; if it is the deciding one, the data gets
        // the text as given.
        if (it == s.field_cache->end()) continue;
        FieldInfo& info = it->second;
        std::vector<std::string> fresh;
        bool same = false;
        switch (info.field_kind) {
            case FieldKind::PushButton:
            // Buttons and signatures hold no settable value, so this leaves them alone and goes on
            // to the next field.
            case FieldKind::Signature: continue;
            case FieldKind::CheckBox:
                // Any text accepted as on is replaced by the box's own on state: with on state
                // "Yes", the text " yes " stores "Yes". Everything else clears the box.
                if (quorvant_xfa::data::values::is_on(text, info.on_name) ||
                    same_letters(trim(text), info.on_name))
                    fresh = {info.on_name};
                // Only on or off is compared, not the stored name.
                same = fresh.empty() == info.values.empty();
                break;
            case FieldKind::Radio:
                // Blank text leaves the group with nothing selected; other text is taken as the
                // selected state without checking that it exists.
                if (const auto t = trim(text); !t.empty()) fresh = {std::string(t)};
                same = (fresh.empty() && info.values.empty()) ||
                       (!fresh.empty() && !info.values.empty() && fresh[0] == info.values[0]);
                break;
            case FieldKind::List:
                if (info.multi_select) {
                    // One selected entry per line; the comparison depends on order, so the same
                    // entries in another order count as a change.
                    fresh = lines_of(text);
                    same = fresh == info.values;
                    break;
                }
                // A list with single selection takes the text whole, as a text field does.
                [[fallthrough]];
            case FieldKind::Text:
            case FieldKind::Combo:
                fresh = {std::string(text)};
                // A field without a value equals empty text, so clearing an empty field changes
                // nothing.
                same = (info.values.empty() && text.empty()) ||
                       (!info.values.empty() && info.values[0] == text);
                break;
        }
        // The data receives the normalised value of the deciding field, not the raw text: a box
        // gives its on state or nothing, a multiple selection its cleaned lines.
        if (name == own) {
            if (info.field_kind == FieldKind::CheckBox)
                data_text = fresh.empty() ? std::string() : info.on_name;
            else
                data_text = join(fresh);
        }
        if (!same) {
            changed = true;
            // Copied into the cache first, since the next line moves `fresh` away.
            info.values = fresh;
            s.value_changes.insert_or_assign(name, std::move(fresh));
        }
    }

    // Without a data path there is no data to keep in step. A field whose data holds nothing
    // shows its default: set to that very text it shows the same, and writing the text into
    // the data would make the first such click (not the next) change the document.
    const std::string stored = current_text(s.data, path);
    // A lambda so that the live form is consulted only if the two cheaper tests before it in the
    // condition fail.
    const auto shows_already = [&] {
        if (!stored.empty()) return false;
        const FormNode* node = find_field(live().root, som, 0);
        return node != nullptr && node->value == data_text;
    };
    if (path.empty() || data_text == stored || shows_already()) {
        // Counted once per call, however many fields share the value.
        if (changed) ++s.changes.field_values;
        return {};
    }
    s.ensure_data();
    DataOp op{DataOp::Set{path, data_text}};
    s.data->apply(op);
    s.data_ops.push_back(std::move(op));
    // One changed value does not need a new form: the cached one is refreshed in place, and
    // dropped only if that fails.
    if (s.form) {
        const auto refreshed = quorvant_xfa::script::refresh_value(s.form->root, s.tmpl, &*s.data, som);
        if (!refreshed) s.form.reset();
    }
    ++s.changes.field_values;
    return {};
}

// Stores one access or presence override and lays the form out at once; `apply` handles a batch
// itself in order to lay out once at the end. Setting the text already stored returns early and
// uses up no layout.
quorvant_core::Result<void, std::string> Runner::set_override(bool access, std::string_view som,
                                                              std::string_view text) {
    auto& s = *s_;
    auto& map = access ? s.overrides.access : s.overrides.presence;
    const std::string key(som);
    if (auto it = map.find(key); it != map.end() && it->second == text) return {};
    map.insert_or_assign(key, std::string(text));
    s.overrides_dirty = true;
    ++s.changes.objects;
    s.form.reset();
    return relayout();
}

// Describes a repeated element in both worlds: `container` is the form SOM up to the last dot,
// while `parent` and `last` come from the data path. "form.rows.row[2]" has the container
// "form.rows"; without a data path there is no result.
std::optional<InstanceSplit> split_instance(const quorvant_xfa::Template& tmpl,
                                            std::string_view som) {
    DataPath path = quorvant_xfa::data::path::data_path(tmpl, som);
    if (path.empty()) return std::nullopt;
    InstanceSplit out;
    out.last = std::move(path.back());
    path.pop_back();
    out.parent = std::move(path);
    const auto dot = som.rfind('.');
    out.container = dot == std::string_view::npos ? std::string() : std::string(som.substr(0, dot));
    return out;
}

// Looks below `node` but never tests `node` itself, so a caller has to check the root on its own.
const FormNode* find_container(const FormNode& node, std::string_view som, std::size_t depth) {
    if (depth >= quorvant_xfa::script::kMaxWalkDepth) return nullptr;
    for (const auto& child : node.children) {
        if (child.som == som && child.kind != kFieldKind) return &child;
        if (const auto* found = find_container(child, som, depth + 1)) return found;
    }
    return nullptr;
}

// Removes the indexes, so "a[0].b[12]" becomes "a.b". An opening bracket without a closing one
// cuts off the rest.
std::string plain_som(std::string_view som) {
    std::string out;
    out.reserve(som.size());
    for (std::size_t i = 0; i < som.size(); ++i) {
        if (som[i] == '[') {
            const auto close = som.find(']', i);
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        out += som[i];
    }
    return out;
}

// Matches if the parts of the expression stand next to each other anywhere in the field's SOM,
// indexes ignored. "$form.f.row" becomes f, row and matches "f.row[1].qty", so naming a container
// covers all the fields in it, in every instance.
bool reset_matches(std::string_view expression, std::string_view field_som) {
    std::string expr = plain_som(trim(expression));
    const std::string field = plain_som(field_som);
    std::string_view e = expr;
    if (e.starts_with("xfa.form."))
        e.remove_prefix(9);
    else if (e.starts_with("$form."))
        e.remove_prefix(6);
    // These parts are views into `expr` and `field`, which is why both strings are kept as locals.
    const auto want = parts_of(e);
    const auto have = parts_of(field);
    // An empty expression matches nothing; the length test also keeps the subtraction-free loop
    // bound below meaningful.
    if (want.empty() || want.size() > have.size()) return false;
    for (std::size_t i = 0; i + want.size() <= have.size(); ++i)
        if (std::equal(want.begin(), want.end(), have.begin() + static_cast<std::ptrdiff_t>(i)))
            return true;
    return false;
}

// Resets the named fields, or all of them when the list is empty, then copies the resulting values
// into the data so that both sides agree. The data changes stay queued until the next `flush`.
quorvant_core::Result<void, std::string> Runner::reset(std::span<const std::string> names) {
    auto& s = *s_;
    // Pending changes go into the document first; left queued, they would be written later and
    // undo the reset.
    QV_TRY(flush());
    const auto entries = by_som();
    std::optional<std::vector<std::string>> targets;  // none: every field
    std::set<std::string> reset_names;
    if (!names.empty()) {
        targets.emplace();
        for (const auto& [som, name] : entries)
            if (std::any_of(names.begin(), names.end(),
                            [&](const std::string& n) { return reset_matches(n, som); }))
                if (reset_names.insert(name).second) targets->push_back(name);
    }
    // A list that names no field resets none: the forms library reads no list as all fields.
    if (!targets || !targets->empty()) {
        auto done = quorvant_forms::values::reset(s.doc, targets);
        if (!done) return std::unexpected(done.error().message());
    }
    // The cached values date from before the reset; the loop below needs those the document holds
    // now.
    s.field_cache.reset();
    const auto& infos = fields();
    for (const auto& [som, name] : entries) {
        if (targets && !reset_names.contains(name)) continue;
        auto it = infos.find(name);
        if (it == infos.end()) continue;
        const FieldInfo& info = it->second;
        if (info.field_kind == FieldKind::PushButton || info.field_kind == FieldKind::Signature)
            continue;
        // The same text form that `set_value` stores: the on state for a ticked box, otherwise the
        // values joined by line breaks.
        const std::string text = info.field_kind == FieldKind::CheckBox
                                     ? (info.values.empty() ? std::string() : info.on_name)
                                     : join(info.values);
        const DataPath path = quorvant_xfa::data::path::data_path(s.tmpl, som);
        // Fields without a data path have nothing to update, and equal text is skipped so that it
        // neither queues an operation nor counts as a change.
        if (path.empty() || text == current_text(s.data, path)) continue;
        data_op(DataOp{DataOp::Set{path, text}});
        ++s.changes.field_values;
    }
    s.form.reset();
    return {};
}

// Writes what is pending into the document in a fixed order: data, field values, overrides. With
// nothing pending it does no work, so callers may call it freely.
quorvant_core::Result<void, std::string> Runner::flush() {
    auto& s = *s_;
    bool wrote_data = false;
    if (!s.data_ops.empty()) {
        // The queue is emptied before the write, so a failed write does not leave its operations
        // behind for the next flush.
        auto ops = std::exchange(s.data_ops, {});
        std::optional<quorvant_cos::ObjRef> remembered;
        // The stream used by an earlier write is passed along. Its generation is checked to fit 16
        // bits first, as the cast would otherwise name a different object.
        if (const auto& st = s.ctx.data_write_state; st && st->second <= 0xFFFF)
            remembered = quorvant_cos::ObjRef{st->first, static_cast<std::uint16_t>(st->second)};
        auto written = quorvant_xfa::data::write::write_data_ops(s.doc, ops, remembered);
        if (!written) return std::unexpected(written.error().message());
        if (written->stream)
            s.ctx.data_write_state = quorvant_xfa::DataState{written->stream->num, written->stream->generation};
        console(written->notes);
        wrote_data = true;
    }
    if (!s.value_changes.empty()) {
        auto values = std::exchange(s.value_changes, {});
        std::vector<quorvant_forms::scripting::FieldChange> changes;
        changes.reserve(values.size());
        for (auto& [name, list] : values) {
            quorvant_forms::scripting::FieldChange c;
            c.name = name;
            c.value = std::move(list);
            changes.push_back(std::move(c));
        }
        if (auto r = quorvant_forms::scripting::apply_changes(s.doc, changes, ""); !r)
            return std::unexpected(r.error().message());
        quorvant_forms::scripting::NoScripts none;
        if (auto r = quorvant_forms::values::recalculate_with(s.doc, none); !r)
            return std::unexpected(r.error().message());
        // Applying the changes and recalculating can alter fields other than the ones set here, so
        // all are read again.
        s.field_cache.reset();
    }
    if (s.overrides_dirty) {
        if (auto r = quorvant_xfa::script::set_overrides(s.doc, s.overrides); !r)
            return std::unexpected(r.error().message());
        // Cleared only after the write succeeds, so after an error the overrides are still due.
        s.overrides_dirty = false;
    }
    // The data is read back from the document once all writes are done, and the form built on the
    // former data is dropped.
    if (wrote_data) {
        s.data = quorvant_xfa::script::data_of(s.doc);
        s.form.reset();
    }
    return {};
}

// Flushes, lays the form out again and drops every cache that depends on the layout. Past the
// limit it reports success without laying out, so scripts that keep asking for a layout cannot
// loop for ever.
quorvant_core::Result<void, std::string> Runner::relayout() {
    auto& s = *s_;
    if (s.relayouts >= kMaxRelayouts) {
        // The flag makes the message appear once, not on each further request.
        if (!s.relayout_pending) {
            s.relayout_pending = true;
            s.error_line(fmt::format(
                "The form's scripts asked to lay it out again more than {} times; the form is "
                "laid out once more when they finish",
                kMaxRelayouts));
        }
        return {};
    }
    // Counted before the work, so an attempt that fails also uses up one of the allowed layouts.
    ++s.relayouts;
    // The layout works from the document, so queued values, instances and overrides must be
    // written there first.
    QV_TRY(flush());
    auto report = quorvant_xfa::script::rerender(s.doc, s.tmpl);
    if (!report) return std::unexpected(report.error().message());
    console(report->warnings);
    QV_TRY(xfa_form::xfa_redraw(s.doc));
    const auto undrawn = xfa_form::undrawn_field_warnings(s.doc);
    console(undrawn);
    // Warnings about undrawn fields go both to the console and into the stored report, like those
    // of the layout itself.
    report->warnings.insert(report->warnings.end(), undrawn.begin(), undrawn.end());
    s.last_layout = std::move(*report);
    // The new layout may have added, removed or renamed fields, so names, bindings, values and
    // form are all built afresh on next use.
    s.som_names.reset();
    s.path_fields.clear();
    s.field_cache.reset();
    s.form.reset();
    return {};
}

// Carries out the effects in order. An error stops at that effect; the changes already queued by
// earlier ones remain. Layout is put off to the end so that many effects cost one.
quorvant_core::Result<void, std::string> Runner::apply(const XfaEvent& event,
                                                       std::span<const XfaEffect> effects) {
    auto& s = *s_;
    // The instances the effects change, counted before any of them applies.
    std::map<std::pair<std::string, std::string>, std::uint64_t> counts;
    for (const auto& e : effects) {
        const auto code = e.code();
        if (code != XfaEffect::Code::add_instance && code != XfaEffect::Code::remove_instance)
            continue;
        // Elements without a data path are skipped here, and again in the loop below, so those
        // effects do nothing.
        const auto split = split_instance(s.tmpl, e.first());
        if (!split) continue;
        auto key = std::make_pair(split->container, split->last.name);
        // Several effects on one list share a single starting count.
        if (counts.contains(key)) continue;
        const FormNode& root = live().root;
        const FormNode* container = nullptr;
        // The root is tested here because `find_container` starts with the children.
        if ((split->container.empty() || root.som == split->container) && root.kind != kFieldKind)
            container = &root;
        else
            container = find_container(root, split->container, 0);
        // Counts the children by name; a container that is not found gives 0.
        std::uint64_t n = 0;
        if (container)
            for (const auto& c : container->children) n += c.name == split->last.name ? 1 : 0;
        counts.emplace(std::move(key), n);
    }

    bool wants_relayout = false;
    const bool click = event.activity == "click";
    for (const auto& e : effects) {
        const auto code = e.code();
        // Requests that reach outside the form are dropped with a console line unless a click
        // caused them. A beep or message box is let through for any event.
        if (!forbidden_words(code).empty() && !click) {
            s.console_line(fmt::format("{} ({}): a script may only {} when a button is clicked; ignored",
                                       event.som, event.activity, forbidden_words(code)));
            continue;
        }
        switch (code) {
            case XfaEffect::Code::set_value: {
                const auto& v = std::get<effect::SetValue>(e.payload);
                QV_TRY(set_value(v.som, v.value));
                break;
            }
            case XfaEffect::Code::set_presence:
            case XfaEffect::Code::set_access: {
                const bool access = code == XfaEffect::Code::set_access;
                const std::string_view som = e.first();
                const std::string_view text = e.second();
                auto& map = access ? s.overrides.access : s.overrides.presence;
                // An unchanged override must not ask for a layout; this leaves the switch, not the
                // loop.
                if (auto it = map.find(std::string(som)); it != map.end() && it->second == text) break;
                map.insert_or_assign(std::string(som), std::string(text));
                s.overrides_dirty = true;
                ++s.changes.objects;
                s.form.reset();
                wants_relayout = true;
                break;
            }
            case XfaEffect::Code::add_instance:
            case XfaEffect::Code::remove_instance: {
                const auto split = split_instance(s.tmpl, e.first());
                if (!split) break;
                // A reference, so each effect updates the running count for the next one.
                auto& n = counts[{split->container, split->last.name}];
                const std::uint64_t index = split->last.index;
                if (code == XfaEffect::Code::add_instance) {
                    // Covers both the index asked for and one more than there are. With two rows,
                    // an add at index 2 gives max(3, 3) = 3; a second add at index 2 gives max(3,
                    // 4) = 4.
                    const std::uint64_t want = std::max(index + 1, n + 1);
                    n += 1;
                    data_op(DataOp{DataOp::Instances{split->parent, split->last.name, want}});
                } else {
                    // With three rows, removing index 1 first states the count 3, then removes
                    // index 1 and leaves the running count at 2. The order matters: the count is
                    // the one from before the removal.
                    const std::uint64_t before = n;
                    // The count is unsigned, so taking one from 0 would wrap to a huge number.
                    n = n > 0 ? n - 1 : 0;
                    data_op(DataOp{DataOp::Instances{split->parent, split->last.name, before}});
                    DataPath gone = split->parent;
                    gone.push_back({split->last.name, index});
                    data_op(DataOp{DataOp::Remove{std::move(gone)}});
                }
                ++s.changes.rows;
                wants_relayout = true;
                break;
            }
            case XfaEffect::Code::message_box:
                s.message(std::get<effect::MessageBox>(e.payload).text);
                break;
            case XfaEffect::Code::reset_data:
                QV_TRY(reset(std::get<effect::ResetData>(e.payload).names));
                break;
            case XfaEffect::Code::show_panel:
                s.out().requests.emplace_back(
                    request::ShowPanel{std::get<effect::ShowPanel>(e.payload).panel});
                break;
            case XfaEffect::Code::print: s.out().requests.emplace_back(request::Print{}); break;
            case XfaEffect::Code::save: s.out().requests.emplace_back(request::SaveAs{}); break;
            case XfaEffect::Code::open_url:
                s.out().requests.emplace_back(
                    request::LaunchUrl{std::get<effect::OpenUrl>(e.payload).url});
                break;
            case XfaEffect::Code::set_focus: {
                const auto& names = by_som();
                // Focus is requested by field name; a SOM without a field makes no request.
                if (auto it = names.find(std::get<effect::SetFocus>(e.payload).som); it != names.end())
                    s.out().requests.emplace_back(request::SetFocus{it->second});
                break;
            }
            case XfaEffect::Code::beep: s.out().requests.emplace_back(request::Beep{}); break;
            // Accepted without any action at this point.
            case XfaEffect::Code::recalculate: break;
            case XfaEffect::Code::relayout: wants_relayout = true; break;
        }
    }
    // One layout serves all effects of the event, and it flushes them too. Without it, values that
    // were set stay queued for a later flush.
    if (wants_relayout) QV_TRY(relayout());
    return {};
}

}  // namespace quorvant_engine::xfa
