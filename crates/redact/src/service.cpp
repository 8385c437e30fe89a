/*
 * Turns redaction errors into readable messages, gives each kind of hidden information its label,
 * and hands out the service object through which callers reach the redaction functions. The
 * service comes in two forms: a base that has nothing to report and refuses the rest with an
 * "unavailable" error, and a derived one that forwards each call to the free functions of this
 * library. Callers choose the form by the factory function they call. Neither form keeps state
 * about a document; the sole thing held is the XFA service, which is lent to each apply call.
 */
#include "quorvant_redact/service.hpp"

#include <fmt/format.h>

#include "quorvant_core/log.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/sanitize.hpp"

namespace quorvant_redact {

// `count` changes meaning with `kind`: it is a page number for UnreadableContent and VerticalText,
// a number of marks for MarksWithoutArea and a number of items for NotVerified. It is printed as
// it stands, so a count of 3 reads "page 3" in the first case and "3 redaction mark(s)" in the
// second.
std::string RedactError::message() const {
    switch (kind) {
    case Kind::NoMarks: return "there are no redaction marks to apply";
    case Kind::UnreadableContent:
        return fmt::format("page {} has content that can't be read, so it can't be redacted safely",
                           count);
    case Kind::MarksWithoutArea:
        return fmt::format(
            "{} redaction mark(s) have no readable area (neither usable QuadPoints nor a usable "
            "Rect), so the text under them can't be known; nothing was redacted. Remove those "
            "marks or mark the text again, then apply again",
            count);
    case Kind::NotVerified:
        if (!text.empty())
            return fmt::format("redaction could not be verified: {} item(s) were still found "
                               "under the marks ({}), so nothing was changed",
                               count, text);
        return fmt::format("redaction could not be verified: {} item(s) were still found under "
                           "the marks, so nothing was changed",
                           count);
    case Kind::Message: return text;
    case Kind::VerticalText:
        return fmt::format("page {} has vertical-writing text while a redaction mark is pending, "
                           "and Quorvant cannot tell whether that text lies under the mark yet, "
                           "so nothing was changed",
                           count);
    case Kind::AppearanceBudget:
        // The 8 MiB figure is typed into the text, so it has to be edited by hand when the limit
        // changes.
        return "redaction appearance has invalid geometry or exceeds the 8 MiB budget; reduce "
               "the marked area, turn off repeated text or apply fewer pages at once (nothing "
               "was redacted)";
    case Kind::TagsRefused:
        return "the document's tags can't be cleaned completely (an element written in place, "
               "or a structure tree too large or too deep to follow); the operation was refused";
    case Kind::NestingRefused:
        return "the document's objects nest too deeply to remove hidden information "
               "completely; the operation was refused";
    case Kind::EditFailed: return edit.message();
    case Kind::FormFailed: return form.message();
    case Kind::CosFailed: return cos.message();
    case Kind::Unavailable: return "redaction isn't available yet";
    }
    return text;
}

namespace sanitize {

// The views point at string literals, so they stay valid for the whole run.
std::string_view label(Hidden h) {
    switch (h) {
    case Hidden::Metadata: return "Metadata";
    case Hidden::FileAttachments: return "File attachments";
    case Hidden::Comments: return "Comments and markups";
    case Hidden::FormFields: return "Form fields";
    case Hidden::HiddenText: return "Hidden text";
    case Hidden::HiddenLayers: return "Hidden layers";
    case Hidden::Bookmarks: return "Bookmarks";
    case Hidden::LinksActionsScripts: return "Links, actions and JavaScripts";
    case Hidden::PrivateData: return "Private data of other applications";
    }
    return {};
}

}  // namespace sanitize

namespace {

constexpr const char* kTarget = "quorvant_redact";

// Left open for derivation so that an operation a derived service doesn't override still answers
// with a refusal.
class Unbuilt : public Service {
public:
    CheckedMarks marks_checked(const Doc&) override {
        // This return type is not a Result, so the refusal shows up as an empty answer and a debug
        // log line.
        QV_LOG_DEBUG(kTarget, "marks_checked isn't available yet: nothing to report");
        return {};
    }
    Result<RedactReport> apply(Doc&, const std::optional<Pages>&) override {
        return std::unexpected(RedactError::unavailable());
    }
    Result<std::uint64_t> clear_marks(Doc&, const std::optional<Pages>&) override {
        return std::unexpected(RedactError::unavailable());
    }
    Result<HiddenCounts> remove_hidden(Doc&, const std::vector<Hidden>&) override {
        return std::unexpected(RedactError::unavailable());
    }
    Result<HiddenCounts> sanitize(Doc&) override {
        return std::unexpected(RedactError::unavailable());
    }
    Result<HiddenCounts> scan(const Doc&) override {
        return std::unexpected(RedactError::unavailable());
    }
};

class Library final : public Unbuilt {
public:
    explicit Library(std::shared_ptr<quorvant_xfa::Service> xfa) : xfa_(std::move(xfa)) {}

    CheckedMarks marks_checked(const Doc& doc) override {
        // The namespace is spelled out because the bare name would find this member function
        // first.
        return quorvant_redact::marks_checked(doc);
    }
    Result<RedactReport> apply(Doc& doc, const std::optional<Pages>& pages) override {
        ApplyWith with;
        // A borrowed pointer: `xfa_` keeps the service alive during the call. An empty `xfa_`
        // gives null here.
        with.xfa = xfa_.get();
        return quorvant_redact::apply(doc, pages, with);
    }
    Result<std::uint64_t> clear_marks(Doc& doc, const std::optional<Pages>& pages) override {
        return quorvant_redact::clear_marks(doc, pages);
    }
    Result<HiddenCounts> remove_hidden(Doc& doc, const std::vector<Hidden>& kinds) override {
        return sanitize::remove_hidden(doc, kinds);
    }
    // Before `::` the name lookup ignores functions, so the first `sanitize` is the namespace and
    // not this method.
    Result<HiddenCounts> sanitize(Doc& doc) override { return sanitize::sanitize(doc); }
    Result<HiddenCounts> scan(const Doc& doc) override { return sanitize::scan(doc); }

private:
    std::shared_ptr<quorvant_xfa::Service> xfa_;
};

}  // namespace

std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_xfa::Service> xfa) {
    return std::make_shared<Library>(std::move(xfa));
}

std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

}  // namespace quorvant_redact
