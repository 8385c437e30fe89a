#pragma once
// New data nodes: the elements a value needs that the datasets do not hold yet, collected as a
// small tree per existing element and written out as XML once all values are known; and the
// escaping and naming every writer of data markup shares.

#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/data/values.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_xfa::data::build {

inline constexpr std::uint64_t kMaxNewNodes = 20'000;
inline constexpr std::uint64_t kMaxNewNameBytes = 4'194'304;
inline constexpr std::uint64_t kMaxStepIndex = 10'000;
inline constexpr std::size_t kMaxSteps = 64;

// What one merge (or one `build_children`) may still make.
struct CreationBudget {
    std::uint64_t nodes = kMaxNewNodes;
    std::uint64_t bytes = kMaxNewNameBytes;
};

// The budget of one write of `wants`: every step of every path once, which the wants hold
// already, and kMaxNewNodes (kMaxNewNameBytes of names) more for the siblings an index past the
// existing ones makes. A write of every field's value of a form whose paths leave no gaps then
// makes every node, however many fields the form has, in one write.
CreationBudget budget_for(const std::vector<values::Want>& wants);

// One new element and its new children; the root of a tree stands for an existing element
// and has no name.
struct Build {
    std::string name; // already made valid by xml_name
    std::string text; // unescaped
    std::vector<Build> children;
    std::map<std::string, std::vector<std::size_t>, std::less<>> by_name;

    // The node the steps lead to, made where missing; null when the path is longer than
    // kMaxSteps, an index passes kMaxStepIndex or the budget runs out (what earlier steps made
    // stays). The pointer lives until this tree next grows.
    Build* at(const DataPath& steps, CreationBudget& budget);
    // What `at(steps)` would take of a budget; none when the path is longer than kMaxSteps or
    // an index passes kMaxStepIndex.
    std::optional<CreationBudget> cost(const DataPath& steps) const;
    // The node for `want` at `steps`, made only when all it needs fits what is left of `budget`
    // (of a write given `whole`), so that a refused value leaves no part of its path behind; a
    // refusal is named in `notes`, by whether any write could make it.
    Build* make(const values::Want& want, const DataPath& steps, CreationBudget& budget,
                const CreationBudget& whole, std::vector<std::string>& notes);
    // Appends the children's markup: no whitespace, no attributes; a node with children of
    // its own is written without its text.
    void write_children(std::string& out) const;
};

// The markup of every node the values' paths name, whatever their values and raw flags.
std::string build_children(const std::vector<values::Want>& wants,
                           std::vector<std::string>& notes);

// Element content or attribute value text: the characters XML escapes written as references
// (carriage return as "&#xD;" so it survives line-end normalisation), the ones it cannot hold
// left out; the flag tells whether any were.
std::pair<std::string, bool> escape(std::string_view text);
// A valid element name: other characters become "_", and "_" goes first when needed.
std::string xml_name(std::string_view name);
// Names a field in the note for `message`: one note per message, at most five fields, then
// ", …"; no new note once the list holds 20.
void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view field);

// Notes naming fields.
inline constexpr std::string_view kStructured =
    "XFA data not written for fields whose data node holds structured content";
inline constexpr std::string_view kTooDeep =
    "XFA data not written for fields whose data path is too deep or repeats too often";
inline constexpr std::string_view kPastBudget =
    "XFA data not written for fields past the number of new data nodes one change may add";
inline constexpr std::string_view kLeftOut =
    "Characters XML can't hold were left out of the XFA data of";

} // namespace quorvant_xfa::data::build
