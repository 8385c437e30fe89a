/*
 * Turns the error values of the alt, autotag and tags namespaces into readable text. Each
 * message() switches on the error's kind and returns a fixed sentence, a sentence with stored
 * fields formatted in, or, for Cos, the text of the nested cos error. The functions are const and
 * build a new string on each call, so whoever creates an error must fill the fields that its kind
 * reads.
 */
#include <fmt/core.h>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_a11y/autotag.hpp"
#include "quorvant_a11y/tags.hpp"

namespace quorvant_a11y {

namespace alt {

std::string AltError::message() const {
    switch (kind) {
    case Kind::NoTags: return "the document has no tags";
    // The object field is read for this kind alone; the other cases ignore it.
    case Kind::NotFigure: return fmt::format("object {} is not a figure", object);
    case Kind::TooMuchContent: return "the page has more content than can be edited";
    case Kind::Cos: return cos.message();
    }
    // Reached only if kind holds a value with no case above, and then the text is empty. Leaving
    // out a default label lets compiler switch warnings point to an enumerator that has no case.
    return {};
}

std::string ArtifactError::message() const {
    switch (kind) {
    case Kind::NoTags: return "the document has no tags";
    case Kind::NotStructureTag:
        return fmt::format("object {} is not a reachable indirect structure tag", object);
    case Kind::HasChildren: return "the tag has child structure elements; mark a leaf tag instead";
    case Kind::NoDirectContent: return "the tag has no direct marked content";
    case Kind::NoPage: return "the tag has no page";
    case Kind::ContentNotFound: return "the tag's marked content was not found on its page";
    case Kind::NoParent: return "the tag has no removable structure-tree parent";
    case Kind::ParentListing: return "the parent must list the tag exactly once";
    // The reason is appended unchanged, so it should read well after the colon.
    case Kind::ParentTree: return fmt::format("couldn't update the parent tree: {}", reason);
    case Kind::PageTooComplex: return "the page has more content than can be edited";
    case Kind::Cos: return cos.message();
    }
    return {};
}

}  // namespace alt

namespace autotag {

std::string AutoTagError::message() const {
    switch (kind) {
    case Kind::HasStructure:
        return "the document already has a structure tree; review its existing tags instead";
    case Kind::NoTextObjects: return "the document has no text objects to tag";
    case Kind::TooManyPages:
        // The limit comes from kMaxPages, so the text follows any change to that constant.
        return fmt::format(
            "the document has too many pages to auto-tag in one edit (maximum {})", kMaxPages);
    // Page is printed as stored, with no offset added: page 3 with reason "bad font" gives "page
    // 3: bad font".
    case Kind::Page: return fmt::format("page {}: {}", page, reason);
    case Kind::NoCatalog: return "the PDF has no document catalog";
    case Kind::Cos: return cos.message();
    }
    return {};
}

}  // namespace autotag

namespace tags {

std::string TagError::message() const {
    switch (kind) {
    case Kind::NotStructureTag:
        // Here the element is converted with to_string() before formatting, while ArtifactError
        // hands its object to fmt directly.
        return fmt::format("object {} is not a reachable indirect structure tag",
                           element.to_string());
    case Kind::InvalidType:
        return "a tag type must be a nonempty PDF name using letters, digits, colon, period, "
               "underscore or hyphen";
    case Kind::TextTooLong:
        return fmt::format("tag property text is too long (maximum {} bytes)", kMaxPropertyBytes);
    case Kind::NotSiblings:
        return "both tags must be distinct, reachable, direct children of the same structure "
               "parent";
    case Kind::ParentListing: return "the parent must list each tag exactly once in its /K array";
    case Kind::AlreadyThere: return "the tag is already at the requested position";
    // The type is the one the property requires, not that of the rejected tag: "Scope" and "TH"
    // give "Scope applies only to TH tags".
    case Kind::NotApplicable: return fmt::format("{} applies only to {} tags", property, type);
    case Kind::InvalidScope: return "a scope must be Row, Column or Both";
    case Kind::Cos: return cos.message();
    }
    return {};
}

}  // namespace tags

}  // namespace quorvant_a11y
