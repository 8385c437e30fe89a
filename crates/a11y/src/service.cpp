/*
 * Puts the accessibility operations behind the Service interface and turns their differing error
 * types into one A11yError. The calls delegate to the module that does the work, and a failure
 * keeps only its kind and message text. The service has no state of its own: changes go into the
 * document passed in. Callers get an instance from default_service() and can ask available()
 * whether an operation is offered.
 */
#include "quorvant_a11y/service.hpp"

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/autotag.hpp"
#include "quorvant_a11y/autotag_fields.hpp"
#include "quorvant_a11y/available.hpp"
#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"

#include <utility>

namespace quorvant_a11y {

std::string A11yError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "accessibility tools aren't available yet";
    case Kind::Tag: return text;
    case Kind::AutoTag: return text;
    case Kind::Alt: return text;
    case Kind::Artifact: return text;
    }
    // Reached only if `kind` holds a value outside the enumerators, since the switch has no
    // default.
    return text;
}

namespace {

constexpr const char* kTarget = "quorvant_a11y";

// The error kept only as its kind and display text, as soon as the operation returns.
template <class E>
Result<void> lift(A11yError::Kind kind, const quorvant_core::Result<void, E>& r) {
    // Fits operations that return nothing on success and whose error type has message(). The text
    // is copied out at once, so the original error need not outlive the call.
    if (r) return {};
    return std::unexpected(A11yError{kind, r.error().message()});
}

// The library's service. Operations still to be built answer "not available", and
// `available(service, operation)` says so, so the window never offers them.
class Library final : public Service {
public:
    // A name before :: is looked up only among namespaces, types and templates, so this calls the
    // namespace's function and not the member itself.
    std::vector<Heading> headings(const Doc& doc) override { return headings::headings(doc); }

    Result<void> autotag_text(Doc& doc) override {
        // Not passed through lift(), because success carries counts for the log line.
        auto r = autotag::autotag_text(doc);
        if (!r) return std::unexpected(A11yError{A11yError::Kind::AutoTag, r.error().message()});
        QV_LOG_DEBUG(kTarget, "tagged {} paragraphs on {} pages", r->paragraphs, r->pages);
        return {};
    }

    Result<void> tag_form_fields(Doc& doc) override {
        auto r = autotag_fields::tag_form_fields(doc);
        // The error is already plain text here, so it is moved over without a message() call.
        if (!r) return std::unexpected(A11yError{A11yError::Kind::AutoTag, std::move(r).error()});
        QV_LOG_DEBUG(kTarget, "tagged {} form widgets", *r);
        return {};
    }

    Result<void> set_alt(Doc& doc, std::uint32_t element,
                         const std::optional<std::string>& text) override {
        // The caller gives only an object number, so the generation is taken from the document.
        // The tag operations below receive both as an ElementId.
        return lift(A11yError::Kind::Alt,
                    alt::set_alt(doc, element, doc.generation(element), text));
    }

    Result<void> mark_decorative(Doc& doc, std::uint32_t element) override {
        return lift(A11yError::Kind::Alt,
                    alt::mark_decorative(doc, element, doc.generation(element)));
    }

    Result<void> mark_tag_artifact(Doc& doc, ElementId element) override {
        return lift(A11yError::Kind::Artifact,
                    alt::mark_tag_artifact(doc, element.first, element.second));
    }

    Result<void> move_tag(Doc& doc, ElementId element, ElementId target, bool after) override {
        return lift(A11yError::Kind::Tag,
                    tags::move_tag(doc, {element.first, element.second},
                                   {target.first, target.second}, after));
    }

    Result<void> set_tag_property(Doc& doc, ElementId element, std::uint8_t property,
                                  const std::optional<std::string>& value) override {
        // The range test has to come before the cast, so that no number above Scope reaches the
        // library as a TagProperty.
        if (property > std::to_underlying(tags::TagProperty::Scope)) {
            QV_LOG_DEBUG(kTarget, "tag property {} is not one the library knows", property);
            return std::unexpected(A11yError{A11yError::Kind::Tag, "unknown tag property"});
        }
        return lift(A11yError::Kind::Tag,
                    tags::set_tag_property(doc, element.first, element.second,
                                           static_cast<tags::TagProperty>(property), value));
    }
};

}  // namespace

std::shared_ptr<Service> default_service() { return std::make_shared<Library>(); }

bool available(const Service&) { return true; }

bool available(const Service& service, Operation operation) {
    // Only the built-in service is judged by the list below; another implementation of Service is
    // taken to offer every operation.
    if (dynamic_cast<const Library*>(&service) == nullptr) return true;
    switch (operation) {
    case Operation::SetAlt:
    case Operation::MarkDecorative:
    case Operation::MarkTagArtifact:
    case Operation::AutoTagText:
    case Operation::TagFormFields: return true;
    case Operation::Headings:
    case Operation::MoveTag:
    case Operation::SetTagProperty: return true;
    }
    // A value that matches no enumerator counts as not available.
    return false;
}

}  // namespace quorvant_a11y
