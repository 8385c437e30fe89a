#pragma once
// Reading the tagged structure of a PDF (the structure tree root, role mapping, the element
// listing, figure tags with their painted areas and alternate text) and the edits on figures
// and leaf tags: alternate text, decorative figures and content marked as artifact.
//
// Reading never fails: malformed structure reads as absent, and every walk stops at a fixed
// limit. The edits change the document they are given; the engine runs them on a clone that it
// adopts only on success.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_cos::budget {
struct DecodeBudget;
}  // namespace quorvant_cos::budget

namespace quorvant_a11y::alt {

using Document = quorvant_cos::document::Document;
using quorvant_cos::CosError;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Minimum x, minimum y, maximum x, maximum y in the page's default user space.
using Bounds = std::array<double, 4>;

// One indirect structure element, in document order.
struct Element {
    Dict dict;
    ObjRef id;
    // Its own /Pg when a reference, else the nearest ancestor's (direct ancestors count).
    std::optional<ObjRef> page;
    // The nearest listed ancestor.
    std::optional<ObjRef> parent;
    // Listed ancestors; 0 at the top level.
    std::size_t depth = 0;
};

struct Figure {
    ObjRef id;
    // 0-based index in the document's page list.
    std::optional<std::size_t> page;
    std::optional<Bounds> bounds;
    // /Alt as text, not trimmed.
    std::optional<std::string> alt;
};

// One entry of the marked-content stack of the figure-area walk.
struct OpenMark {
    bool figure = false;
    std::int64_t mcid = 0;
    std::optional<Bounds> bounds;
};

struct AltError {
    enum class Kind : std::uint8_t { NoTags, NotFigure, TooMuchContent, Cos };
    Kind kind = Kind::NoTags;
    std::uint32_t object = 0;  // NotFigure
    CosError cos;              // Cos

    static AltError no_tags() { return {Kind::NoTags, 0, {}}; }
    static AltError not_figure(std::uint32_t num) { return {Kind::NotFigure, num, {}}; }
    static AltError too_much_content() { return {Kind::TooMuchContent, 0, {}}; }
    static AltError from(CosError e) { return {Kind::Cos, 0, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const AltError&, const AltError&) = default;
};

struct ArtifactError {
    enum class Kind : std::uint8_t {
        NoTags,
        NotStructureTag,
        HasChildren,
        NoDirectContent,
        NoPage,
        ContentNotFound,
        NoParent,
        ParentListing,
        ParentTree,
        PageTooComplex,
        Cos,
    };
    Kind kind = Kind::NoTags;
    std::uint32_t object = 0;  // NotStructureTag
    std::string reason;        // ParentTree
    CosError cos;              // Cos

    static ArtifactError of(Kind k) { return {k, 0, {}, {}}; }
    static ArtifactError not_structure_tag(std::uint32_t num) {
        return {Kind::NotStructureTag, num, {}, {}};
    }
    static ArtifactError parent_tree(std::string why) {
        return {Kind::ParentTree, 0, std::move(why), {}};
    }
    static ArtifactError from(CosError e) { return {Kind::Cos, 0, {}, std::move(e)}; }
    std::string message() const;
    friend bool operator==(const ArtifactError&, const ArtifactError&) = default;
};

template <class E>
using Result = quorvant_core::Result<void, E>;

// The 57 standard structure types.
bool is_standard_type(std::string_view name);

std::optional<Dict> tree_root(const Document& doc);
std::string standard(const Document& doc, const Dict& role_map, std::string_view type);
std::vector<Element> elements(const Document& doc);
bool has_child_structure(const Document& doc, const Dict& element);
std::vector<std::int64_t> mcids(const Dict& element);
std::optional<std::int64_t> bdc_mcid(const Document& doc, const Dict& properties,
                                     const std::vector<Object>& operands);
Dict page_properties(const Document& doc, const Dict& page);
std::vector<std::uint8_t> page_content_within(const Document& doc, const Dict& page,
                                              quorvant_cos::budget::DecodeBudget& budget);
void close(std::vector<OpenMark>& stack, std::size_t& open_figures,
           std::unordered_map<std::int64_t, Bounds>& areas);
std::vector<Figure> figures(const Document& doc);
quorvant_core::Result<Dict, AltError> check_figure(const Document& doc, std::uint32_t num,
                                                   std::uint16_t generation);
Result<AltError> set_alt(Document& doc, std::uint32_t num, std::uint16_t generation,
                         const std::optional<std::string>& text);

Result<AltError> mark_decorative(Document& doc, std::uint32_t num, std::uint16_t generation);
Result<ArtifactError> mark_tag_artifact(Document& doc, std::uint32_t num,
                                        std::uint16_t generation);
Result<AltError> clear_parent_tree(Document& doc, std::int64_t key, std::uint32_t num,
                                   std::uint16_t generation);
Result<ArtifactError> remove_from_parent(Document& doc, std::uint32_t parent_num,
                                         std::uint16_t parent_generation, std::uint32_t num,
                                         std::uint16_t generation);

}  // namespace quorvant_a11y::alt
