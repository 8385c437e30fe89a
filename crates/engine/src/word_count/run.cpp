// The structure walk that finds the marked content of excluded elements, and the counting run
// over the pages of a snapshot.

#include "quorvant_engine/word_count.hpp"

#include "../utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_engine::word_count {
namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::ObjectPtr;
using StoreDoc = quorvant_cos::document::Document;

// The parts of a table are listed beside the table itself, so a row or cell whose parent is not
// tagged as a table is still left out.
constexpr std::array<std::string_view, 7> kTableRoles{"Table", "TR", "TH", "TD", "THead", "TBody", "TFoot"};

// Packs number and generation into one 64-bit value: object 5, generation 1 gives 5 * 65536 + 1 =
// 327681. The number is widened before the shift, so high object numbers lose no bits.
struct RefHash {
    std::size_t operator()(const ObjRef& r) const {
        return std::hash<std::uint64_t>{}((std::uint64_t{r.num} << 16) | r.generation);
    }
};

// One value to look at; `owner` keeps the object that holds `value` alive.
struct Item {
    ObjectPtr owner;
    const Object* value = nullptr;
    // The page named by the nearest enclosing Pg entry, handed down to the kids; empty until one
    // is met.
    std::optional<ObjRef> page;
    // Inherited: once an element is excluded, everything below it is too, whatever its own role.
    bool excluded = false;
    std::uint32_t depth = 0;
};

// The role an element's /S maps to through the role map, or none when /S is not a name.
std::optional<std::string> role_of(const StoreDoc& doc, const Dict& element, const Dict& role_map) {
    const auto s = element.name("S");
    if (!s) return std::nullopt;
    std::string role(*s);
    // Follows the map link by link: with Grid mapped to Sheet and Sheet to Table, Grid ends as
    // Table. A missing entry, an entry that is not a name or a role mapped to itself ends the
    // chain; the step limit ends longer loops such as A to B to A.
    for (int step = 0; step < kMaxRoleSteps; ++step) {
        const Object* entry = role_map.get(role);
        if (!entry) break;
        const ObjectPtr mapped = doc.resolve(*entry);
        const auto name = mapped->as_name();
        if (!name || *name == role) break;
        // Copied because `name` may refer into `mapped`, which is released at the end of this
        // step.
        role = std::string(*name);
    }
    return role;
}

// Expects a role already taken through the role map; the comparison is exact, case included.
bool excluded_role(std::string_view role, ExclusionOptions options) {
    if (options.tables && std::find(kTableRoles.begin(), kTableRoles.end(), role) != kTableRoles.end())
        return true;
    if (options.code && role == "Code") return true;
    return options.images && role == "Figure";
}

// Depth-first walk with an explicit stack, so a deeply nested tree cannot exhaust the call stack.
// Whatever it cannot follow or place sets `incomplete` instead of failing, and the ids found up to
// then are kept.
class Walk {
public:
    Walk(const StoreDoc& doc, ExclusionOptions options, Dict role_map,
         std::unordered_map<ObjRef, std::uint64_t, RefHash> page_of)
        : doc_(doc), options_(options), role_map_(std::move(role_map)), page_of_(std::move(page_of)) {}

    void run(Item first, Exclusions& out) {
        std::vector<Item> stack{std::move(first)};
        std::size_t taken = 0;
        while (!stack.empty()) {
            Item item = std::move(stack.back());
            stack.pop_back();
            // Two limits end the whole walk: the number of items taken and the nesting depth.
            // Arrays count as a level of depth, since their elements are pushed one deeper.
            if (taken >= kMaxItems || item.depth > kMaxDepth) {
                out.incomplete = true;
                return;
            }
            ++taken;
            ObjectPtr owner = item.owner;
            const Object* value = item.value;
            if (const auto ref = value->as_ref()) {
                // Each indirect object is entered once, which breaks cycles in a damaged tree. A
                // second meeting is reported as incomplete, because the other path might have
                // brought a different page or exclusion.
                if (!met_.insert(*ref).second) {
                    out.incomplete = true;
                    continue;
                }
                // The resolved object becomes the owner of whatever is pushed below, as the
                // pointers to its elements or kids point into it.
                owner = doc_.resolve(*value);
                value = owner.get();
            }
            // A bare integer among the kids is a marked content id on the page inherited from the
            // enclosing element.
            if (const auto* n = std::get_if<std::int64_t>(&value->value)) {
                record(item, *n, out);
            } else if (const auto* array = value->as_array()) {
                // Checked before pushing, so one huge array cannot grow the stack past the limit.
                if (stack.size() + array->size() > kMaxItems) {
                    out.incomplete = true;
                    return;
                }
                for (const Object& element : *array)
                    stack.push_back({owner, &element, item.page, item.excluded, item.depth + 1});
            } else if (const auto* dict = value->as_dict()) {
                // Set before the branches below, so that a marked content reference is recorded
                // with its own page and kids inherit the nearest one.
                if (const auto pg = dict->reference("Pg")) item.page = *pg;
                // Content in a stream of its own has ids that do not belong to the page's content,
                // so it is not recorded under the page.
                if (dict->get("Stm")) {
                    out.incomplete = true;
                } else if (const auto mcid = dict->integer("MCID")) {
                    record(item, *mcid, out);
                } else if (const Object* kids = dict->get("K")) {
                    bool excluded = item.excluded;
                    // The role is looked up only while nothing above has excluded the content;
                    // kids of an excluded element skip the role map.
                    if (!excluded)
                        if (const auto role = role_of(doc_, *dict, role_map_)) excluded = excluded_role(*role, options_);
                    stack.push_back({owner, kids, item.page, excluded, item.depth + 1});
                }
            }
        }
    }

private:
    // Ids outside excluded elements are dropped silently. An excluded one needs a known page and a
    // value that fits a non-negative 32-bit integer; otherwise it is left out of the set and the
    // result is marked incomplete.
    void record(const Item& item, std::int64_t id, Exclusions& out) const {
        if (!item.excluded) return;
        const auto page = item.page ? page_of_.find(*item.page) : page_of_.end();
        if (page == page_of_.end()) {
            out.incomplete = true;
        } else if (id < 0 || id > std::numeric_limits<std::int32_t>::max()) {
            out.incomplete = true;
        } else {
            out.pages[page->second].insert(static_cast<std::int32_t>(id));
        }
    }

    // Held by reference, so the document must outlive the walk.
    const StoreDoc& doc_;
    ExclusionOptions options_;
    Dict role_map_;
    std::unordered_map<ObjRef, std::uint64_t, RefHash> page_of_;
    std::unordered_set<ObjRef, RefHash> met_;
};

// Whether the page's resources name a form XObject, drawn or not: marked content inside a form
// cannot be told from the page's own by its id.
bool has_form(const StoreDoc& doc, const quorvant_model::Page& page) {
    const Object* resources = page.dict.get("Resources");
    if (!resources) return false;
    const auto res = doc.dict(*resources);
    if (!res) return false;
    const Object* xobjects = res->get("XObject");
    if (!xobjects) return false;
    const auto list = doc.dict(*xobjects);
    if (!list) return false;
    for (const auto& [name, value] : *list) {
        const ObjectPtr x = doc.resolve(value);
        // The stream is tested through its dictionary's Subtype, so image XObjects do not count;
        // the first form found settles the answer.
        if (const auto* s = x->as_stream(); s && s->dict.name("Subtype") == "Form") return true;
    }
    return false;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Compares with the room left above `a` rather than with the sum, which could already have
    // wrapped: with `a` 10 below the maximum, a `b` of 11 gives the maximum and a `b` of 10 the
    // exact sum.
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void ask_repaint(const Run& run) {
    if (run.repaint) run.repaint();
}

void store_progress(const Run& run, std::uint64_t n) {
    if (run.progress) run.progress->store(n);
}

// A run without a cancel flag can never be cancelled.
bool cancelled(const Run& run) { return run.cancel && run.cancel->load(); }

}  // namespace

// Totals stop at the largest value instead of wrapping, and the page's own counts are appended in
// the order of the calls.
void Report::add(std::uint64_t page, const Counts& counts) {
    totals.words = saturating_add(totals.words, counts.words);
    totals.characters = saturating_add(totals.characters, counts.characters);
    totals.characters_without_spaces =
        saturating_add(totals.characters_without_spaces, counts.characters_without_spaces);
    pages.emplace_back(page, counts);
}

// Fails only when the document cannot be opened. A missing or unusable structure tree gives an
// empty result, marked incomplete if tables or code were to be excluded.
quorvant_core::Result<Exclusions, std::string> exclusions(const export_job::ExportSource& source,
                                                          ExclusionOptions options) {
    quorvant_cos::document::Credentials credentials;
    if (source.config.password) credentials.password = *source.config.password;
    auto opened = StoreDoc::open_as(source.bytes, credentials, StoreDoc::kMaxDecodeLimit);
    if (!opened) return std::unexpected(opened.error().message());
    const StoreDoc& doc = *opened;

    Exclusions out;
    const bool wanted = options.tables || options.code;
    const auto root = doc.trailer().reference("Root");
    const ObjectPtr catalog = root ? doc.get(root->num) : nullptr;
    const Dict* catalog_dict = catalog ? catalog->as_dict() : nullptr;
    const Object* tree_value = catalog_dict ? catalog_dict->get("StructTreeRoot") : nullptr;
    ObjectPtr tree = tree_value ? doc.resolve(*tree_value) : nullptr;
    const Dict* tree_dict = tree ? tree->as_dict() : nullptr;
    if (!tree_dict) {
        // Sequences tagged as tables or code are still left out by the text filter; only the
        // content found through the tree is missing. Figures need no tree for invisible text.
        out.incomplete = wanted;
        return out;
    }

    Dict role_map;
    if (const Object* rm = tree_dict->get("RoleMap"))
        if (auto d = doc.dict(*rm)) role_map = std::move(*d);
    const std::vector<quorvant_model::Page> pages = quorvant_model::pages(doc);
    std::unordered_map<ObjRef, std::uint64_t, RefHash> page_of;
    // Maps page objects to zero-based indexes, the numbering that `count` uses to look up its
    // exclusions.
    for (std::size_t i = 0; i < pages.size(); ++i) page_of.emplace(pages[i].id, i);

    if (const Object* kids = tree_dict->get("K")) {
        Walk walk(doc, options, std::move(role_map), std::move(page_of));
        // The walk starts at the tree root's kids with no page and nothing excluded; `tree` is
        // passed as owner because `kids` points into it.
        walk.run({tree, kids, std::nullopt, false, 0}, out);
    }

    // For a page with forms the ids could hit content inside a form as well, so its whole set is
    // dropped: text that should go may stay, but no unrelated text is lost. This runs after the
    // walk so that only pages with recorded ids have their resources read.
    for (auto it = out.pages.begin(); it != out.pages.end();) {
        if (it->first < pages.size() && has_form(doc, pages[it->first])) {
            it = out.pages.erase(it);
            out.incomplete = true;
        } else {
            ++it;
        }
    }
    return out;
}

Outcome count(const Run& run) {
    // All page numbers are checked before any work, so a bad one at the end of the list does not
    // cost a partial run.
    for (std::uint64_t page : run.pages)
        if (page >= run.page_count) return std::unexpected(std::string(kOutOfBounds));
    // Progress is stored before the repaint is asked for, so the repainted view can read the new
    // number.
    store_progress(run, 0);
    ask_repaint(run);
    if (cancelled(run)) return std::unexpected(std::string(kCancelled));

    Exclusions excluded;
    // Without an exclusion option the structure tree is not read at all.
    if (run.options.any()) {
        auto found = exclusions(run.source, run.options);
        if (!found) return std::unexpected(std::move(found.error()));
        excluded = std::move(*found);
    }

    quorvant_render::raster::PageRenderer renderer(run.source.bytes, run.source.config);
    Report report;
    std::unordered_set<std::uint64_t> counted;
    for (std::uint64_t page : run.pages) {
        // A page listed twice is counted once: pages 3, 3, 5 give two entries, and the progress
        // ends at 2.
        if (counted.contains(page)) continue;
        store_progress(run, report.pages.size());
        ask_repaint(run);
        if (cancelled(run)) return std::unexpected(std::string(kCancelled));

        quorvant_render::text::TextFilter filter;
        // Moves the id set out of the map instead of copying it; the duplicate check above ensures
        // that no later turn asks for the same page.
        if (auto node = excluded.pages.extract(page)) filter.excluded_mcids = std::move(node.mapped());
        filter.exclude_tables = run.options.tables;
        filter.exclude_code = run.options.code;
        filter.exclude_images = run.options.images;
        // Must precede the cast below, which would otherwise cut a large index down to some other
        // page.
        if (page > std::numeric_limits<std::uint32_t>::max())
            return std::unexpected(std::string(kOutOfBounds));
        auto text = renderer.filtered_text(static_cast<std::uint32_t>(page), std::move(filter));
        // The index is zero-based but the message counts from one: index 0 reads "page 1".
        if (!text) return std::unexpected(fmt::format("page {}: {}", page + 1, text.error()));
        const std::string joined = text->text_of(0, text->size());
        const Counts counts = Counts::of(joined);
        // Judged on the filtered text, so a page whose whole text was excluded counts as one
        // without text.
        if (utf8::trim(joined).empty()) ++report.pages_without_text;
        report.add(page, counts);
        counted.insert(page);
    }
    store_progress(run, report.pages.size());
    ask_repaint(run);
    if (cancelled(run)) return std::unexpected(std::string(kCancelled));
    report.incomplete = excluded.incomplete;
    return report;
}

void run_and_send(const Run& run, const std::function<bool(Outcome)>& send) {
    // A receiver that is gone no longer wants the answer.
    (void)send(count(run));
    // Asked for after the send, so a repaint finds the answer or the error already delivered.
    ask_repaint(run);
}

}  // namespace quorvant_engine::word_count
