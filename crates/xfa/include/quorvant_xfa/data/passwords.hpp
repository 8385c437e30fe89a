#pragma once
// Keeping text typed into password fields out of written files: finding the data nodes that
// hold a password field's value, known from the template (a password edit) or from the
// AcroForm (a text field with the Password flag), and writing each field's default over them.

#include "quorvant_cos/object.hpp"
#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::data::passwords {

using Doc = quorvant_cos::document::Document;

// A field whose data may hold a password: its SOM name, data path and default value.
struct Candidate {
    std::string som;
    DataPath path;
    std::string default_value;
};

inline constexpr std::uint64_t kMaxVisits = 200'000;
inline constexpr std::uint64_t kMaxDepth = 64;
inline constexpr std::uint64_t kMaxInstances = 50;
inline constexpr std::uint64_t kMaxAcroDepth = 32;

// Orders data paths step by step, by name then index.
struct PathLess {
    bool operator()(const DataPath& a, const DataPath& b) const;
};

// The template walk of one search.
struct Walk {
    const model::Template* form = nullptr;
    const DataNode* data = nullptr;
    std::set<DataPath, PathLess> taken;
    std::vector<Candidate> candidates;
    std::uint64_t visits = 0;

    void walk(std::span<const model::Node> nodes, const std::string& prefix, std::uint64_t depth);
    // One subform node, already counted, with its SOM index: each of its instances walked.
    void subform(const model::Subform& sub, std::uint64_t index, const std::string& prefix,
                 std::uint64_t depth);
    // The SOM path of a child: "prefix.name[index]", "name[index]" under an empty prefix, or
    // the prefix itself for an unnamed container, which adds no step.
    static std::string child_som(std::string_view prefix, const std::optional<std::string>& name,
                                 std::uint64_t index);
};

// The AcroForm walk of one search: password text fields found, as (SOM name, default).
struct AcroWalk {
    const Doc* doc = nullptr;
    std::set<quorvant_cos::ObjRef> visited;
    std::vector<std::pair<std::string, std::string>> found;

    void walk(std::span<const quorvant_cos::Object> objects, const std::string& parent,
              const std::optional<std::string>& type, std::uint64_t flags,
              const std::optional<std::string>& default_value, std::uint64_t depth);
};

// One record per data node holding a password value other than its field's default, each
// carrying that default; every data path once. Never fails: what cannot be read gives fewer.
std::vector<values::Want> password_dataset_wants(const Doc& doc);
bool has_password_values(const Doc& doc);
// Writes the defaults over the password values in the datasets stream, in place; the number
// cleared. Fails with the write's first note, or a message of its own, unless the document then
// holds none.
Result<std::uint64_t> clear_password_values(Doc& doc);

} // namespace quorvant_xfa::data::passwords
