// The field list kept for a large form between reads of its successive copies: an edit that
// sets one value changes that field's objects and the appearance it draws, so the next read
// makes that field's record again and takes every other from the last read, instead of parsing
// thirty thousand field objects the object cache has long let go.

#include "quorvant_forms/kept_read.hpp"

#include "read/kept.hpp"
#include "read/objects.hpp"

#include "quorvant_cos/document/read_trace.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_forms::read {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using read_detail::dict_of;

// The documents whose reads are kept at once; the least recently read goes first.
constexpr std::size_t kKeptDocuments = 4;

// The entries of the interactive form dictionary the read uses. Writing the XFA data stores
// that dictionary again on every edit; only a change of one of these is a change to the read.
struct FormEntries {
    std::optional<Object> fields;
    std::optional<Object> da;
    std::optional<Object> quadding;
    friend bool operator==(const FormEntries&, const FormEntries&) = default;
};

// The number of the object holding the form dictionary, none when the catalog holds it
// directly (or there is none).
std::optional<std::uint32_t> form_holder(const Doc& doc) {
    const quorvant_cos::document::ReadTrace::Pause untraced;  // compared apart, below
    const auto root = doc.trailer().reference("Root");
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* dict = dict_of(*catalog);
    const Object* entry = dict != nullptr ? dict->get("AcroForm") : nullptr;
    if (entry == nullptr) return std::nullopt;
    const auto ref = entry->as_ref();
    if (!ref) return std::nullopt;
    return ref->num;
}

FormEntries form_entries(const Doc& doc) {
    const quorvant_cos::document::ReadTrace::Pause untraced;
    FormEntries out;
    const auto form = acroform(doc);
    if (!form) return out;
    const auto take = [&](std::string_view key, std::optional<Object>& to) {
        if (const Object* v = form->get(key)) to = *v;
    };
    take("Fields", out.fields);
    take("DA", out.da);
    take("Q", out.quadding);
    return out;
}

struct Kept {
    quorvant_cos::document::ReadState state;
    // The file the document reads from: once it is gone, so is the document, and the entry
    // is dropped instead of holding its edited objects.
    std::weak_ptr<const std::vector<std::uint8_t>> file;
    std::shared_ptr<Fields> fields;
    // What the read depends on outside every terminal field's own objects.
    std::unordered_set<std::uint32_t> common;
    std::unordered_set<std::uint32_t> titled;
    std::optional<std::uint32_t> form_num;
    FormEntries form;
    std::vector<LeafWalk> leaves;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> owners;  // object → leaves
    PageOfWidget pages;
    std::vector<ObjRef> page_list;
    // A copy of `*fields` made ahead, while `fields` was not changed since: the next read that
    // must change a field the callers still hold takes it instead of copying the list then.
    std::shared_ptr<Fields> spare;
    const Fields* spare_of = nullptr;
};

void own(Kept& kept, std::size_t leaf) {
    for (const auto num : kept.leaves[leaf].objects) kept.owners[num].push_back(leaf);
}

void disown(Kept& kept, std::size_t leaf) {
    for (const auto num : kept.leaves[leaf].objects) {
        const auto it = kept.owners.find(num);
        if (it == kept.owners.end()) continue;
        std::erase(it->second, leaf);
        if (it->second.empty()) kept.owners.erase(it);
    }
}

// A whole read, kept when the form is large enough and its read decoded no stream (the decode
// budget is shared by the whole read, so one field's walk alone could fare otherwise).
std::shared_ptr<Kept> read_whole(const Doc& doc, NonWidgets* known, std::shared_ptr<Fields>& out) {
    LeafLog log;
    quorvant_cos::document::ReadTrace trace;
    log.trace = &trace;
    out = std::make_shared<Fields>(fields_logged(doc, known, log));
    if (out->fields.size() < kKeptFieldsMin || log.budget_used) return nullptr;
    auto kept = std::make_shared<Kept>();
    kept->state = doc.read_state();
    kept->file = doc.file();
    kept->fields = out;
    kept->common.insert(trace.numbers().begin(), trace.numbers().end());
    kept->form_num = form_holder(doc);
    if (kept->form_num) kept->common.erase(*kept->form_num);
    kept->form = form_entries(doc);
    kept->titled = std::move(log.titled);
    kept->leaves = std::move(log.leaves);
    for (std::size_t i = 0; i < kept->leaves.size(); ++i) own(*kept, i);
    kept->pages = std::move(log.pages);
    kept->page_list = std::move(log.page_list);
    return kept;
}

bool same_widgets(const Field& a, const Field& b) {
    if (a.widgets.size() != b.widgets.size()) return false;
    for (std::size_t i = 0; i < a.widgets.size(); ++i) {
        const auto& x = a.widgets[i];
        const auto& y = b.widgets[i];
        if (x.reference != y.reference || x.page != y.page || x.rect != y.rect) return false;
    }
    return true;
}

bool titled_now(const Doc& doc, ObjRef node) {
    const auto object = doc.get(node.num);
    const Dict* dict = dict_of(*object);
    return dict != nullptr && dict->get("T") != nullptr;
}

// Makes the leaf's record again; false when the walk alone cannot stand for a whole read (the
// node grew kids, lost its title, gained or lost widgets or moved them, or decoded a stream).
bool rewalk(Kept& kept, Fields& fields, std::size_t leaf_at, const Doc& doc) {
    LeafWalk& leaf = kept.leaves[leaf_at];
    if (leaf.field >= fields.fields.size()) return false;
    ReadState state;
    state.pages = std::move(kept.pages);
    state.page_list = std::move(kept.page_list);
    std::vector<Field> out;
    std::vector<std::uint32_t> objects;
    {
        quorvant_cos::document::ReadTrace trace;
        walk(doc, leaf.node, leaf.parent, state, out, leaf.depth);
        if (kept.titled.contains(leaf.node.num) && !titled_now(doc, leaf.node)) out.clear();
        objects = std::move(trace.numbers());
    }
    kept.pages = std::move(state.pages);
    kept.page_list = std::move(state.page_list);
    const quorvant_cos::budget::DecodeBudget fresh = read_budget();
    const bool budget_used = state.budget.remaining != fresh.remaining ||
                             !state.budget.visited.empty() ||
                             state.budget.streams_left != fresh.streams_left;
    if (out.size() != 1 || state.walked.size() != 1 || budget_used) return false;
    Field& old = fields.fields[leaf.field];
    if (!same_widgets(old, out.front())) return false;
    for (std::size_t i = 0; i < old.widgets.size(); ++i)
        out.front().widgets[i].tab_index = old.widgets[i].tab_index;
    old = std::move(out.front());
    std::sort(objects.begin(), objects.end());
    objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
    disown(kept, leaf_at);
    leaf.objects = std::move(objects);
    own(kept, leaf_at);
    return true;
}

// The reads that took a copy made ahead.
std::atomic<std::uint64_t>& spares_taken() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

// Brings the kept read up to `doc`, whose objects `changed` differ from the kept copy's;
// false when only a whole read can.
bool bring_up(Kept& kept, const Doc& doc, const std::vector<std::uint32_t>& changed) {
    std::set<std::size_t> leaves;
    for (const auto num : changed) {
        if (kept.common.contains(num)) return false;
        if (kept.form_num == num && !(form_entries(doc) == kept.form)) return false;
        const auto owned = kept.owners.find(num);
        if (owned != kept.owners.end()) {
            leaves.insert(owned->second.begin(), owned->second.end());
        } else if (kept.titled.contains(num)) {
            return false;
        }
    }
    // Past an eighth of the fields a whole read costs about as much.
    if (leaves.size() > std::max<std::size_t>(kept.leaves.size() / 8, 1)) return false;
    if (!leaves.empty()) {
        // What the callers hold stays as they got it.
        if (kept.fields.use_count() > 1) {
            if (kept.spare && kept.spare_of == kept.fields.get()) {
                kept.fields = std::move(kept.spare);
                ++spares_taken();
            } else {
                kept.fields = std::make_shared<Fields>(*kept.fields);
            }
        }
        // Whatever copy was made ahead no longer stands for the list.
        kept.spare.reset();
        kept.spare_of = nullptr;
        for (const auto leaf : leaves)
            if (!rewalk(kept, *kept.fields, leaf, doc)) return false;
    }
    kept.state = doc.read_state();
    return true;
}

class Store {
  public:
    // The kept read of `doc`'s document, taken out, with the objects changed since.
    std::shared_ptr<Kept> take(const Doc& doc, std::vector<std::uint32_t>& changed) {
        const std::lock_guard lock(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            auto diff = (*it)->state.changed_in(doc);
            if (!diff) continue;
            auto found = std::move(*it);
            kept_.erase(it);
            changed = std::move(*diff);
            return found;
        }
        return nullptr;
    }

    void put(const Doc& doc, std::shared_ptr<Kept> kept) {
        const std::lock_guard lock(mutex_);
        // Another thread's read of the same document made meanwhile gives way to this one, and
        // the reads of closed documents go.
        std::erase_if(kept_, [&](const auto& k) {
            return k->file.expired() || k->state.changed_in(doc).has_value();
        });
        kept_.push_back(std::move(kept));
        if (kept_.size() > kKeptDocuments) kept_.erase(kept_.begin());
    }

    // The list kept for `doc`'s document as it reads now, without taking it out.
    std::shared_ptr<Fields> fields_of(const Doc& doc) {
        const std::lock_guard lock(mutex_);
        for (const auto& k : kept_)
            if (k->state.matches(doc)) return k->fields;
        return nullptr;
    }

    // Gives the kept read still holding `of` its spare copy.
    void give_spare(const Fields* of, std::shared_ptr<Fields> spare) {
        const std::lock_guard lock(mutex_);
        for (const auto& k : kept_) {
            if (k->fields.get() != of) continue;
            k->spare = std::move(spare);
            k->spare_of = of;
            return;
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Kept>> kept_;
};

Store& store() {
    static Store instance;
    return instance;
}

} // namespace

std::shared_ptr<const Fields> fields_kept(const Doc& doc, NonWidgets* known) {
    std::vector<std::uint32_t> changed;
    if (auto kept = store().take(doc, changed)) {
        if (bring_up(*kept, doc, changed)) {
            std::shared_ptr<const Fields> out = kept->fields;
            store().put(doc, std::move(kept));
            return out;
        }
    }
    std::shared_ptr<Fields> out;
    if (auto kept = read_whole(doc, known, out)) store().put(doc, std::move(kept));
    return out;
}

void keep_spare_copy(const Doc& doc) {
    const auto fields = store().fields_of(doc);
    if (!fields) return;
    // Copied while `fields` is held here: a kept list is changed in place only when no caller
    // holds it.
    auto spare = std::make_shared<Fields>(*fields);
    store().give_spare(fields.get(), std::move(spare));
}

std::uint64_t spare_copies_taken() { return spares_taken().load(); }

} // namespace quorvant_forms::read
