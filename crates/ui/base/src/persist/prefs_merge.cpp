/*
 * Combines stored preference texts member by member. prefs_as_read lays a stored object over the
 * defaults, while merge_prefs compares two copies with the base text both started from and works
 * out which of them changed a member. A member changed by one copy takes that copy's state; where
 * both changed it, merge_list joins the entries if kLists names the member and it is an array in
 * all three texts, and otherwise this copy's change wins. Texts pass through parse_bounded first,
 * whose discarded result fails the is_object tests of the callers. No state is kept between calls.
 */
#include "quorvant_ui/persist/prefs_merge.hpp"

#include "quorvant_ui/persist/settings.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quorvant_ui::persist {
namespace {

using Json = nlohmann::json;

struct ListRule {
    std::string_view member;
    // Newest entries come first (recent files, saved views): entries the other copy added go
    // on top, after this copy's own; otherwise they are appended.
    bool newest_first;
    std::size_t limit;  // 0: none
};

constexpr std::array<ListRule, 8> kLists{{
    {"recent", true, 12},
    {"last_views", true, 0},
    {"pinned_folders", false, settings::kMaxPinnedFolders},
    {"custom_stamps", false, 0},
    {"digital_ids", false, 0},
    {"trusted", false, 0},
    {"trusted_signers_only", false, 0},
    {"actions", false, 0},
}};

// An entry's identity: the file it names, when it names one, else the whole entry.
Json identity(const Json& e) {
    // Two recent entries with the same path but different page counts are thus one entry, while
    // plain strings are compared by their whole value.
    if (e.is_object()) {
        if (auto p = e.find("path"); p != e.end() && p->is_string()) return *p;
    }
    return e;
}

// The result points into list, so it is valid just as long as that list lives unchanged.
const Json* find_by_identity(const Json& list, const Json& id) {
    for (const auto& e : list) {
        if (identity(e) == id) return &e;
    }
    return nullptr;
}

Json merge_list(const ListRule& rule, const Json& base, const Json& mine, const Json& theirs) {
    Json out = Json::array();
    // Counts the unbroken run of new entries at the front of this copy's list. With base [A,B],
    // mine [N,A,B] and theirs [M,A,B] it ends at 1, so M is inserted at index 1 and the result is
    // [N,M,A,B].
    std::size_t own_added = 0;
    for (const auto& e : mine) {
        const Json id = identity(e);
        // An entry this copy edited differs from the base and is kept even if the other copy
        // removed it.
        const Json* before = find_by_identity(base, id);
        // The other copy removed an entry this copy left as it was: it stays removed.
        if (before && *before == e && !find_by_identity(theirs, id)) continue;
        if (!before && rule.newest_first && own_added == out.size()) ++own_added;
        out.push_back(e);
    }
    Json added = Json::array();
    for (const auto& e : theirs) {
        const Json id = identity(e);
        // An entry found in the base but not in out was removed by this copy, so it is not brought
        // back. One found in out keeps this copy's version.
        if (!find_by_identity(base, id) && !find_by_identity(out, id)) added.push_back(e);
    }
    if (rule.newest_first) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(own_added), added.begin(), added.end());
    } else {
        out.insert(out.end(), added.begin(), added.end());
    }
    // The cut is made at the tail: a newest-first list loses its oldest entries, an appended one
    // the latest additions.
    if (rule.limit && out.size() > rule.limit) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(rule.limit), out.end());
    }
    return out;
}

// A null result means the member has no list rule and is taken whole from one copy.
const ListRule* list_rule(std::string_view member) {
    for (const auto& r : kLists) {
        if (r.member == member) return &r;
    }
    return nullptr;
}

// As deep as the program reads a stored value: deeper text is none (copying and freeing a JSON
// value recurse over its depth).
constexpr std::size_t kMaxStoredDepth = 256;

Json parse_bounded(std::string_view text) {
    std::size_t depth = 0;
    bool too_deep = false;
    auto callback = [&](int, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
            // 256 nested containers still pass; opening the 257th sets the flag.
            if (++depth > kMaxStoredDepth) too_deep = true;
        } else if (event == Json::parse_event_t::object_end ||
                   event == Json::parse_event_t::array_end) {
            --depth;
        }
        return !too_deep;
    };
    // The last argument turns exceptions off, so malformed text also comes back as a discarded
    // value.
    Json value = Json::parse(text.begin(), text.end(), callback, false);
    // The callback's refusal may drop just the inner container and leave the rest parsed, so the
    // whole value is discarded here.
    if (too_deep) return Json(Json::value_t::discarded);
    return value;
}

}  // namespace

std::string prefs_as_read(std::string_view defaults_text, std::string_view stored_text) {
    Json out = parse_bounded(defaults_text);
    if (!out.is_object()) out = Json::object();
    const Json stored = parse_bounded(stored_text);
    if (stored.is_object()) {
        // The overlay is one level deep: a stored object replaces the default object of that name
        // whole, without merging their members.
        for (const auto& [k, v] : stored.items()) out[k] = v;
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string merge_prefs(std::string_view base_text, std::string_view mine_text,
                        std::string_view theirs_text) {
    const Json base = parse_bounded(base_text);
    const Json mine = parse_bounded(mine_text);
    const Json theirs = parse_bounded(theirs_text);
    // Without three objects there is nothing to compare, and this copy's text is returned byte for
    // byte.
    if (!base.is_object() || !mine.is_object() || !theirs.is_object()) return std::string(mine_text);

    std::vector<std::string> names;
    for (const Json* j : {&base, &mine, &theirs}) {
        for (const auto& [k, v] : j->items()) names.push_back(k);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    Json out = Json::object();
    for (const auto& name : names) {
        const auto b = base.find(name), m = mine.find(name), t = theirs.find(name);
        const bool in_b = b != base.end(), in_m = m != mine.end(), in_t = t != theirs.end();
        // Presence is compared first, so *b is read just when the member exists in both. Adding or
        // removing a member counts as a change.
        const bool mine_changed = in_m != in_b || (in_m && *m != *b);
        const bool theirs_changed = in_t != in_b || (in_t && *t != *b);
        if (!mine_changed) {
            // A member the other copy removed is left out here, which carries the removal over.
            if (in_t) out[name] = *t;
            continue;
        }
        const ListRule* rule = list_rule(name);
        if (theirs_changed && rule && in_b && in_m && in_t && b->is_array() && m->is_array() &&
            t->is_array()) {
            out[name] = merge_list(*rule, *b, *m, *t);
        } else if (in_m) {
            out[name] = *m;
        }
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quorvant_ui::persist
