// Comments of XFDF and FDF files placed on pages, and their reply links.

#include "comments.hpp"

#include <cmath>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_xfdf/xfdf.hpp"

namespace quorvant_xfdf::comments {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// Lets callers treat an annotation stored as a stream like one stored as a dictionary. The pointer
// borrows from `held`, so callers keep the resolved object in a local while they read it. Null
// stands for other kinds, which callers pass over.
const Dict* dict_of(const Object& held) {
    if (const auto* d = held.as_dict()) return d;
    if (const auto* s = held.as_stream()) return &s->dict;
    return nullptr;
}

// The PDF subtype of an XFDF element name, A–Z folded to a–z first.
std::optional<std::string_view> subtype_of_element(std::string_view name) {
    // The table is compared with the folded copy, so an element written "FreeText" is looked up as
    // "freetext". The view returned comes from the table, not from this local string, and so
    // outlives the call.
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const common::AnnotKind& k : common::kAnnotKinds)
        if (k.element == folded) return k.subtype;
    return std::nullopt;
}

bool carried_subtype(std::string_view subtype) {
    return common::element_of(subtype).has_value();
}

// An optional "+" and one or more digits, nothing else, within 64 bits.
std::optional<std::uint64_t> page_number(std::string_view text) {
    // "+3" gives 3, while "", "+", "-1" and " 3" give no number, and place_xfdf then skips the
    // element.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, because unsigned arithmetic would wrap silently and a
        // very long number could land on a low page index that exists.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// An FDF /Page: an integer, or a finite real without a fraction.
std::optional<std::uint64_t> fdf_page(const Object* value, std::size_t count) {
    // The value is not resolved here, so a reference counts as no page. place_fdf passes the entry
    // of its finished copy.
    if (!value) return std::nullopt;
    if (const auto i = std::get_if<std::int64_t>(&value->value)) {
        if (*i < 0 || static_cast<std::uint64_t>(*i) >= count) return std::nullopt;
        return static_cast<std::uint64_t>(*i);
    }
    if (const auto r = std::get_if<double>(&value->value)) {
        // Both tests and the range check come before the cast, since converting a NaN, infinite or
        // out-of-range double to an integer is undefined. With three pages 2.0 gives page 2, while
        // 2.5, 3.0 and -1.0 give none.
        if (!std::isfinite(*r) || std::trunc(*r) != *r) return std::nullopt;
        if (*r < 0 || *r >= static_cast<double>(count)) return std::nullopt;
        return static_cast<std::uint64_t>(*r);
    }
    return std::nullopt;
}

// Calls `fn(reference, dictionary)` for every annotation the pages list, in page order and
// then /Annots order, until it returns true.
template <class Fn>
void each_listed(const Document& doc, Fn&& fn) {
    for (const quorvant_model::Page& page : quorvant_model::pages(doc)) {
        const Object* annots = page.dict.get("Annots");
        if (!annots) continue;
        const auto list = doc.resolve(*annots);
        const Array* items = list->as_array();
        if (!items) continue;
        for (const Object& item : *items) {
            const auto ref = item.as_ref();
            // An annotation written directly into /Annots has no reference to hand out, so it can
            // be neither found by name nor made a reply target here.
            if (!ref) continue;
            const auto held = doc.get(ref->num);
            const Dict* d = dict_of(*held);
            // The dictionary is borrowed from `held`, which ends with this round, so a callback
            // has to copy what it wants to keep.
            if (d && fn(*ref, *d)) return;
        }
    }
}

// The document's annotations by name, the first in listing order for each, built when first
// asked. Linking only changes /IRT, so it stays true for the whole linking step.
class Names {
public:
    explicit Names(const Document& doc) : doc_(doc) {}

    std::optional<ObjRef> find(const std::string& name) {
        if (!built_) {
            built_ = true;
            each_listed(doc_, [&](ObjRef ref, const Dict& d) {
                // try_emplace leaves an existing entry alone, which is what makes the first listed
                // annotation win. Returning false keeps the walk going through the remaining
                // pages.
                if (auto text = common::text_of(doc_, d)) first_.try_emplace(std::move(*text), ref);
                return false;
            });
        }
        const auto at = first_.find(name);
        if (at == first_.end()) return std::nullopt;
        return at->second;
    }

private:
    const Document& doc_;
    bool built_ = false;
    std::unordered_map<std::string, ObjRef> first_;
};

// A missing target and a target equal to the reply both succeed without a change, so an unresolved
// link does not stop the links after it. The /IRT the annotation may already have is then left as
// it was.
Result<void> set_reply(Document& doc, ObjRef reply, std::optional<ObjRef> target) {
    if (!target || *target == reply) return {};
    auto stored = doc.update_dict(reply.num, reply.generation,
                                  [&](Dict& d) { d.set("IRT", Object(*target)); });
    if (!stored) return std::unexpected(DataError(std::move(stored).error()));
    return {};
}

}  // namespace

std::vector<ObjRef> page_refs(const Document& doc) {
    std::vector<ObjRef> out;
    for (const quorvant_model::Page& page : quorvant_model::pages(doc)) out.push_back(page.id);
    return out;
}

Result<void> place_xfdf(Document& doc, const std::vector<ObjRef>& pages, const xml::Tree& tree,
                        xml::Index annots, Report& report, XfdfLinks& links) {
    for (xml::Index e = tree.first_child(annots); e != xml::kNone; e = tree.next_sibling(e)) {
        if (tree.kind(e) != xml::Kind::Element) continue;
        const auto subtype = subtype_of_element(tree.name(e));
        if (!subtype) continue;
        const auto page_text = tree.attribute(e, "page");
        const auto page = page_text ? page_number(*page_text) : std::nullopt;
        if (!page || *page >= pages.size()) continue;
        // The cast cannot lose bits, because the number has just been checked against the size of
        // `pages`.
        const ObjRef page_ref = pages[static_cast<std::size_t>(*page)];
        auto annot = xfdf::annot_from_xml(tree, e, *subtype, page_ref);
        if (!annot) continue;

        // placing can hand back the reference of an annotation that was already there, so two
        // elements of one file can end up with the same `ref`.
        const ObjRef ref = QV_TRY(xfdf::place(doc, page_ref, std::move(*annot)));
        // A pending link of this reference belonged to the annotation just replaced.
        links.pending.erase(ref);
        // Recorded after placing, once the reference is known. The reply text is merely noted,
        // since the comment it names may come later in the file; link_xfdf resolves it afterwards.
        if (const auto name = tree.attribute(e, "name")) links.names[std::string(*name)] = ref;
        if (const auto target = tree.attribute(e, "inreplyto"))
            links.pending[ref] = std::string(*target);

        for (xml::Index c = tree.first_child(e); c != xml::kNone; c = tree.next_sibling(c)) {
            if (tree.kind(c) != xml::Kind::Element || tree.name(c) != "popup") continue;
            const auto rect_text = tree.attribute(c, "rect");
            const auto rect = rect_text ? common::csv(*rect_text) : std::vector<double>{};
            // csv drops pieces that are not numbers, so four numbers have to remain. With fewer or
            // more the comment stays placed, without a pop-up.
            if (rect.size() == 4) {
                const bool open = tree.attribute(c, "open") == std::optional<std::string_view>("yes");
                QV_TRY(xfdf::add_popup(doc, page_ref, ref, {rect[0], rect[1], rect[2], rect[3]},
                                       open));
            }
            // Just the first popup element counts, even when its rectangle was unusable.
            break;
        }
        ++report.comments;
    }
    return {};
}

Result<void> place_fdf(Document& doc, const Document& fdf, const std::vector<ObjRef>& pages,
                       const Array& items, fdf::ReadBudget& budget, Report& report,
                       FdfLinks& links) {
    for (const Object& item : items) {
        const auto item_ref = item.as_ref();
        const auto held = fdf.resolve(item);
        const Dict* source = dict_of(*held);
        if (!source) continue;

        // /IRT and /Popup are taken out of this copy before the deep copy below, which would
        // otherwise be given the parent comment and the pop-up as part of this one. Both are saved
        // first, because the pointers from get() refer into `copy`.
        Dict copy = *source;
        std::optional<Object> irt;
        if (const Object* v = copy.get("IRT")) irt = *v;
        copy.remove("IRT");
        std::optional<Dict> popup;
        if (const Object* v = copy.get("Popup")) {
            const auto p = fdf.resolve(*v);
            if (const Dict* d = dict_of(*p)) popup = *d;
        }
        copy.remove("Popup");

        std::vector<ObjRef> ancestors;
        if (item_ref) ancestors.push_back(*item_ref);
        // The copy comes before the page and subtype checks, so a comment passed over below has
        // already gone through the budget. A failure here ends the whole placing, not just this
        // comment.
        Object whole = QV_TRY(fdf::deep(fdf, Object(std::move(copy)), 0, ancestors, budget));
        Dict* annot = whole.as_dict_mut();
        if (!annot) continue;
        const auto page = fdf_page(annot->get("Page"), pages.size());
        const Object* subtype = annot->get("Subtype");
        const auto subtype_name = subtype ? subtype->as_name() : std::nullopt;
        if (!page || !subtype_name || !carried_subtype(*subtype_name)) continue;
        const ObjRef page_ref = pages[static_cast<std::size_t>(*page)];
        // /Page is an index that has meaning in the data file; the placed annotation carries /P, a
        // reference to the page of `doc`, instead.
        annot->remove("Page");
        annot->set("P", Object(page_ref));

        const ObjRef ref = QV_TRY(xfdf::place(doc, page_ref, std::move(*annot)));
        links.pending.erase(ref);
        if (popup) {
            // A /Rect that is not four finite numbers costs the pop-up but not the comment.
            if (const auto rect = common::rect_strict(fdf, popup->get("Rect"))) {
                bool open = false;
                if (const Object* o = popup->get("Open")) {
                    const auto v = fdf.resolve(*o);
                    open = v->as_bool() == std::optional<bool>(true);
                }
                QV_TRY(xfdf::add_popup(doc, page_ref, ref, *rect, open));
            }
        }
        // Maps the FDF's reference to the document's, for example 5 0 R there to 40 0 R here, so
        // that link_fdf can translate an /IRT of 5 0 R.
        if (item_ref) links.placed[*item_ref] = ref;
        if (irt) {
            FdfTarget target;
            if (const auto r = irt->as_ref()) {
                target.is_ref = true;
                target.ref = *r;
            }
            // The parent's name is read now, while `fdf` is at hand; link_fdf gets just `links`
            // and `doc`. It serves when the parent was not placed from this file.
            const auto parent = fdf.resolve(*irt);
            if (const Dict* d = dict_of(*parent)) target.name = common::text_of(fdf, *d);
            links.pending[ref] = std::move(target);
        }
        ++report.comments;
    }
    return {};
}

Result<void> link_xfdf(Document& doc, const XfdfLinks& links) {
    // The name index is built at the first lookup that misses the file's own names, so a file
    // whose replies stay within it causes no walk over the pages.
    Names names(doc);
    for (const auto& [reply, text] : links.pending) {
        std::optional<ObjRef> target;
        if (const auto own = links.names.find(text); own != links.names.end()) {
            target = own->second;
        } else {
            target = names.find(text);
        }
        QV_TRY(set_reply(doc, reply, target));
    }
    return {};
}

Result<void> link_fdf(Document& doc, const FdfLinks& links) {
    Names names(doc);
    for (const auto& [reply, known] : links.pending) {
        std::optional<ObjRef> target;
        // A reference is tried first, even when the parent also has a name. A parent that was no
        // reference goes straight to the name, and with neither the reply stays unlinked.
        const auto own = known.is_ref ? links.placed.find(known.ref) : links.placed.end();
        if (own != links.placed.end()) {
            target = own->second;
        } else if (known.name) {
            target = names.find(*known.name);
        }
        QV_TRY(set_reply(doc, reply, target));
    }
    return {};
}

}  // namespace quorvant_xfdf::comments

namespace quorvant_xfdf::xfdf {

std::optional<quorvant_cos::ObjRef> find_by_name(const quorvant_cos::document::Document& doc,
                                                 std::string_view name) {
    std::optional<quorvant_cos::ObjRef> found;
    // The walk stops at the first match. An annotation without a readable name compares as an
    // empty optional, so it does not match even an empty `name`.
    comments::each_listed(doc, [&](quorvant_cos::ObjRef ref, const quorvant_cos::Dict& d) {
        if (common::text_of(doc, d) != std::optional<std::string>(std::string(name))) return false;
        found = ref;
        return true;
    });
    return found;
}

}  // namespace quorvant_xfdf::xfdf
