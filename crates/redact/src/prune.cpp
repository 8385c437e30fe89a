// Resource pruning after a rewrite. The operator list is complete before anything is changed,
// so a failed call leaves the caller's resources as they were.

#include "quorvant_redact/prune.hpp"

#include <algorithm>
#include <unordered_set>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/type3.hpp"

namespace quorvant_redact::interp::prune {

using quorvant_cos::CosError;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

namespace {

// The first text reports content that was not parsed completely or holds too many operators, the
// second the same trouble in a form whose names come from the resources being pruned.
constexpr const char* kPropertiesText = "redaction could not fully inspect property resources";
constexpr const char* kInheritedText = "redaction could not fully inspect inherited form resources";

// The end offset of each stream goes to the parser along with the joined bytes, so it knows where
// one stream stops and the next begins. The streams are read as one sequence because an operator's
// operands may stand in an earlier stream.
quorvant_content::Parsed parse_joined(std::span<const std::vector<std::uint8_t>> content) {
    const auto joined = quorvant_content::Pieces::join(content);
    return quorvant_content::parse_pieces(joined.bytes, joined.ends);
}

// Names drawn by Do in the list.
std::unordered_set<std::string> drawn_names(std::span<const Op> ops) {
    std::unordered_set<std::string> out;
    for (const auto& op : ops)
        if (op.name == "Do" && !op.operands.empty())
            if (const auto n = op.operands.back().as_name()) out.emplace(*n);
    return out;
}

// A form that takes its names from the resources of whatever draws it.
bool inherits(const Document& doc, const Dict& form) {
    // A /Resources that resolves to null, a number or nothing at all counts the same as a missing
    // key. An empty dictionary does not: such a form has resources of its own that merely define
    // no names.
    const Object* r = form.get("Resources");
    if (!r) return true;
    const auto resolved = doc.resolve(*r);
    return !resolved || (!resolved->as_dict() && !resolved->as_stream());
}

}  // namespace

// Callers remove whatever this list does not mention, so a gap in it would delete a name still in
// use. Anything that would leave a gap, such as a skipped stretch, an undecodable form or a limit
// reached, is therefore an error and not a shorter list.
CosResult<std::vector<Op>> resource_ops(const Document& doc, const Dict& resources,
                                        std::span<const std::vector<std::uint8_t>> content) {
    auto parsed = parse_joined(content);
    if (parsed.skipped != 0 || parsed.ops.size() > kMaxOps)
        return std::unexpected(CosError::syntax(kPropertiesText, 0));
    std::vector<Op> ops = std::move(parsed.ops);
    const Dict xobjects = res_dict(doc, resources, "XObject");
    // Without any XObject entry no form can be reached, so the content's own operators are already
    // the whole answer.
    if (xobjects.empty()) return ops;
    // Each referenced object is followed once, which also ends the walk when forms draw themselves
    // or each other.
    std::unordered_set<ObjRef> visited;
    // The list grows while it is walked: a form's operators are looked at in turn.
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // The loop uses an index and rereads ops.size() because the insert at its end can
        // reallocate the vector, which would invalidate iterators and references into it.
        if (ops[i].name != "Do" || ops[i].operands.empty()) continue;
        const auto name = ops[i].operands.back().as_name();
        if (!name) continue;
        // The lookup uses the same dictionary at every nesting level: only inheriting forms are
        // expanded, so their names still refer to the resources passed in.
        const Object* entry = xobjects.get(*name);
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref || !visited.insert(*ref).second) continue;
        const auto target = doc.get(ref->num);
        const auto* stream = target ? target->as_stream() : nullptr;
        // A form with its own /Resources resolves its names there, so its operators say nothing
        // about which entries are used here.
        if (!stream || stream->dict.name("Subtype") != "Form" || !inherits(doc, stream->dict))
            continue;
        auto bytes = decoded_whole(*stream, kFormDecodeLimit);
        if (!bytes) return std::unexpected(bytes.error());
        auto form = quorvant_content::parse_pieces(*bytes, {});
        // The sum is tested before appending, so the list never grows past kMaxOps.
        if (visited.size() > kMaxVisited || form.skipped != 0 ||
            ops.size() + form.ops.size() > kMaxOps)
            return std::unexpected(CosError::syntax(kInheritedText, 0));
        // Forms go at the end, never between the content's operators. prune_unused_states depends
        // on this to tell the two groups apart by index.
        ops.insert(ops.end(), std::make_move_iterator(form.ops.begin()),
                   std::make_move_iterator(form.ops.end()));
    }
    return ops;
}

// Only entries listed in names can go. An undrawn entry that is not among them stays.
void prune(Dict& xobjects, std::span<const std::string> names,
           std::span<const std::vector<std::uint8_t>> content) {
    const auto parsed = parse_joined(content);
    const auto drawn = drawn_names(parsed.ops);
    for (const auto& name : names)
        if (!drawn.contains(name)) xobjects.remove(name);
}

CosResult<void> prune_form_resources(const Document& doc, Dict& resources,
                                     std::span<const std::uint8_t> content) {
    // resource_ops expects a list of streams, so the form's single stream is wrapped as a list of
    // one.
    const std::vector<std::vector<std::uint8_t>> one{{content.begin(), content.end()}};
    auto ops = resource_ops(doc, resources, one);
    if (!ops) return std::unexpected(ops.error());
    const auto drawn = drawn_names(*ops);
    Dict kept = res_dict(doc, resources, "XObject");
    std::vector<std::string> keys;
    // The keys are copied out first because removing entries while iterating over the same
    // dictionary would disturb the iteration.
    for (const auto& [key, value] : kept) keys.push_back(key);
    for (const auto& key : keys)
        if (!drawn.contains(key)) kept.remove(key);
    // The pruned dictionary is stored directly. If /XObject was a reference, the referenced object
    // keeps its entries for others that use it.
    resources.set("XObject", Object(std::move(kept)));
    return {};
}

namespace {

// A Type 3 font whose glyphs take their names from the resources of the content using it.
bool has_inheriting_type3(const Document& doc, const Dict& resources) {
    for (const auto& [name, value] : res_dict(doc, resources, "Font")) {
        const auto font = doc.resolve(value);
        const Dict* d = font ? font->as_dict() : nullptr;
        // The glyph procedures of such a font can name graphics states and patterns from these
        // resources, but they never show up in the list from resource_ops. prune_unused_states
        // therefore removes nothing when it finds one.
        if (d && d->name("Subtype") == "Type3" && inherits(doc, *d)) return true;
    }
    return false;
}

// A shading pattern that paints white over nothing: what a colour operator may name in place
// of a pattern nothing is painted with any more. Direct, unlike a tiling pattern's stream.
Dict empty_pattern() {
    Dict function;
    function.set("FunctionType", Object::integer(2));
    function.set("Domain", Object(quorvant_cos::Array{Object::integer(0), Object::integer(1)}));
    // With C0 and C1 both 1, the exponential function gives 1 + x * (1 - 1) = 1 for every x, which
    // is white in DeviceGray.
    function.set("C0", Object(quorvant_cos::Array{Object::integer(1)}));
    function.set("C1", Object(quorvant_cos::Array{Object::integer(1)}));
    function.set("N", Object::integer(1));
    Dict shading;
    shading.set("ShadingType", Object::integer(2));
    shading.set("ColorSpace", Object::name("DeviceGray"));
    // The axis runs from (0, 0) to (1, 0). No Extend entry is set and its default is false at both
    // ends, so nothing is painted beyond that one-unit strip.
    shading.set("Coords", Object(quorvant_cos::Array{Object::integer(0), Object::integer(0),
                                                     Object::integer(1), Object::integer(0)}));
    shading.set("Function", Object(std::move(function)));
    Dict pattern;
    pattern.set("PatternType", Object::integer(2));
    pattern.set("Shading", Object(std::move(shading)));
    return pattern;
}

}  // namespace

// Finds the used names by replaying the operators with a small model of the graphics state that
// holds only the current fill and stroke pattern. Any gs counts as a use of its state, while a
// pattern of the content's own needs a painting operator as well.
CosResult<void> prune_unused_states(const Document& doc, Dict& resources,
                                    std::span<const std::vector<std::uint8_t>> content) {
    Dict states = res_dict(doc, resources, "ExtGState");
    Dict patterns = res_dict(doc, resources, "Pattern");
    if (states.empty() && patterns.empty()) return {};
    if (has_inheriting_type3(doc, resources)) return {};
    auto ops = resource_ops(doc, resources, content);
    if (!ops) return std::unexpected(ops.error());
    // The content's own operators come first; the rest are inheriting forms', whose colour
    // comes from wherever they are drawn, so any pattern they set counts as used.
    const std::size_t own = parse_joined(content).ops.size();
    std::unordered_set<std::string> used_states;
    std::unordered_set<std::string> used_patterns;
    std::unordered_set<std::string> named_patterns;
    // A pattern is used when something paints while it is the fill or stroke colour: the
    // colour a removed path set and nothing else painted with names nothing drawn.
    struct Colours {
        std::optional<std::string> fill, stroke;
    };
    // An empty optional means that the current colour is not a pattern. q and Q save and restore
    // the pair as they do the real graphics state, so a pattern set inside q ... Q is not credited
    // with painting done after the Q.
    Colours now;
    std::vector<Colours> saved;
    // Do is included because a form starts with the colours current where it is drawn, and an
    // image mask is painted with the fill colour. Inline images count for the same reason.
    const auto paints = [](std::string_view n) {
        return n == "f" || n == "F" || n == "f*" || n == "B" || n == "B*" || n == "b" ||
               n == "b*" || n == "S" || n == "s" || n == "Tj" || n == "TJ" || n == "'" ||
               n == "\"" || n == "Do" || n == "EI" || n == "BI";
    };
    for (std::size_t i = 0; i < ops->size(); ++i) {
        const Op& op = (*ops)[i];
        const std::string_view n = op.name;
        if (n == "gs" && !op.operands.empty()) {
            if (const auto name = op.operands.front().as_name()) used_states.emplace(*name);
            continue;
        }
        if (n == "q") {
            saved.push_back(now);
            continue;
        }
        if (n == "Q") {
            // A Q without a matching q leaves the current colours alone.
            if (!saved.empty()) {
                now = std::move(saved.back());
                saved.pop_back();
            }
            continue;
        }
        const bool fill_colour = n == "scn" || n == "sc" || n == "g" || n == "rg" || n == "k" || n == "cs";
        const bool stroke_colour = n == "SCN" || n == "SC" || n == "G" || n == "RG" || n == "K" || n == "CS";
        if (fill_colour || stroke_colour) {
            // Stays empty for every operator except scn and SCN with a name, so a plain colour
            // ends the pattern's turn. In "/P1 scn 0 g f" the fill is gray by the time f paints,
            // and P1 is named but not used.
            std::optional<std::string> pattern;
            // The pattern name is the last operand, since an uncoloured tiling pattern has its
            // colour components in front of it, as in "0.5 /P1 scn".
            if ((n == "scn" || n == "SCN") && !op.operands.empty())
                if (const auto name = op.operands.back().as_name()) pattern = std::string(*name);
            // Only the content's own patterns go through the named-but-unpainted test. Those set
            // inside inheriting forms are marked as used at once and so are never replaced.
            if (pattern) (i >= own ? used_patterns : named_patterns).insert(*pattern);
            (fill_colour ? now.fill : now.stroke) = std::move(pattern);
            continue;
        }
        if (paints(n) || op.image) {
            // Both colours are marked whichever one the operator paints with, so S also keeps the
            // fill pattern. This can keep an entry too many but does not lose one that is painted.
            if (now.fill) used_patterns.insert(*now.fill);
            if (now.stroke) used_patterns.insert(*now.stroke);
        }
    }
    // Writes a category back only if something in it differs, so an untouched /ExtGState or
    // /Pattern stays as it was, including one held by reference. The changed flag covers entries
    // that were replaced while none was removed.
    const auto keep_used = [&](std::string_view category, Dict& entries,
                               const std::unordered_set<std::string>& used, bool changed) {
        if (entries.empty()) return;
        std::vector<std::string> unused;
        for (const auto& [key, value] : entries)
            if (!used.contains(key)) unused.push_back(key);
        if (unused.empty() && !changed) return;
        for (const auto& key : unused) entries.remove(key);
        // A category left without entries is dropped instead of being stored as an empty
        // dictionary.
        if (entries.empty())
            resources.remove(category);
        else
            resources.set(category, Object(std::move(entries)));
    };
    keep_used("ExtGState", states, used_states, false);
    // A pattern that a colour operator still names but nothing paints with gives way to an
    // empty one, so that the name still resolves; one nothing names goes.
    std::vector<std::string> unpainted;
    // Three outcomes are possible. A painted pattern stays, one only named by the content is
    // replaced, and one in neither set is removed by keep_used. Keys are gathered first so that
    // patterns is not changed during its own iteration.
    for (const auto& [key, value] : patterns)
        if (!used_patterns.contains(key) && named_patterns.contains(key)) unpainted.push_back(key);
    for (const auto& key : unpainted) patterns.set(key, Object(empty_pattern()));
    // Counting the replacements as used stops keep_used from removing the entries that were just
    // put in.
    for (const auto& key : unpainted) used_patterns.insert(key);
    keep_used("Pattern", patterns, used_patterns, !unpainted.empty());
    return {};
}

// Hands back the values it removed, so that the caller knows what left the resources. The result
// is empty when there was nothing to prune or every key was in use.
CosResult<std::vector<Object>> prune_properties(
    const Document& doc, Dict& resources, std::span<const std::vector<std::uint8_t>> content) {
    Dict kept = res_dict(doc, resources, "Properties");
    if (kept.empty()) return std::vector<Object>{};
    auto ops = resource_ops(doc, resources, content);
    if (!ops) return std::unexpected(ops.error());
    std::unordered_set<std::string> used;
    // The first operand of BDC and DP is the tag and the second the property list, so "/OC /MC0
    // BDC" uses MC0. A list written inline as a dictionary is no name and refers to no entry here.
    for (const auto& op : *ops)
        if ((op.name == "BDC" || op.name == "DP") && op.operands.size() >= 2)
            if (const auto n = op.operands[1].as_name()) used.emplace(*n);
    std::vector<std::string> keys;
    for (const auto& [key, value] : kept) keys.push_back(key);
    std::vector<Object> removed;
    for (const auto& key : keys) {
        if (used.contains(key)) continue;
        if (auto value = kept.remove(key)) removed.push_back(std::move(*value));
    }
    if (kept.empty())
        resources.remove("Properties");
    else
        resources.set("Properties", Object(std::move(kept)));
    return removed;
}

namespace {

constexpr const char* kFormsText = "redaction could not fully inspect shared form resources";

const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// The resolved /Resources of a page-tree node or form, copied; nothing when it is no dictionary.
std::optional<Dict> resources_of(const Document& doc, const Object& holder) {
    const Dict* d = dict_of(holder);
    const Object* r = d ? d->get("Resources") : nullptr;
    const auto resolved = r ? doc.resolve(*r) : nullptr;
    const Dict* rd = resolved ? dict_of(*resolved) : nullptr;
    if (!rd) return std::nullopt;
    return *rd;
}

// Groups the pages by the node that supplies their resources, because an entry may leave that node
// only if none of these pages needs it.
struct Holder {
    ObjRef node;
    std::vector<ObjRef> pages;
};

// Page-tree nodes with a /Resources key, in discovery order, each with the pages that take
// their resources from it.
std::vector<Holder> holders_of(const Document& doc) {
    std::vector<Holder> holders;
    const auto root = doc.root();
    const auto catalog = root ? doc.get(root->num) : nullptr;
    const Dict* c = catalog ? dict_of(*catalog) : nullptr;
    const auto pages = c ? c->reference("Pages") : std::nullopt;
    if (!pages) return holders;
    constexpr std::size_t kNone = SIZE_MAX;
    std::vector<std::pair<ObjRef, std::size_t>> stack{{*pages, kNone}};
    std::unordered_set<ObjRef> visited;
    while (!stack.empty()) {
        auto [ref, holder] = stack.back();
        stack.pop_back();
        // A node reached a second time, through a loop or a repeated kid, is skipped, so a page is
        // listed under one holder only.
        if (!visited.insert(ref).second || visited.size() > kMaxTreeNodes) continue;
        const auto obj = doc.get(ref.num);
        const Dict* d = obj ? dict_of(*obj) : nullptr;
        if (!d) continue;
        // A node's own /Resources replaces the inherited ones for itself and everything below it.
        // If the root and one child both have the key, pages under that child are listed with the
        // child and not with the root.
        if (d->get("Resources")) {
            holders.push_back({ref, {}});
            holder = holders.size() - 1;
        }
        const auto type = d->name("Type");
        // A node typed Page is a leaf even if it has /Kids, and one typed Pages is never a leaf
        // even without them. With any other or no type, the absence of /Kids makes it a leaf.
        if (type != "Pages" && (!d->get("Kids") || type == "Page")) {
            if (holder != kNone) holders[holder].pages.push_back(ref);
            continue;
        }
        const Object* kids = d->get("Kids");
        const auto resolved = kids ? doc.resolve(*kids) : nullptr;
        if (const auto* array = resolved ? resolved->as_array() : nullptr)
            for (const Object& kid : *array)
                if (const auto r = kid.as_ref()) stack.emplace_back(*r, holder);
    }
    return holders;
}

// The /XObject names given to doomed objects and the /Properties keys holding retired values.
std::pair<std::vector<std::string>, std::vector<std::string>> unlink_candidates(
    const Document& doc, const Dict& resources, const std::unordered_set<ObjRef>& doomed,
    std::span<const Object> retired) {
    // These are candidates only; callers must still check that no content uses them. XObjects are
    // matched by reference, while properties are compared by value, so a directly stored
    // dictionary can match too.
    std::pair<std::vector<std::string>, std::vector<std::string>> out;
    if (!doomed.empty())
        for (const auto& [key, value] : res_dict(doc, resources, "XObject"))
            if (const auto r = value.as_ref(); r && doomed.contains(*r)) out.first.push_back(key);
    if (!retired.empty())
        for (const auto& [key, value] : res_dict(doc, resources, "Properties"))
            if (std::find(retired.begin(), retired.end(), value) != retired.end())
                out.second.push_back(key);
    return out;
}

}  // namespace

// Searches for one name through the content and, recursively, the forms that inherit its
// resources. The caller supplies an empty visited set and depth 0 for each search.
Draws content_draws(const Document& doc, std::span<const std::vector<std::uint8_t>> content,
                    const Dict& xobjects, std::string_view name, std::uint64_t depth,
                    std::unordered_set<ObjRef>& visited) {
    const auto parsed = parse_joined(content);
    for (const Op& op : parsed.ops) {
        if (op.name != "Do" || op.operands.empty()) continue;
        const auto drawn = op.operands.back().as_name();
        if (!drawn) continue;
        // Compared before the entry is looked up, so the name counts as drawn whatever kind of
        // object it refers to.
        if (*drawn == name) return Draws::Drawn;
        const Object* entry = xobjects.get(*drawn);
        const auto ref = entry ? entry->as_ref() : std::nullopt;
        if (!ref) continue;
        const auto target = doc.get(ref->num);
        const auto* stream = target ? target->as_stream() : nullptr;
        // Unlike the operator lists of pruning, only a form without any /Resources key takes
        // its names from here.
        if (!stream || stream->dict.name("Subtype") != "Form" || stream->dict.get("Resources"))
            continue;
        // A form already in the set has been searched or is being searched further up the
        // recursion, so entering it again could add nothing and might never end.
        if (!visited.insert(*ref).second) continue;
        // Too deep a nesting or an undecodable form gives Undecided instead of NotDrawn, since the
        // name might still be drawn there. Callers turn that into an error and keep the entry.
        if (depth >= kMaxInheritingDepth) return Draws::Undecided;
        auto bytes = decoded_whole(*stream, kFormDecodeLimit);
        if (!bytes) return Draws::Undecided;
        const std::vector<std::vector<std::uint8_t>> nested{std::move(*bytes)};
        const Draws answer = content_draws(doc, nested, xobjects, name, depth + 1, visited);
        if (answer != Draws::NotDrawn) return answer;
    }
    return Draws::NotDrawn;
}

// Each item of contents is one complete content sharing these resources, and a key goes only if
// none of them uses it. The result tells the caller whether resources changed and has to be
// written back.
CosResult<bool> prune_retired_properties(
    const Document& doc, Dict& resources, std::span<const std::string> keys,
    std::span<const std::vector<std::vector<std::uint8_t>>> contents) {
    if (keys.empty()) return false;
    std::unordered_set<std::string> used;
    for (const auto& content : contents) {
        auto ops = resource_ops(doc, resources, content);
        if (!ops) return std::unexpected(ops.error());
        for (const auto& op : *ops)
            if ((op.name == "BDC" || op.name == "DP") && op.operands.size() >= 2)
                if (const auto n = op.operands[1].as_name()) used.emplace(*n);
    }
    Dict properties = res_dict(doc, resources, "Properties");
    bool removed = false;
    // The removal stands on the left of || so that it runs for every unused key. With removed on
    // the left, the first success would short-circuit the rest.
    for (const auto& key : keys)
        if (!used.contains(key)) removed = properties.remove(key).has_value() || removed;
    if (!removed) return false;
    if (properties.empty())
        resources.remove("Properties");
    else
        resources.set("Properties", Object(std::move(properties)));
    return true;
}

// Type 3 fonts are handled first, even when both lists are empty. Then come the resources held by
// page-tree nodes, and last those of the forms reachable from them.
quorvant_core::Result<void, RedactError> unlink_doomed(Document& doc, std::span<const ObjRef> doomed,
                                                       std::span<const Object> retired) {
    if (auto r = type3::unlink_type3(doc); !r) return std::unexpected(r.error());
    if (doomed.empty() && retired.empty()) return {};
    const std::unordered_set<ObjRef> doomed_set(doomed.begin(), doomed.end());
    const auto holders = holders_of(doc);
    // Maps a page to its position in the document, which page_streams_within needs to say which
    // page could not be read.
    std::unordered_map<ObjRef, std::uint64_t> index;
    {
        const auto pages = quorvant_model::pages(doc);
        for (std::size_t i = 0; i < pages.size(); ++i) index.emplace(pages[i].id, i);
    }

    for (const Holder& holder : holders) {
        const auto node = doc.get(holder.node.num);
        auto resources = node ? resources_of(doc, *node) : std::nullopt;
        if (!resources) continue;
        auto [names, keys] = unlink_candidates(doc, *resources, doomed_set, retired);
        if (names.empty() && keys.empty()) continue;

        // Holds the streams of every page that takes its resources from this node. If one of two
        // pages still draws /Im1, the entry stays for both.
        std::vector<std::vector<std::vector<std::uint8_t>>> contents;
        for (const ObjRef page : holder.pages) {
            const auto obj = doc.get(page.num);
            const Dict* d = obj ? dict_of(*obj) : nullptr;
            const auto at = index.find(page);
            quorvant_cos::budget::DecodeBudget budget;
            auto content = page_streams_within(doc, d ? *d : Dict{},
                                               at == index.end() ? 0 : at->second, budget);
            if (!content) return std::unexpected(content.error());
            contents.push_back(std::move(content->bytes));
        }

        bool changed = false;
        Dict xobjects = res_dict(doc, *resources, "XObject");
        bool names_removed = false;
        for (const auto& name : names) {
            bool drawn = false;
            for (const auto& content : contents) {
                // Needs to be new for every name and page: a form searched for one name has to be
                // searched again for the next.
                std::unordered_set<ObjRef> visited;
                const Draws answer = content_draws(doc, content, xobjects, name, 0, visited);
                if (answer == Draws::Undecided)
                    return std::unexpected(RedactError::of(RedactError::Kind::NotVerified, 1));
                if (answer == Draws::Drawn) {
                    drawn = true;
                    break;
                }
            }
            // Removing the entry at once cannot change the answers for later names, because no
            // content in this list draws it.
            if (!drawn) names_removed = xobjects.remove(name).has_value() || names_removed;
        }
        if (names_removed) {
            resources->set("XObject", Object(std::move(xobjects)));
            changed = true;
        }
        auto pruned = prune_retired_properties(doc, *resources, keys, contents);
        if (!pruned) return std::unexpected(RedactError(pruned.error()));
        changed = changed || *pruned;
        if (!changed) continue;
        // The holder gets a copy of its own: a dictionary shared by reference keeps serving the
        // other holders and forms that name it.
        auto written = doc.update_dict(holder.node.num, holder.node.generation,
                                       [&](Dict& d) { d.set("Resources", Object(*resources)); });
        if (!written) return std::unexpected(RedactError(written.error()));
    }

    // The resources are read from the document again after the updates, so the walk over forms
    // does not start from entries that were just unlinked.
    std::vector<Dict> start;
    for (const Holder& holder : holders) {
        const auto node = doc.get(holder.node.num);
        if (auto resources = node ? resources_of(doc, *node) : std::nullopt)
            start.push_back(std::move(*resources));
    }
    return unlink_from_forms(doc, std::move(start), doomed_set, retired);
}

// Works through a list of resource dictionaries, adding those of each form it finds, so nested
// forms are reached without recursion.
quorvant_core::Result<void, RedactError> unlink_from_forms(
    Document& doc, std::vector<Dict> resources, const std::unordered_set<ObjRef>& doomed,
    std::span<const Object> retired) {
    std::unordered_set<ObjRef> visited;
    auto refused = [] { return RedactError(CosError::syntax(kFormsText, 0)); };
    while (!resources.empty()) {
        const Dict dict = std::move(resources.back());
        resources.pop_back();
        for (const auto& [key, value] : res_dict(doc, dict, "XObject")) {
            const auto ref = value.as_ref();
            if (!ref || !visited.insert(*ref).second) continue;
            // The count includes images and other objects, since a reference enters the set before
            // its subtype is known.
            if (visited.size() > kMaxFormReferences) return std::unexpected(refused());
            const auto target = doc.get(ref->num);
            const auto* stream = target ? target->as_stream() : nullptr;
            if (!stream || stream->dict.name("Subtype") != "Form") continue;
            auto own = resources_of(doc, *target);
            // A form without usable resources of its own has no entries to unlink.
            if (!own) continue;
            Dict& fr = *own;
            auto [names, keys] = unlink_candidates(doc, fr, doomed, retired);
            if (!names.empty() || !keys.empty()) {
                // The form is decoded only when it has candidates, so a damaged form that holds
                // none does not make the call fail.
                auto bytes = decoded_whole(*stream, kFormDecodeLimit);
                if (!bytes) return std::unexpected(RedactError(bytes.error()));
                const std::vector<std::vector<std::uint8_t>> content{std::move(*bytes)};
                bool changed = false;
                Dict xobjects = res_dict(doc, fr, "XObject");
                bool names_removed = false;
                for (const auto& name : names) {
                    std::unordered_set<ObjRef> seen;
                    const Draws answer = content_draws(doc, content, xobjects, name, 0, seen);
                    if (answer == Draws::Undecided) return std::unexpected(refused());
                    if (answer == Draws::NotDrawn)
                        names_removed = xobjects.remove(name).has_value() || names_removed;
                }
                if (names_removed) {
                    fr.set("XObject", Object(std::move(xobjects)));
                    changed = true;
                }
                const std::vector<std::vector<std::vector<std::uint8_t>>> contents{content};
                auto pruned = prune_retired_properties(doc, fr, keys, contents);
                if (!pruned) return std::unexpected(RedactError(pruned.error()));
                changed = changed || *pruned;
                if (changed) {
                    // A form's resources serve its own content only, so the form is rewritten.
                    Object copy = *target;
                    copy.as_stream_mut()->dict.set("Resources", Object(fr));
                    doc.set(ref->num, ref->generation, std::move(copy));
                }
            }
            // Unchanged forms are queued as well, because a candidate may sit deeper down. The
            // move comes last, after fr has been copied into the rewritten form.
            resources.push_back(std::move(fr));
        }
    }
    return {};
}

}  // namespace quorvant_redact::interp::prune
