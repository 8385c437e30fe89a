/*
 * Declares the abstract interface through which accessibility headings are read and structure tags
 * are edited. Each call is handed the document it works on: reading takes it const, while edits
 * take it mutable and report failure as an A11yError in their Result.
 */
#pragma once
// The accessibility library as the engine calls it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_a11y/types.hpp"

namespace quorvant_cos::document {
// A forward declaration is enough because the document is used here by reference only.
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_a11y {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, A11yError>;

class Service {
public:
    virtual ~Service() = default;

    virtual std::vector<Heading> headings(const Doc& doc) = 0;
    virtual Result<void> autotag_text(Doc& doc) = 0;
    virtual Result<void> tag_form_fields(Doc& doc) = 0;
    // This call and mark_decorative name the element by object number alone, while the ElementId
    // calls carry the generation too.
    virtual Result<void> set_alt(Doc& doc, std::uint32_t element,
                                 const std::optional<std::string>& text) = 0;
    virtual Result<void> mark_decorative(Doc& doc, std::uint32_t element) = 0;
    virtual Result<void> mark_tag_artifact(Doc& doc, ElementId element) = 0;
    virtual Result<void> move_tag(Doc& doc, ElementId element, ElementId target, bool after) = 0;
    virtual Result<void> set_tag_property(Doc& doc, ElementId element, std::uint8_t property,
                                          const std::optional<std::string>& value) = 0;
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_a11y
