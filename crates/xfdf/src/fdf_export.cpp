// The FDF file a document's field values and comments export as: one catalog object, the
// comments and everything they reference renumbered from 2, and a classic cross-reference
// table, under a budget of values, bytes, comments, objects and nesting.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"

#include "form_fields.hpp"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>

namespace quorvant_xfdf::fdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::document::Document;
using Bytes = std::vector<std::uint8_t>;

// The longest file name the data budget can pay for at 8 bytes each.
constexpr std::size_t kMaxFileName = kMaxBytes / 8;
// What one copied value and one comment cost besides their own bytes.
constexpr std::uint64_t kValueBytes = 330;
// Charged by reserve() for each numbered object, in addition to the cost of the values in it.
constexpr std::uint64_t kNumberBytes = 100;

// The comment keys not carried: the page link, appearances, file and sound data, pop-ups and
// parents; /IRT is rebuilt from the exported comments.
constexpr std::string_view kLeftOut[] = {"P", "AP", "FS", "IRT", "Popup", "Sound", "Parent"};

// len × mul + add, saturating instead of wrapping.
std::uint64_t cost(std::uint64_t len, std::uint64_t mul, std::uint64_t add = 0) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // The test divides so that it cannot overflow itself, which needs a nonzero `mul`. A saturated
    // result makes the charge fail instead of wrapping to a small number that would pass.
    if (len > (kMax - add) / mul) return kMax;
    return len * mul + add;
}

void put(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// A dictionary, or a stream's dictionary; null for anything else. Borrowed from `held`.
const Dict* dict_of(const Object& held) {
    if (const auto* d = held.as_dict()) return d;
    if (const auto* s = held.as_stream()) return &s->dict;
    return nullptr;
}

bool left_out(std::string_view key) {
    for (const auto k : kLeftOut)
        if (k == key) return true;
    return false;
}

// Writes the field dictionaries straight into `out` as text. They bypass FdfCopy's copying, so the
// budget is charged by hand, before the field's text is produced.
Result<void> write_fields(const Document& doc, FdfCopy& copier, Bytes& out) {
    for (const fields::Field& f : fields::read(doc)) {
        using fields::Kind;
        // Push buttons hold no value, and a signature's value is not carried as field data.
        if (f.kind == Kind::PushButton || f.kind == Kind::Signature) continue;
        const bool many = f.kind == Kind::List && f.values.size() >= 2;
        // Three values are the dictionary, its /T and its /V; a list with several choices adds one
        // per choice, so five choices cost 8.
        QV_TRY(copier.charge_values(many ? f.values.size() + 3 : 3));
        QV_TRY(copier.charge_bytes(cost(f.full_name.size(), 8, 100)));
        for (const auto& v : f.values)
            QV_TRY(copier.charge_bytes(cost(v.size(), 8, 100)));

        put(out, "<< /T ");
        const auto name = pdf_string(f.full_name);
        out.insert(out.end(), name.begin(), name.end());
        put(out, " /V ");
        if (f.kind == Kind::CheckBox || f.kind == Kind::Radio) {
            // Button states are PDF names, not strings, and a button without a value is written as
            // /Off.
            const std::string state = f.values.empty() ? "Off" : f.values.front();
            quorvant_cos::writer::serialize(Object::name(fields::name_bytes(state)), out);
        } else if (many) {
            // Two or more choices need an array. A list with a single choice takes the branch
            // below and is written as a plain string.
            Array items;
            items.reserve(f.values.size());
            for (const auto& v : f.values)
                items.emplace_back(PdfString::text(v));
            quorvant_cos::writer::serialize(Object(std::move(items)), out);
        } else {
            const auto value = pdf_string(f.values.empty() ? std::string() : f.values.front());
            out.insert(out.end(), value.begin(), value.end());
        }
        put(out, " >> ");
    }
    return {};
}

// Where a comment was found. `page` and `slot` lead back to its entry in the held arrays, which
// also works for an annotation written directly into /Annots, where `ref` is empty.
struct Selected {
    std::optional<ObjRef> ref; // when the /Annots entry is a reference
    std::size_t page = 0;
    std::size_t slot = 0; // position in the page's /Annots array
};

bool exported_subtype(const Dict& annot) {
    const auto subtype = annot.name("Subtype");
    return subtype && common::element_of(*subtype).has_value();
}

// The carried comments in page order, and each page's /Annots array (empty for a page without
// one).
Result<std::vector<Selected>> select_comments(const Document& doc,
                                              const std::vector<quorvant_model::Page>& pages,
                                              std::vector<FdfValue>& held) {
    std::vector<Selected> out;
    // Sized to the pages up front, so a page index is also an index into `held`.
    held.assign(pages.size(), FdfValue{});
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Object* annots = pages[p].dict.get("Annots");
        if (!annots) continue;
        // A direct array is copied into a shared object of its own, so that both cases give an
        // FdfValue that owns its array and can outlive this round.
        FdfValue value{annots->as_ref() ? doc.resolve(*annots)
                                        : std::make_shared<const Object>(*annots)};
        const Array* list = value.array();
        if (!list) continue;
        bool any = false;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Object& item = (*list)[i];
            const auto entry = doc.resolve(item);
            const Dict* annot = dict_of(*entry);
            if (!annot || !exported_subtype(*annot)) continue;
            // Tested before the append, so exactly kMaxComments comments still pass and the next
            // one fails the export.
            if (out.size() >= kMaxComments)
                return std::unexpected(DataError::export_limit(std::string(kCommentsWord)));
            out.push_back({item.as_ref(), p, i});
            any = true;
        }
        // Arrays without a carried comment are dropped; copy_comment looks just at pages that some
        // Selected names.
        if (any) held[p] = std::move(value);
    }
    return out;
}

// The copy of one selected comment: its entries but the left-out keys, /IRT pointing at the
// exported parent, /Page its page index.
Result<Dict> copy_comment(FdfCopy& copier, const Selected& s, const std::vector<FdfValue>& held,
                          const std::unordered_map<ObjRef, std::uint32_t>& comment_numbers) {
    const Array* list = s.page < held.size() ? held[s.page].array() : nullptr;
    if (!list || s.slot >= list->size())
        return std::unexpected(DataError::unreadable("FDF annotation slot is missing"));
    const auto entry = copier.doc.resolve((*list)[s.slot]);
    const Dict* source = dict_of(*entry);
    if (!source) return std::unexpected(DataError::unreadable("FDF comment is not a dictionary"));
    // The comment's own dictionary does not go through copy(), so the charge that copy() would
    // take is made here.
    QV_TRY(copier.charge_values(1));
    QV_TRY(copier.charge_bytes(kValueBytes));
    Dict out;
    for (const auto& [key, value] : *source) {
        if (left_out(key)) continue;
        // Depth 1, because the comment's dictionary is itself level 0.
        QV_TRY(copier.dict_entry(out, key, value, 1));
    }
    // Read from the source, as the loop above left /IRT out. A reply whose parent is not among the
    // exported comments loses the link instead of pulling the parent in.
    if (const Object* irt = source->get("IRT")) {
        if (const auto parent = irt->as_ref()) {
            if (const auto it = comment_numbers.find(*parent); it != comment_numbers.end())
                out.set("IRT", Object(ObjRef{it->second, 0}));
        }
    }
    // Set after the loop, so it replaces a /Page entry that the source may have had.
    out.set("Page", Object::integer(static_cast<std::int64_t>(s.page)));
    return out;
}

// The page test's answer: whether the dictionary's /Type, followed through at most
// kMaxTypeReferences current references, each once, ends in Page or Pages.
Result<bool> is_page(const Document& doc, const Dict& d) {
    const Object* type = d.get("Type");
    if (!type) return false;
    quorvant_cos::document::ObjectPtr held;
    std::unordered_set<ObjRef> followed;
    while (const auto ref = type->as_ref()) {
        // A stale generation or a reference seen before ends the search with no, so a /Type that
        // refers back to itself cannot loop.
        if (ref->generation != doc.generation(ref->num) || followed.contains(*ref)) return false;
        if (followed.size() >= kMaxTypeReferences)
            return std::unexpected(DataError::export_limit(std::string(kTypeWord)));
        followed.insert(*ref);
        // `held` owns the object that `type` points into, and so it has to live outside the loop
        // body.
        held = doc.get(ref->num);
        type = held.get();
    }
    const auto name = type->as_name();
    return name && (*name == "Page" || *name == "Pages");
}

} // namespace

std::vector<std::uint8_t> pdf_string(std::string_view text) {
    Bytes out;
    quorvant_cos::writer::serialize(Object(PdfString::text(text)), out);
    return out;
}

const quorvant_cos::Array* FdfValue::array() const {
    return held ? held->as_array() : nullptr;
}

FdfCopy::FdfCopy(const Document& source) : doc(source) {}

// Compares before subtracting, so the unsigned remainder cannot wrap. Spending exactly the rest is
// allowed, and a refused charge leaves the budget as it was.
Result<void> FdfCopy::charge_values(std::uint64_t n) {
    if (n > values_left) return std::unexpected(DataError::export_limit(std::string(kValuesWord)));
    values_left -= n;
    return {};
}

Result<void> FdfCopy::charge_bytes(std::uint64_t n) {
    if (n > bytes_left) return std::unexpected(DataError::export_limit(std::string(kBytesWord)));
    bytes_left -= n;
    return {};
}

// Adds an empty object to be filled later and returns its index. The object number in the file is
// the index plus 2, as number 1 is the catalog.
Result<std::size_t> FdfCopy::reserve() {
    if (objects.size() >= kMaxObjects)
        return std::unexpected(DataError::export_limit(std::string(kObjectsWord)));
    QV_TRY(charge_bytes(kNumberBytes));
    objects.emplace_back();
    return objects.size() - 1;
}

Result<Object> FdfCopy::copy(const Object& value, std::size_t depth) {
    // Counts direct nesting alone. A reference is queued rather than entered, so a long chain of
    // references does not deepen the recursion.
    if (depth > kMaxDirectDepth)
        return std::unexpected(DataError::export_limit(std::string(kDepthWord)));
    QV_TRY(charge_values(1));
    QV_TRY(charge_bytes(kValueBytes));
    switch (value.kind()) {
    case Object::Kind::String:
        QV_TRY(charge_bytes(cost(value.as_string()->bytes.size(), 4)));
        return value;
    case Object::Kind::Name:
        QV_TRY(charge_bytes(cost(value.as_name()->size(), 3)));
        return value;
    case Object::Kind::Null:
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
        return value;
    case Object::Kind::Array: {
        const Array& items = *value.as_array();
        // Each item costs at least one value, so an array longer than the rest of the budget must
        // fail; testing first avoids reserving memory for it.
        if (items.size() > values_left)
            return std::unexpected(DataError::export_limit(std::string(kValuesWord)));
        Array out;
        out.reserve(items.size());
        for (const Object& item : items)
            out.push_back(QV_TRY(copy(item, depth + 1)));
        return Object(std::move(out));
    }
    case Object::Kind::Dictionary: {
        const Dict& d = *value.as_dict();
        // A page dictionary becomes null here; reached through a reference, it leaves a numbered
        // object whose content is null.
        if (QV_TRY(is_page(doc, d))) return Object::null();
        return Object(QV_TRY(dict(d, depth)));
    }
    case Object::Kind::Stream:
        // In PDF a stream has to be an indirect object. Referenced streams are handled in
        // run_pending and do not get here.
        return std::unexpected(DataError::unreadable("FDF export encountered a direct stream"));
    case Object::Kind::Reference: {
        const ObjRef ref = *value.as_ref();
        // A reference met before gets its earlier number, so shared objects are written once and
        // cycles end.
        if (const auto it = numbers.find(ref); it != numbers.end())
            return Object(ObjRef{it->second, 0});
        const std::size_t at = QV_TRY(reserve());
        const auto number = static_cast<std::uint32_t>(at + 2);
        // The number is recorded before the object is read, so a reference back to it from inside
        // its own content finds it.
        numbers.emplace(ref, number);
        pending.emplace_back(ref, at);
        return Object(ObjRef{number, 0});
    }
    }
    std::unreachable();
}

Result<Dict> FdfCopy::dict(const Dict& source, std::size_t depth) {
    // Each entry costs at least one value, so an oversized dictionary is refused before its first
    // entry is copied.
    if (source.size() > values_left)
        return std::unexpected(DataError::export_limit(std::string(kValuesWord)));
    Dict out;
    for (const auto& [key, value] : source)
        QV_TRY(dict_entry(out, key, value, depth + 1));
    return out;
}

Result<void> FdfCopy::dict_entry(Dict& target, std::string_view key, const Object& value,
                                 std::size_t depth) {
    // Keys are charged by bytes alone; the value they lead to is counted in copy().
    QV_TRY(charge_bytes(cost(key.size(), 3, 2)));
    target.set(key, QV_TRY(copy(value, depth)));
    return {};
}

Result<void> FdfCopy::run_pending() {
    // Indexed, not iterated: copying appends to the queue.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        // Taken by value, because copying below may append to `pending` and move its storage,
        // which would leave a reference into it dangling.
        const auto [ref, at] = pending[next];
        Object result;
        // A reference with an outdated generation, like one to a missing object, leaves `result`
        // as a default Object. Its number is already written elsewhere, so the slot is still
        // filled rather than dropped.
        if (ref.generation == doc.generation(ref.num)) {
            auto got = doc.try_get(ref.num);
            if (!got) {
                if (got.error().kind != quorvant_cos::CosError::Kind::Missing)
                    return std::unexpected(DataError(got.error()));
            } else if (const auto* stream = (*got)->as_stream()) {
                // The stream's data is charged by its length and passed on as stored; its
                // dictionary is copied entry by entry, so references in it are renumbered and
                // queued.
                QV_TRY(charge_bytes(stream->data.size()));
                if (stream->dict.size() > values_left)
                    return std::unexpected(DataError::export_limit(std::string(kValuesWord)));
                Dict d;
                for (const auto& [key, value] : stream->dict)
                    QV_TRY(dict_entry(d, key, value, 1));
                result = Object(quorvant_cos::Stream(std::move(d), stream->data));
            } else {
                result = QV_TRY(copy(**got, 0));
            }
        }
        if (at >= objects.size())
            return std::unexpected(DataError::unreadable("FDF object slot is missing"));
        // Stored through the index after copying, since `objects` may have grown and moved in the
        // meantime.
        objects[at] = std::move(result);
    }
    pending.clear();
    return {};
}

Result<std::vector<std::uint8_t>> export_fdf(const Document& doc, bool comments, bool fields,
                                             std::string_view file_name) {
    FdfCopy copier(doc);
    // Bounded before `cost` is charged and before the name is encoded into the body further down.
    if (file_name.size() > kMaxFileName)
        return std::unexpected(DataError::export_limit(std::string(kBytesWord)));
    QV_TRY(copier.charge_bytes(cost(file_name.size(), 8)));

    Bytes body;
    put(body, "<< /FDF << ");
    if (fields) {
        put(body, "/Fields [");
        QV_TRY(write_fields(doc, copier, body));
        put(body, "] ");
    }
    if (comments) {
        const auto pages = quorvant_model::pages(doc);
        std::vector<FdfValue> held;
        const auto selected = QV_TRY(select_comments(doc, pages, held));
        std::unordered_map<ObjRef, std::uint32_t> comment_numbers;
        for (const Selected& s : selected) {
            // Slots for the comments are reserved before any comment is copied. With `objects`
            // still empty, comment k gets index k and number k + 2, which the loops below rely on.
            // It also lets a reply point to a parent that comes later.
            const std::size_t at = QV_TRY(copier.reserve());
            if (s.ref) comment_numbers[*s.ref] = static_cast<std::uint32_t>(at + 2);
        }
        // Hands the numbers to the copier, so a reference to an exported comment from inside
        // another one resolves to its number instead of queueing a second copy.
        copier.numbers = comment_numbers;
        for (std::size_t k = 0; k < selected.size(); ++k) {
            Dict copied = QV_TRY(copy_comment(copier, selected[k], held, comment_numbers));
            if (k >= copier.objects.size())
                return std::unexpected(DataError::unreadable("FDF comment slot is missing"));
            copier.objects[k] = Object(std::move(copied));
        }
        put(body, "/Annots [");
        for (std::size_t k = 0; k < selected.size(); ++k)
            put(body, fmt::format("{} 0 R ", k + 2));
        put(body, "] ");
    }
    put(body, "/F ");
    const auto name = pdf_string(file_name);
    body.insert(body.end(), name.begin(), name.end());
    put(body, " >> >>");
    // Runs after the comments have queued their references and before the objects are written, as
    // it both fills the slots and adds new ones.
    QV_TRY(copier.run_pending());

    Bytes out;
    put(out, "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n");
    // Entry i is the byte position of object i + 1, starting with the catalog, so the objects have
    // to be written in number order.
    std::vector<std::size_t> offsets;
    offsets.reserve(copier.objects.size() + 1);
    offsets.push_back(out.size());
    put(out, "1 0 obj\n");
    out.insert(out.end(), body.begin(), body.end());
    put(out, "\nendobj\n");
    for (std::size_t i = 0; i < copier.objects.size(); ++i) {
        offsets.push_back(out.size());
        put(out, fmt::format("{} 0 obj\n", i + 2));
        quorvant_cos::writer::serialize(copier.objects[i], out);
        put(out, "\nendobj\n");
    }
    const std::size_t xref = out.size();
    // The count includes the free entry 0. Two comments and one object they reference make objects
    // 2 to 4, four offsets with the catalog, and the header "0 5".
    put(out, fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1));
    // A classic cross-reference entry is exactly 20 bytes long, so the ten padded digits and the
    // space before the line break have to stay.
    for (const std::size_t at : offsets)
        put(out, fmt::format("{:010} 00000 n \n", at));
    put(out, fmt::format("trailer\n<< /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref));
    return out;
}

} // namespace quorvant_xfdf::fdf
