#include "xfa_form.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_forms/appearance_text.hpp"
#include "quorvant_forms/appearances.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/image.hpp"
#include "quorvant_xfa/service.hpp"
#include "utf8.hpp"

namespace quorvant_engine::xfa_form {

namespace {

using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;
using quorvant_xfa::data::values::FieldData;

// A field name quoted as messages show it: quotes and backslashes escaped, controls and
// invisible characters as escapes.
std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (const char32_t c : utf8::decode(name))
        // The single quote needs no escape inside double quotes.
        out += c == U'\'' ? std::string("'") : quorvant_fonts::debug_escape(c);
    return out + "\"";
}

bool is_signed_signature(const quorvant_cos::document::Document& doc,
                         const quorvant_forms::Field& field) {
    if (field.kind != quorvant_forms::FieldKind::Signature) return false;
    const auto obj = doc.get(field.reference.num);
    const auto* d = obj->as_dict();
    if (!d) {
        if (const auto* s = obj->as_stream()) d = &s->dict;
    }
    return d && d->get("V");
}

std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += '\n';
        out += values[i];
    }
    return out;
}

FieldData data_of(const Field& field) {
    switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List: return {FieldData::Text{joined(field.value)}};
    case FieldKind::CheckBox: return {FieldData::Check{!field.value.empty()}};
    case FieldKind::Radio:
        return {FieldData::Radio{field.value.empty() ? std::nullopt
                                                     : std::optional(field.value.front())}};
    case FieldKind::PushButton:
    case FieldKind::Signature: break;
    }
    return {FieldData::Other{}};
}

std::vector<FieldDatum> data_of(const std::vector<Field>& fields) {
    std::vector<FieldDatum> out;
    out.reserve(fields.size());
    for (const auto& f : fields) out.push_back({f.name, data_of(f), f.reference});
    return out;
}

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.substr(0, 1))) s.remove_prefix(1);
    while (!s.empty() && blank(s.substr(s.size() - 1))) s.remove_suffix(1);
    return s;
}

// Bit 22 of /Ff: a list that takes several items.
constexpr std::uint32_t kMultiSelect = 1u << 21;

// The selection a text datum asks of a combo box or list box, in export values.
std::vector<std::string> selection_of(const Field& field, std::string_view text) {
    std::vector<std::string> items;
    if (field.flags & kMultiSelect) {
        std::size_t at = 0;
        while (at <= text.size()) {
            auto end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            auto line = text.substr(at, end - at);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (auto item = trimmed(line); !item.empty()) items.emplace_back(item);
            at = end + 1;
        }
    } else if (auto item = trimmed(text); !item.empty()) {
        // An empty datum chooses nothing: no item, as an empty field holds.
        items.emplace_back(item);
    }
    for (auto& item : items) {
        for (const auto& [export_value, display] : field.options) {
            if (export_value == item || display == item) {
                item = export_value;
                break;
            }
        }
    }
    return items;
}

// The appearance state a radio group's datum chooses. A group made elsewhere names its buttons'
// states by place (0, 1, …) and gives their values in a parallel /Opt: the datum holds such a
// value, so the button /Opt gives it to is the one chosen, whatever states share its name.
std::string chosen_state(const Field& field, const std::string& value) {
    if (field.options.size() == field.widgets.size())
        for (std::size_t i = 0; i < field.options.size(); ++i)
            if (field.options[i].first == value && field.widgets[i].on_state)
                return *field.widgets[i].on_state;
    return value;
}

// The value a datum sets on its field, none when the field holds it already.
std::optional<FieldValue> new_value(const Field& field, const FieldData& data) {
    if (const auto* text = std::get_if<FieldData::Text>(&data.value)) {
        if (field.kind == FieldKind::Combo || field.kind == FieldKind::List) {
            auto items = selection_of(field, text->text);
            if (items == field.value) return std::nullopt;
            return FieldValue::Choice{std::move(items)};
        }
        // Only a real difference counts: the layout shows a datum without the blanks around
        // it, so a field that holds "Anna" already holds the datum "Anna ".
        if (trimmed(joined(field.value)) == trimmed(text->text)) return std::nullopt;
        return FieldValue::Text{text->text};
    }
    if (const auto* check = std::get_if<FieldData::Check>(&data.value)) {
        if (check->on == !field.value.empty()) return std::nullopt;
        return FieldValue::Check{check->on};
    }
    if (const auto* radio = std::get_if<FieldData::Radio>(&data.value)) {
        const auto state = radio->value ? std::optional(chosen_state(field, *radio->value)) : std::nullopt;
        if (field.value.empty() ? !state : state == field.value.front()) return std::nullopt;
        return FieldValue::Radio{state};
    }
    return std::nullopt;
}

// Whether a datum's content differs from what its field shows, for the count of values a
// conversion to a static form loses.
bool differs(const Field& field, const FieldData& data) {
    if (const auto* text = std::get_if<FieldData::Text>(&data.value))
        return joined(field.value) != text->text && !blank(text->text);
    if (const auto* check = std::get_if<FieldData::Check>(&data.value))
        return check->on != !field.value.empty();
    if (const auto* radio = std::get_if<FieldData::Radio>(&data.value)) {
        if (field.value.empty() && !radio->value) return false;
        return field.value.empty() || !radio->value ||
               field.value.front() != chosen_state(field, *radio->value);
    }
    return false;
}

// The first field of each full name.
std::unordered_map<std::string, const Field*> first_by_name(const std::vector<Field>& fields) {
    std::unordered_map<std::string, const Field*> out;
    out.reserve(fields.size());
    for (const auto& f : fields) out.emplace(f.name, &f);
    return out;
}

// The value that empties a field, none for the kinds an import leaves alone.
std::optional<FieldValue> empty_value(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text: return FieldValue::Text{};
    case FieldKind::CheckBox: return FieldValue::Check{false};
    case FieldKind::Radio: return FieldValue::Radio{std::nullopt};
    case FieldKind::Combo:
    case FieldKind::List: return FieldValue::Choice{};
    case FieldKind::PushButton:
    case FieldKind::Signature: break;
    }
    return std::nullopt;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where a UTF-8 text may be cut at `limit` bytes: `limit` itself unless that falls inside a
// character, then the whole text.
std::string_view head_of(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    if ((static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) return text;
    return text.substr(0, limit);
}

}  // namespace

std::vector<FieldDatum> xfa_field_data(const Services& services, const Doc& doc) {
    return data_of(services.forms->fields_kept(doc, nullptr)->fields);
}

namespace {

using quorvant_cos::document::ObjectOrigin;
using quorvant_cos::document::ObjectPtr;

// What a write of every field's value into a form's datasets left: the packet stream it stored
// (held, so that no other object takes its address), the records it wrote, where each record's
// field object read from, and the template it read their data paths through. A later write
// over that very stream, through the same template, writes only the records that changed: the
// others' data nodes hold their values already, so the stored data comes out the same.
struct DataMemo {
    ObjectPtr stream;
    // The document's file: a memo of a closed document is dropped.
    std::weak_ptr<const std::vector<std::uint8_t>> file;
    std::shared_ptr<const quorvant_xfa::Template> given;  // the template passed in, when one was
    // Else where the template packet parsed into `own` read from.
    std::optional<std::pair<std::uint32_t, ObjectOrigin>> template_packet;
    std::shared_ptr<const quorvant_xfa::Template> own;
    std::vector<FieldDatum> records;
    std::vector<ObjectOrigin> origins;
};

// The memos of the last few forms written; the least recently written goes first.
constexpr std::size_t kDataMemos = 4;

class DataMemos {
  public:
    std::optional<DataMemo> take(const ObjectPtr& stream) {
        const std::lock_guard lock(mutex_);
        for (auto it = memos_.begin(); it != memos_.end(); ++it) {
            if (it->stream != stream) continue;
            DataMemo found = std::move(*it);
            memos_.erase(it);
            return found;
        }
        return std::nullopt;
    }
    void put(DataMemo memo) {
        const std::lock_guard lock(mutex_);
        std::erase_if(memos_, [](const DataMemo& m) { return m.file.expired(); });
        memos_.push_back(std::move(memo));
        if (memos_.size() > kDataMemos) memos_.erase(memos_.begin());
    }

  private:
    std::mutex mutex_;
    std::vector<DataMemo> memos_;
};

DataMemos& data_memos() {
    static DataMemos memos;
    return memos;
}

// The object number of the XFA packet named `name` when the XFA entry is an array holding it
// by reference; none otherwise.
std::optional<std::uint32_t> packet_number(const Doc& doc, std::string_view name) {
    const auto xfa = quorvant_forms::read::acroform_value(doc, "XFA");
    const auto* items = xfa ? xfa->as_array() : nullptr;
    if (items == nullptr) return std::nullopt;
    for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
        const auto* text = (*items)[i].as_string();
        if (text == nullptr || text->to_text() != name) continue;
        const auto ref = (*items)[i + 1].as_ref();
        if (!ref) return std::nullopt;
        return ref->num;
    }
    return std::nullopt;
}

// What keep_for_data_writes kept of each document for its first write, the least recently
// kept first: the facts a record takes from its field's objects, and the template the open
// parsed with where it read from.
// The first write made ahead: every field's value as the open left it merged into the data
// through the open's template, not stored, with the records and where each record's field
// object read from. The first write then merges only the records changed since into that text,
// as a later write does into the stream an earlier one stored.
struct FirstWrite {
    std::vector<FieldDatum> records;
    std::vector<ObjectOrigin> origins;
    quorvant_xfa::data::write::MergedAhead merged;
    ObjectOrigin packet_from;  // where the datasets packet merged into read from
    // The records whose empty value made no node. A write of every value makes no node for an
    // empty value either, and a node made for a value is made in its record's place: a record
    // changed from or to an empty value is written by a write of every value instead.
    std::unordered_set<std::string> unmade;
};

// Whether the first write made ahead can take `wants`, the records changed since it was made.
bool takes(const FirstWrite& ahead, const std::vector<quorvant_xfa::data::values::Want>& wants) {
    return std::none_of(wants.begin(), wants.end(), [&](const auto& w) {
        return w.value.empty() || ahead.unmade.contains(w.som);
    });
}

struct WriterStart {
    std::weak_ptr<const std::vector<std::uint8_t>> file;
    std::shared_ptr<quorvant_xfa::data::values::WantFacts> facts;
    std::shared_ptr<const quorvant_xfa::Template> parsed;
    std::optional<std::pair<std::uint32_t, ObjectOrigin>> parsed_from;
    std::shared_ptr<const FirstWrite> first_write;
};

constexpr std::size_t kWriterStarts = 4;

class WriterStarts {
  public:
    // The facts kept for `doc`'s document, taken out (none when there are none), and the
    // template the open parsed, with the first write made through it, while its packet reads
    // as it did.
    std::shared_ptr<quorvant_xfa::data::values::WantFacts> take(
        const Doc& doc, std::optional<std::uint32_t> template_num,
        std::shared_ptr<const quorvant_xfa::Template>& parsed,
        std::shared_ptr<const FirstWrite>& first_write) {
        const std::lock_guard lock(mutex_);
        const auto file = doc.file();
        for (auto it = starts_.begin(); it != starts_.end(); ++it) {
            if (it->file.lock() != file) continue;
            if (template_num && it->parsed_from && it->parsed_from->first == *template_num &&
                it->parsed_from->second.holds(doc, *template_num)) {
                parsed = it->parsed;
                first_write = it->first_write;
            }
            auto facts = std::move(it->facts);
            starts_.erase(it);
            return facts;
        }
        return nullptr;
    }
    void put(WriterStart start) {
        const std::lock_guard lock(mutex_);
        std::erase_if(starts_, [&](const WriterStart& s) {
            return s.file.expired() || s.file.lock() == start.file.lock();
        });
        starts_.push_back(std::move(start));
        if (starts_.size() > kWriterStarts) starts_.erase(starts_.begin());
    }

  private:
    std::mutex mutex_;
    std::vector<WriterStart> starts_;
};

WriterStarts& writer_starts() {
    static WriterStarts starts;
    return starts;
}

std::string data_path_key(const quorvant_xfa::data::DataPath& path) {
    std::string key;
    for (const auto& step : path) key += fmt::format("{}:{}/{};", step.name.size(), step.name, step.index);
    return key;
}

// Whether no two records write the same data node and none writes a node inside another's:
// only then does each record's node hold its own value whatever the order of the writes.
bool apart(const std::vector<quorvant_xfa::data::values::Want>& wants) {
    std::vector<std::string> keys;
    keys.reserve(wants.size());
    for (const auto& w : wants) keys.push_back(data_path_key(w.path));
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (keys[i].starts_with(keys[i - 1])) return false;
    return true;
}

// The records of `records` a write over `memo`'s stream has to make again: those whose value
// or field object changed since.
std::optional<std::vector<FieldDatum>> changed_records(const std::vector<FieldDatum>& written,
                                                       const std::vector<ObjectOrigin>& origins,
                                                       const Doc& doc,
                                                       const std::vector<FieldDatum>& records) {
    if (records.size() != written.size() || origins.size() != written.size()) return std::nullopt;
    std::vector<FieldDatum> out;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& now = records[i];
        const auto& then = written[i];
        if (now.name != then.name || now.reference != then.reference) return std::nullopt;
        if (now.data == then.data && origins[i].holds(doc, now.reference.num)) continue;
        out.push_back(now);
    }
    return out;
}

std::vector<ObjectOrigin> origins_of(const Doc& doc, const std::vector<FieldDatum>& records) {
    std::vector<ObjectOrigin> out;
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(ObjectOrigin::of(doc, r.reference.num));
    return out;
}

}  // namespace

std::optional<std::pair<std::uint32_t, ObjectOrigin>> template_origin(const Doc& doc) {
    const auto num = packet_number(doc, "template");
    if (!num) return std::nullopt;
    return std::pair{*num, ObjectOrigin::of(doc, *num)};
}

void keep_for_data_writes(const Services& services, const Doc& doc,
                          std::shared_ptr<const quorvant_xfa::Template> parsed,
                          std::optional<std::pair<std::uint32_t, ObjectOrigin>> parsed_from) {
    WriterStart start;
    start.file = doc.file();
    start.facts = std::make_shared<quorvant_xfa::data::values::WantFacts>();
    auto records = xfa_field_data(services, doc);
    start.facts->learn(doc, records);
    if (parsed && parsed_from) {
        // Only where no two records write the same node, or one inside another's, can the
        // records changed later be merged over it alone.
        auto wants = quorvant_xfa::data::values::wanted(doc, records, parsed.get(),
                                                        start.facts.get());
        std::unordered_set<std::string> unmade;
        for (const auto& w : wants)
            if (w.value.empty()) unmade.insert(w.som);
        if (apart(wants)) {
            const quorvant_xfa::data::merge::DatasetsChange change{
                quorvant_xfa::data::merge::DatasetsChange::Values{std::move(wants)}};
            if (auto merged = quorvant_xfa::data::write::merge_ahead(doc, std::span(&change, 1))) {
                auto origins = origins_of(doc, records);
                const auto packet_from = ObjectOrigin::of(doc, merged->packet_num);
                start.first_write = std::make_shared<const FirstWrite>(
                    FirstWrite{std::move(records), std::move(origins), std::move(*merged),
                               packet_from, std::move(unmade)});
            }
        }
        start.parsed = std::move(parsed);
        start.parsed_from = std::move(parsed_from);
    }
    writer_starts().put(std::move(start));
    // The first commit changes a field of the list the document's state still holds.
    quorvant_forms::read::keep_spare_copy(doc);
}

quorvant_core::Result<std::vector<std::string>, std::string> xfa_sync_datasets(
    const Services& services, Doc& doc, const std::shared_ptr<const quorvant_xfa::Template>& form,
    std::optional<quorvant_cos::ObjRef>& remembered) {
    namespace write = quorvant_xfa::data::write;
    const auto records = xfa_field_data(services, doc);
    const auto stream_ref = write::datasets_stream_ref(doc);
    const ObjectPtr stream = stream_ref ? doc.get(stream_ref->num) : nullptr;
    auto memo = stream ? data_memos().take(stream) : std::nullopt;
    const auto template_num = form ? std::nullopt : packet_number(doc, "template");
    if (memo && (form ? memo->given != form
                      : !template_num || !memo->template_packet ||
                            memo->template_packet->first != *template_num ||
                            !memo->template_packet->second.holds(doc, *template_num)))
        memo.reset();
    // What the open kept serves the first write after it; later ones narrow through the memo.
    std::shared_ptr<const quorvant_xfa::Template> opened;
    std::shared_ptr<const FirstWrite> first_write;
    const auto facts = writer_starts().take(doc, template_num, opened, first_write);
    std::shared_ptr<const quorvant_xfa::Template> own;
    if (memo) {
        own = memo->own;
    } else if (!form) {
        // The open's reading of the template while its packet stands, else the writer's own,
        // made here so that it is kept.
        if (opened)
            own = opened;
        else if (auto read = quorvant_xfa::script::template_of(doc))
            own = std::make_shared<const quorvant_xfa::Template>(std::move(*read));
    }
    const quorvant_xfa::Template* used = form ? form.get() : own.get();
    std::optional<std::vector<FieldDatum>> changed;
    if (memo) {
        changed = changed_records(memo->records, memo->origins, doc, records);
    } else if (first_write && !form && own == opened &&
               first_write->packet_from.holds(doc, first_write->merged.packet_num)) {
        changed = changed_records(first_write->records, first_write->origins, doc, records);
        if (!changed) first_write.reset();
    } else {
        first_write.reset();
    }
    auto wants = quorvant_xfa::data::values::wanted(doc, changed ? *changed : records, used,
                                                    facts.get());
    if (!memo && first_write && changed && !takes(*first_write, wants)) {
        first_write.reset();
        changed.reset();
        wants = quorvant_xfa::data::values::wanted(doc, records, used, facts.get());
    }
    const bool narrow = changed.has_value();
    // The write made ahead is stored even when no record changed since.
    const bool ahead = narrow && !memo && first_write;
    // The records of a write made ahead were found apart when it was made.
    const bool whole_apart = ahead || (!narrow && apart(wants));
    write::DatasetsWrite written;
    if (!narrow || !wants.empty() || ahead) {
        const quorvant_xfa::data::merge::DatasetsChange change{
            quorvant_xfa::data::merge::DatasetsChange::Values{std::move(wants)}};
        auto stored = write::rewrite(doc, std::span(&change, 1), remembered,
                                     ahead ? &first_write->merged : nullptr);
        if (!stored) return std::unexpected(stored.error().message());
        written = std::move(*stored);
    } else {
        // Nothing to write: the stream already holds every value.
        written.stream = stream_ref;
    }
    if (written.stream) remembered = written.stream;
    // Kept only after a write that said nothing: notes of a refused or partial write would
    // otherwise not be said again. A write that found every value in place stored nothing, and
    // the stream it read holds them all.
    const auto holding = written.stream ? written.stream
                                        : written.notes.empty() ? stream_ref : std::nullopt;
    if (written.notes.empty() && holding && (narrow || whole_apart)) {
        DataMemo next;
        next.stream = doc.get(holding->num);
        next.file = doc.file();
        next.given = form;
        if (template_num)
            next.template_packet.emplace(*template_num, ObjectOrigin::of(doc, *template_num));
        next.own = std::move(own);
        next.origins = origins_of(doc, records);
        next.records = records;
        data_memos().put(std::move(next));
    }
    return std::move(written.notes);
}

quorvant_core::Result<std::vector<std::string>, std::string> xfa_values_from_datasets(
    const Services& services, Doc& doc) {
    const auto fields = services.forms->fields_with_adopted(doc).fields;
    const auto by_name = first_by_name(fields);
    const auto read = quorvant_xfa::data::values::read_values_with(doc, data_of(fields), nullptr);
    std::vector<std::pair<std::string, FieldValue>> changes;
    // A name shared by several fields is set once, from its first field's datum.
    std::unordered_set<std::string> seen;
    for (const auto& [name, data] : read) {
        const auto found = by_name.find(name);
        if (found == by_name.end() || !seen.insert(name).second) continue;
        if (auto value = new_value(*found->second, data)) changes.emplace_back(name, std::move(*value));
    }
    if (changes.empty()) return std::vector<std::string>{};
    auto set = services.forms->set_values(doc, changes);
    if (!set) return std::unexpected(set.error().message());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < changes.size() && i < set->size(); ++i)
        if ((*set)[i]) names.push_back(changes[i].first);
    return names;
}

quorvant_core::Result<void, EditError> xfa_after_data_change(Doc& doc, edit::run::EditCtx& ctx,
                                                             bool imported) {
    const Services& services = *ctx.services;
    // With a cached template the form is laid out again for the new data and, after an
    // import, its calculations run; their problems are the edit's error lines, not its failure.
    if (ctx.xfa_template) {
        xfa::XfaCtx run_ctx;
        run_ctx.output = &ctx.js_output;
        run_ctx.page_count = ctx.page_count;
        run_ctx.data_write_state = ctx.xfa_data_state;
        run_ctx.time_factor = ctx.script_time_factor == 0 ? 1 : ctx.script_time_factor;
        run_ctx.stopped = ctx.scripts_abandoned;
        std::optional<std::string> failed;
        {
            xfa::Runner runner(doc, *ctx.xfa_template, run_ctx, xfa::kBatchMs * run_ctx.time_factor);
            if (auto r = runner.relayout(); !r)
                failed = r.error();
            else if (imported)
                if (auto c = runner.calculates(); !c) failed = c.error();
            if (!failed)
                if (auto f = std::move(runner).finish(); !f) failed = f.error();
        }
        ctx.xfa_data_state = run_ctx.data_write_state;
        ctx.scripts_abandoned = ctx.scripts_abandoned || run_ctx.stopped;
        if (failed) ctx.js_output.errors.push_back(std::move(*failed));
    }
    auto changed = xfa_values_from_datasets(services, doc);
    if (!changed) {
        ctx.js_output.errors.push_back("The values in this form's XFA data could not be applied: " +
                                       changed.error());
    } else if (!changed->empty()) {
        ctx.js_output.console.push_back(
            fmt::format("{} field value(s) taken from the imported data", changed->size()));
    }
    if (!imported || ctx.xfa_template) return {};
    // A form without a template shows exactly the imported data: what it leaves out is emptied.
    const auto fields = services.forms->fields_with_adopted(doc).fields;
    std::unordered_set<std::string> covered;
    for (auto& [name, data] : quorvant_xfa::data::values::read_values_with(doc, data_of(fields), nullptr))
        covered.insert(std::move(name));
    quorvant_forms::scripting::NoScripts none;
    for (const auto& f : fields) {
        if (f.value.empty() || covered.contains(f.name)) continue;
        const auto empty = empty_value(f.kind);
        if (!empty) continue;
        if (auto r = services.forms->set_value_with(doc, f.name, *empty, none); !r)
            ctx.js_output.errors.push_back(
                fmt::format("{}: not emptied by the import: {}", f.name, r.error().message()));
    }
    return {};
}

void sync_xfa_state(const Services& services, document::Document& doc) {
    if (!doc.editor) return;
    auto record = services.xfa->existing_layout(doc.editor->doc);
    auto& notes = doc.form_notes;
    if (!record) {
        doc.xfa_report.reset();
        doc.form_template.reset();
        std::erase_if(notes, [](const std::string& n) { return !n.starts_with(kRemovedPrefix); });
        return;
    }
    if (!doc.xfa_report) {
        std::erase_if(notes, [](const std::string& n) { return n.starts_with(kRemovedPrefix); });
        // The form is laid out again (a conversion to a static form undone): its scripts, if
        // any, are the form's again.
        if (!doc.form_template && !doc.scripts_off)
            doc.form_template = xfa::scripted_template(doc.editor->doc);
    }
    doc.xfa_report = std::move(record);
}

bool is_xfa_data_file(std::string_view text) {
    std::string_view rest = head_of(text, 65'536);
    while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
    auto skip_space = [&] {
        while (!rest.empty() && space(rest.front())) rest.remove_prefix(1);
    };
    skip_space();
    for (int item = 0; item < 100; ++item) {
        std::string_view end;
        if (rest.starts_with("<?"))
            end = "?>";
        else if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<!"))
            end = ">";
        else
            break;
        const auto at = rest.find(end, 2);
        if (at == std::string_view::npos) return false;
        rest.remove_prefix(at + end.size());
        skip_space();
    }
    if (!rest.starts_with('<')) return false;
    rest.remove_prefix(1);
    const auto name_end = rest.find_first_of(" \t\r\n/>");
    std::string_view name = rest.substr(0, name_end);
    if (const auto colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return !name.empty() && name != "xfdf" && name != "html" && name != "body" && name != "fields";
}

std::optional<std::string> image_content_type(std::span<const std::uint8_t> bytes) {
    using quorvant_xfa::image::ImageKind;
    const auto kind = quorvant_xfa::image::kind(bytes);
    if (!kind) return std::nullopt;
    switch (*kind) {
    case ImageKind::Jpeg: return "image/jpeg";
    case ImageKind::Png: return "image/png";
    case ImageKind::Gif: return "image/gif";
    case ImageKind::Bmp: return "image/bmp";
    case ImageKind::Tiff: return "image/tiff";
    }
    return std::nullopt;
}

quorvant_core::Result<void, EditError> strip_xfa(Doc& doc, edit::run::EditCtx& ctx) {
    const Services& services = *ctx.services;
    // Counted before the conversion, which takes the data with it.
    const auto fields = services.forms->fields_with_adopted(doc).fields;
    const auto by_name = first_by_name(fields);
    std::uint64_t lost = 0;
    for (const auto& [name, data] : quorvant_xfa::data::values::read_values_with(doc, data_of(fields), nullptr)) {
        const auto found = by_name.find(name);
        if (found != by_name.end() && differs(*found->second, data)) ++lost;
    }
    auto stripped = services.xfa->strip(doc);
    if (!stripped) return std::unexpected(EditError::write_failed(stripped.error().message()));
    for (auto& note : stripped->notes()) ctx.notes.push_back(std::move(note));
    if (lost > 0)
        ctx.notes.push_back(fmt::format(
            "{} field(s) held a value other than the form's XFA data (data Quorvant could not read "
            "into them); the data's version is gone",
            lost));
    return {};
}

LayoutDeadline::LayoutDeadline(const open::LayoutBudget& budget) : budget_(budget), start_(now()) {}

std::chrono::steady_clock::time_point LayoutDeadline::now() const {
    return budget_.now ? budget_.now() : std::chrono::steady_clock::now();
}

void LayoutDeadline::report(float share) const {
    if (budget_.progress) budget_.progress->store(share, std::memory_order_relaxed);
}

bool LayoutDeadline::cancelled() const {
    return budget_.cancel && budget_.cancel->load(std::memory_order_relaxed);
}

std::optional<std::string> LayoutDeadline::spent() const {
    if (budget_.cancel && budget_.cancel->load(std::memory_order_relaxed))
        return std::string(open::kOpenCancelled);
    if (now() - start_ < budget_.limit) return std::nullopt;
    const auto ms = budget_.limit.count();
    return ms % 1000 == 0 ? fmt::format("it took longer than the {} seconds an open allows", ms / 1000)
                          : fmt::format("it took longer than the {} ms an open allows", ms);
}

namespace {

std::vector<std::string> warnings_of(
    const std::vector<std::pair<std::string, char32_t>>& undrawn) {
    std::vector<std::string> out;
    for (const auto& [name, c] : undrawn)
        out.push_back(fmt::format(
            "form field {} holds \"{}\" (U+{:04X}), which its font can't draw: it shows ? in its place",
            quoted_name(name), quorvant_fonts::debug_escape(c), static_cast<std::uint32_t>(c)));
    return out;
}

using quorvant_forms::author::look::DrawnAppearances;

// From this many fields on, a redraw draws the text appearances on several threads first.
constexpr std::size_t kDrawnAheadFrom = 256;
constexpr std::size_t kDrawnAheadChunk = 64;

// The text appearances of `fields` drawn ahead on `threads` threads, this one among them: each
// field's depend only on the document as the layout left it and on the field itself, and
// drawing them (the text fitted and compressed) is most of a redraw. An entry is left empty
// for the store pass to draw itself: other kinds, a field sharing a widget with another (the
// later one reads what the earlier stored), and every field not reached before Cancel.
std::vector<std::optional<DrawnAppearances>> drawn_ahead(const quorvant_cos::document::Document& doc,
                                                         const std::vector<Field>& fields,
                                                         const LayoutDeadline* deadline,
                                                         unsigned threads) {
    std::vector<std::optional<DrawnAppearances>> out(fields.size());
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    if (threads < 2 || fields.size() < kDrawnAheadFrom) return out;
    std::unordered_map<std::uint32_t, std::size_t> uses;
    for (const auto& field : fields)
        for (const auto& widget : field.widgets) ++uses[widget.reference.num];
    std::vector<char> alone(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
        alone[i] = std::all_of(fields[i].widgets.begin(), fields[i].widgets.end(),
                               [&](const auto& w) { return uses[w.reference.num] == 1; });
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    const auto draw = [&] {
        // Each thread reads the /DR fonts once for itself.
        const quorvant_forms::appearance::DrFontPass fonts(doc);
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t from = next.fetch_add(kDrawnAheadChunk, std::memory_order_relaxed);
            if (from >= fields.size()) return;
            if (deadline && deadline->cancelled()) {
                stop.store(true, std::memory_order_relaxed);
                return;
            }
            const std::size_t to = std::min(fields.size(), from + kDrawnAheadChunk);
            for (std::size_t i = from; i < to; ++i)
                if (alone[i]) out[i] = quorvant_forms::author::look::draw_text_appearances(doc, fields[i]);
        }
    };
    std::vector<std::future<void>> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t) helpers.push_back(std::async(std::launch::async, draw));
    } catch (const std::system_error&) {
        // Fewer threads to be had: those started and this one draw them all.
    }
    try {
        draw();
    } catch (...) {
        stop.store(true, std::memory_order_relaxed);
        for (auto& h : helpers) h.wait();
        throw;
    }
    for (auto& h : helpers) h.get();
    return out;
}

quorvant_core::Result<void, std::string> redraw_all(quorvant_cos::document::Document& doc,
                                                    const std::vector<Field>& fields,
                                                    const LayoutDeadline* deadline,
                                                    unsigned threads) {
    auto ahead = drawn_ahead(doc, fields, deadline, threads);
    // The pass changes no /DR font: each is read once for every field drawn with it.
    const quorvant_forms::appearance::DrFontPass fonts(doc);
    // The drawing of the fields is the layout's share from 0.4 to 0.9 (the layout before it
    // and the rewrite after take about as long together, by profile).
    const std::size_t total = std::max<std::size_t>(fields.size(), 1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& field = fields[i];
        if (deadline) {
            if (auto spent = deadline->spent()) return std::unexpected(std::move(*spent));
            if (i % 64 == 0)
                deadline->report(0.4f + 0.5f * static_cast<float>(i) / static_cast<float>(total));
        }
        if (is_signed_signature(doc, field)) continue;
        auto drawn = ahead[i] ? quorvant_forms::author::look::redraw_field(doc, field, std::move(*ahead[i]))
                              : quorvant_forms::author::look::redraw_field(doc, field);
        if (!drawn) return std::unexpected(fmt::format("{}: {}", field.name, drawn.error().message()));
    }
    return {};
}

}  // namespace

quorvant_core::Result<void, std::string> xfa_redraw(quorvant_cos::document::Document& doc) {
    // One reading of the form serves every field: a redraw changes no field record.
    return redraw_all(doc, quorvant_forms::read::fields_with_adopted(doc).fields, nullptr, 0);
}

quorvant_core::Result<std::vector<std::string>, std::string> xfa_redraw_warned(
    quorvant_cos::document::Document& doc, const LayoutDeadline* deadline, unsigned threads) {
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    if (auto drawn = redraw_all(doc, fields, deadline, threads); !drawn)
        return std::unexpected(drawn.error());
    return warnings_of(quorvant_forms::appearances::undrawn_fields(doc, fields));
}

std::vector<std::string> undrawn_field_warnings(const quorvant_cos::document::Document& doc) {
    return warnings_of(quorvant_forms::appearances::undrawn_fields(doc));
}

}  // namespace quorvant_engine::xfa_form
