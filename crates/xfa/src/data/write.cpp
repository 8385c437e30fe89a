/*
 * Writes changed field values and data rows back into the datasets packet of a PDF's XFA entry.
 * Field values or script operations become an ordered list of changes; rewrite finds the entry
 * through held, decodes the packet, merges the changes into its XML, checks that the result still
 * reads and stores it as a Flate stream. The AcroForm is then pointed at that stream. merge_ahead
 * does the decoding and a first merge without touching the document, so a later rewrite can start
 * from its text. A packet that cannot be used leaves the document as it was, with the cause in the
 * notes.
 */
#include "quorvant_xfa/data/write.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/stream_decode.hpp"
#include "quorvant_xfa/data/build.hpp"
#include "quorvant_xfa/script.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <unordered_set>

namespace quorvant_xfa::data::write {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

namespace {

constexpr std::string_view kNotStream =
    "The XFA data packet is not a stream; the field values were not written to it";
constexpr std::string_view kNotDecoded =
    "The XFA data could not be decoded ({}); the field values were not written to it";
constexpr std::string_view kNotText = "The XFA data is neither UTF-8 nor UTF-16; the field values "
                                      "were not written to it, so it stays as it was";
constexpr std::string_view kTruncated =
    "XFA data instances not written past {}: the rows were added and removed too often";

// The result is borrowed from the object, so a caller has to keep the resolved object in a
// variable while it reads the dictionary, as held does with catalog and form.
const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

bool is_text(const Object& o, std::string_view text) {
    const auto* s = o.as_string();
    return s && s->to_text() == text;
}

// The position of the first "datasets" name at an even position with an element after it.
std::optional<std::size_t> datasets_position(const Array& xfa) {
    // Names and packets alternate, so for [template, s1, datasets, s2] the result is 2 and the
    // packet sits at 3. Writing the bound as i + 1 < size also covers an empty array, where size -
    // 1 would wrap around.
    for (std::size_t i = 0; i + 1 < xfa.size(); i += 2) {
        if (is_text(xfa[i], "datasets")) return i;
    }
    return std::nullopt;
}

// Where the form's XFA entry lives: the catalog, a copy of its AcroForm and the XFA value.
struct Held {
    ObjRef root;
    // Set when the catalog refers to the AcroForm indirectly; this decides at the end of rewrite
    // which object is replaced.
    std::optional<ObjRef> acroform_ref;
    Dict acroform;
    Object xfa; // resolved
};

// Gives none as soon as one step from the root to the XFA value is missing. The value is resolved
// here, so a caller that needs the reference itself has to look up XFA in the acroform copy.
std::optional<Held> held(const Doc& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.get(root->num);
    const Dict* cat = dict_of(catalog.get());
    const Object* form_entry = cat ? cat->get("AcroForm") : nullptr;
    if (!form_entry) return std::nullopt;
    const auto form = doc.resolve(*form_entry);
    const Dict* acroform = dict_of(form.get());
    const Object* xfa_entry = acroform ? acroform->get("XFA") : nullptr;
    if (!xfa_entry) return std::nullopt;
    const auto xfa = doc.resolve(*xfa_entry);
    if (!xfa) return std::nullopt;
    return Held{*root, form_entry->as_ref(), *acroform, *xfa};
}

void append_number(std::string& out, std::uint64_t n) {
    // The largest 64-bit value, 18446744073709551615, has twenty digits, so to_chars cannot run
    // out of room. It writes no terminator, hence the append up to its end pointer.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// Built by appending: a script may set a million values, and each is named once here and
// keyed once in `flush`.
std::string path_som(const DataPath& path) {
    // A step form with index 0 followed by row with index 2 gives form[0].row[2].
    std::string out;
    for (const auto& step : path) {
        if (!out.empty()) out += '.';
        out += step.name;
        out += '[';
        append_number(out, step.index);
        out += ']';
    }
    return out;
}

// A path as a map key: each step's name length, name and index.
std::string path_key(const DataPath& path) {
    // The length in front keeps names that contain the separators apart. A step item with index 2
    // gives 4:item/2; and a single step named a/0;1:b starts with 7: and cannot pass for the two
    // steps a and b.
    std::string key;
    for (const auto& step : path) {
        append_number(key, step.name.size());
        key += ':';
        key += step.name;
        key += '/';
        append_number(key, step.index);
        key += ';';
    }
    return key;
}

// Of the pending records with the same path and raw flag only the last stays.
void flush(std::vector<values::Want>& pending, std::vector<DatasetsChange>& out) {
    if (pending.empty()) return;
    // The path's key with the raw flag after it: a key ends in ';' (or is empty), so the flag
    // cannot run into the path.
    std::unordered_set<std::string> seen;
    seen.reserve(pending.size());
    std::vector<values::Want> kept;
    // Walking backwards meets the newest record of a key first, so the ones refused later are
    // older. Setting A=1, B=2, A=3 collects A=3 and B=2 here, and the reverse below turns that
    // into B=2, A=3.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        // The key has to be built before the record is moved into kept.
        std::string key = path_key(it->path);
        key += it->raw ? '1' : '0';
        if (seen.insert(std::move(key)).second) kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    out.push_back({DatasetsChange::Values{std::move(kept)}});
    pending.clear();
}

} // namespace

Result<DatasetsWrite> write_datasets_with(Doc& doc, const model::Template* form,
                                          const std::vector<values::FieldDatum>& fields,
                                          std::optional<ObjRef> remembered) {
    // Declared outside the branch because form may point into it until the wanted values are
    // worked out. If the template cannot be read, form stays null and is passed on that way.
    std::optional<model::Template> own;
    if (!form) {
        if (auto read = script::template_of(doc)) {
            own = std::move(*read);
            form = &*own;
        }
    }
    const DatasetsChange change{DatasetsChange::Values{values::wanted(doc, fields, form)}};
    return rewrite(doc, std::span(&change, 1), remembered);
}

// Collects sets and new rows into one Values change until a removal closes the group: Set,
// Instances, Remove, Set gives Values, Remove, Values. The flag in the result tells that the row
// limit cut something off.
std::pair<std::vector<DatasetsChange>, bool> data_op_changes(const std::vector<DataOp>& ops) {
    std::vector<values::Want> pending;
    std::vector<DatasetsChange> out;
    std::map<std::pair<std::string, std::string>, std::uint64_t> made;
    std::uint64_t total = 0;
    bool truncated = false;
    for (const auto& op : ops) {
        if (const auto* set = std::get_if<DataOp::Set>(&op.op)) {
            if (set->path.empty()) continue;
            pending.push_back({path_som(set->path), set->path, set->value, false});
        } else if (const auto* inst = std::get_if<DataOp::Instances>(&op.op)) {
            // The count is a total, not an increment. After a count of 3, a count of 5 for the
            // same parent and name adds indexes 3 and 4, and a repeated 3 adds nothing.
            auto& v = made[{path_key(inst->path), inst->name}];
            const std::uint64_t limit = std::min(inst->count, kMaxInstances);
            while (v < limit) {
                // This limit runs over the whole call and is not reset by a removal. The break
                // ends just this operation; later sets and removals still go through.
                if (total >= kMaxInstancesPerWrite) {
                    truncated = true;
                    break;
                }
                DataPath path = inst->path;
                path.push_back({inst->name, v});
                // The raw flag is part of the key in flush, so this empty record and a value set
                // on the same path do not displace each other.
                pending.push_back({fmt::format("{}[{}]", inst->name, v), std::move(path), {}, true});
                ++v;
                ++total;
            }
        } else {
            const auto& remove = std::get<DataOp::Remove>(op.op);
            if (remove.path.empty()) continue;
            // Values set before the removal have to be merged before it, because their paths count
            // the nodes as they stood then. The instance counts start over as well, since rows
            // made earlier may be gone and have to be named again.
            flush(pending, out);
            made.clear();
            out.push_back({DatasetsChange::Remove{remove.path}});
        }
    }
    flush(pending, out);
    return {std::move(out), truncated};
}

Result<DatasetsWrite> write_data_ops(Doc& doc, const std::vector<DataOp>& ops,
                                     std::optional<ObjRef> remembered) {
    auto [changes, truncated] = data_op_changes(ops);
    auto result = rewrite(doc, changes, remembered);
    if (!result) return result;
    if (truncated)
        result->notes.push_back(fmt::format(fmt::runtime(kTruncated), kMaxInstancesPerWrite));
    return result;
}

// Gives the packet's text with the encoding it was stored in, so the rewritten packet can be
// encoded the same way. A return without a text adds one note that says why.
std::optional<std::pair<std::string, packets::PacketEncoding>>
packet_text(const Doc& doc, const Object& packet, std::vector<std::string>& notes) {
    const auto resolved = doc.resolve(packet);
    const auto* stream = resolved ? resolved->as_stream() : nullptr;
    if (!stream) {
        notes.emplace_back(kNotStream);
        return std::nullopt;
    }
    auto decoded = quorvant_cos::object::decoded_within_marked(*stream, kMaxDecodedPacket);
    if (!decoded) {
        notes.push_back(fmt::format(fmt::runtime(kNotDecoded), decoded.error().message()));
        return std::nullopt;
    }
    // A damaged stream decodes to what was recovered before the damage: writing that back
    // would cut the packet and lose the data after it.
    if (decoded->damaged) {
        notes.push_back(fmt::format(fmt::runtime(kNotDecoded), "its compressed data is damaged"));
        return std::nullopt;
    }
    auto text = packets::decode(decoded->bytes);
    if (!text) {
        notes.emplace_back(kNotText);
        return std::nullopt;
    }
    return text;
}

// Overwrites the packet's own object when it is the remembered one or has already been edited;
// otherwise the bytes go into a new object and the old one stays as it was. A direct packet has no
// number and also gets a new object. The caller has to put the returned reference into the XFA
// entry, as it may differ from the old one.
ObjRef put_stream(Doc& doc, const Object& packet, std::optional<ObjRef> remembered,
                  std::span<const std::uint8_t> bytes) {
    Object stream(quorvant_cos::Stream::flate(Dict{}, bytes));
    if (const auto ref = packet.as_ref()) {
        if (remembered == *ref || doc.is_edited(ref->num)) {
            doc.set(ref->num, ref->generation, std::move(stream));
            return *ref;
        }
    }
    return doc.add(std::move(stream));
}

// Serves the array form with an indirect packet, because rewrite later recognizes the packet by
// its object number. Other shapes give none, and so does a merge that yields no text or leaves a
// note.
std::optional<MergedAhead> merge_ahead(const Doc& doc, std::span<const DatasetsChange> changes) {
    const auto form = held(doc);
    const auto* xfa = form ? form->xfa.as_array() : nullptr;
    if (!xfa) return std::nullopt;
    const auto at = datasets_position(*xfa);
    if (!at) return std::nullopt;
    const Object& packet = (*xfa)[*at + 1];
    const auto ref = packet.as_ref();
    if (!ref) return std::nullopt;
    std::vector<std::string> notes;
    auto text = packet_text(doc, packet, notes);
    if (!text) return std::nullopt;
    auto merged = merge::merge_all(text->first, false, changes, notes);
    if (!merged || !notes.empty()) return std::nullopt;
    // The reading that checks the text is kept for the merge into it.
    auto parsed = merge::parse(*merged, false);
    // A text for which parse gives no reading is still accepted if readable passes it; parsed is
    // then empty and rewrite merges from the text instead.
    if (!parsed && !merge::readable(*merged, false, notes)) return std::nullopt;
    return MergedAhead{ref->num, std::move(*merged), text->second, std::move(parsed)};
}

// A missing XFA entry or a packet that cannot be read or merged is not an error: the result comes
// back with changed still false. An error arises when the catalog cannot be updated.
Result<DatasetsWrite> rewrite(Doc& doc, std::span<const DatasetsChange> changes,
                              std::optional<ObjRef> remembered, const MergedAhead* ahead) {
    DatasetsWrite result;
    if (changes.empty()) return result;
    auto form = held(doc);
    if (!form) return result;
    auto& notes = result.notes;

    // Merges into the packet object's text and stores it; the reference, or none when nothing
    // is to be stored.
    const auto store = [&](const Object& packet, bool whole) -> std::optional<ObjRef> {
        const auto ref = packet.as_ref();
        if (ahead && !whole && ref && ref->num == ahead->packet_num) {
            // The text made ahead was checked when it was made: only a merge into it is
            // checked again, through the reading kept with it when there is one, and not at
            // all when it only put escaped values into existing data nodes.
            const std::size_t noted = notes.size();
            std::optional<std::string> merged;
            bool checked = false;
            if (ahead->parsed && changes.size() == 1) {
                auto outcome = merge::merge_into(*ahead->parsed, changes.front(), notes, checked);
                if (outcome.kind == merge::MergeOutcome::Kind::Changed)
                    merged = std::move(outcome.text);
            } else {
                merged = merge::merge_all(ahead->text, false, changes, notes);
            }
            // New notes are what tells a failed merge from one with nothing to do. Without a
            // merged text and without new notes, the text made ahead is stored as it is, since the
            // document does not hold it yet.
            if (!merged && notes.size() != noted) return std::nullopt;
            if (merged && !checked && !merge::readable(*merged, false, notes)) return std::nullopt;
            const auto bytes = packets::encode(merged ? *merged : ahead->text, ahead->encoding);
            return put_stream(doc, packet, remembered, bytes);
        }
        auto text = packet_text(doc, packet, notes);
        if (!text) return std::nullopt;
        auto merged = merge::merge_all(text->first, whole, changes, notes);
        // Here a missing merged text ends the write, unlike in the branch above: the document
        // already holds the packet as it was decoded.
        if (!merged || !merge::readable(*merged, whole, notes)) return std::nullopt;
        const auto bytes = packets::encode(*merged, text->second);
        return put_stream(doc, packet, remembered, bytes);
    };

    if (const auto* xfa = form->xfa.as_array()) {
        Array changed = *xfa;
        if (const auto at = datasets_position(changed)) {
            const auto r = store(changed[*at + 1], false);
            if (!r) return result;
            result.stream = *r;
            changed[*at + 1] = Object(*r);
        } else {
            // Without a datasets packet there is nothing to remove, so changes before the first
            // Values are passed over and a list of removals alone ends here. The first Values
            // builds the new data, and those after it are merged in order.
            const auto first = std::find_if(changes.begin(), changes.end(), [](const auto& c) {
                return std::holds_alternative<DatasetsChange::Values>(c.change);
            });
            if (first == changes.end()) return result;
            const auto& wants = std::get<DatasetsChange::Values>(first->change).wants;
            std::string text = fmt::format(
                R"(<xfa:datasets xmlns:xfa="{}"><xfa:data>{}</xfa:data></xfa:datasets>)",
                merge::kXfaDataNs, build::build_children(wants, notes));
            const std::span rest(first + 1, changes.end());
            if (auto merged = merge::merge_all(text, false, rest, notes)) text = std::move(*merged);
            // Checked before doc.add, so a text that fails leaves no new object behind.
            if (!merge::readable(text, false, notes)) return result;
            const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            const ObjRef r = doc.add(Object(quorvant_cos::Stream::flate(Dict{}, bytes)));
            result.stream = r;
            const auto post = std::find_if(changed.begin(), changed.end(),
                                           [](const Object& o) { return is_text(o, "postamble"); });
            // An index is used because the first insert may invalidate iterators. Inserting the
            // stream first and the name second at the same place puts the name in front: with p =
            // 4, datasets lands at 4 and its stream at 5. Without a postamble the pair goes to the
            // end.
            const auto p = post - changed.begin();
            changed.insert(changed.begin() + p, Object(r));
            changed.insert(changed.begin() + p, Object(PdfString::text("datasets")));
        }
        // The array goes directly into the AcroForm dictionary, even if it was reached through a
        // reference before.
        form->acroform.set("XFA", Object(std::move(changed)));
    } else if (form->xfa.as_stream()) {
        // Taken from the AcroForm copy, since form->xfa is already resolved and no longer carries
        // the reference that put_stream looks at.
        const Object* entry = form->acroform.get("XFA");
        const auto r = store(*entry, true);
        if (!r) return result;
        result.stream = *r;
        form->acroform.set("XFA", Object(*r));
    } else {
        return result;
    }

    // An indirect AcroForm is replaced under its own number and the catalog stays untouched. A
    // direct one is part of the catalog, so the catalog has to be updated instead.
    if (form->acroform_ref) {
        doc.set(form->acroform_ref->num, form->acroform_ref->generation,
                Object(std::move(form->acroform)));
    } else {
        auto updated = doc.update_dict(form->root.num, form->root.generation,
                                       [&](Dict& cat) { cat.set("AcroForm", Object(form->acroform)); });
        if (!updated) return std::unexpected(XfaError::cos_error(std::move(updated).error()));
    }
    result.changed = true;
    return result;
}

std::optional<ObjRef> datasets_stream_ref(const Doc& doc) {
    const auto form = held(doc);
    if (!form) return std::nullopt;
    if (const auto* xfa = form->xfa.as_array()) {
        const auto at = datasets_position(*xfa);
        if (!at) return std::nullopt;
        return (*xfa)[*at + 1].as_ref();
    }
    // held gives a value only if the AcroForm has an XFA entry, so this lookup does not return
    // null.
    if (form->xfa.as_stream()) return form->acroform.get("XFA")->as_ref();
    return std::nullopt;
}

} // namespace quorvant_xfa::data::write
