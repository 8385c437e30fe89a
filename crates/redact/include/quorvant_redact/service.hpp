#pragma once
// The redaction library as the engine calls it: the point where the engine's edits reach the
// library, and where tests put a stand-in.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_redact/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_xfa {
class Service;
}  // namespace quorvant_xfa

namespace quorvant_redact {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
template <class T>
using Result = quorvant_core::Result<T, RedactError>;

class Service {
public:
    virtual ~Service() = default;

    // The pending marks; only reads, never fails.
    virtual CheckedMarks marks_checked(const Doc& doc) = 0;
    // Applies the marks of the pages (all pages when none are given).
    virtual Result<RedactReport> apply(Doc& doc, const std::optional<Pages>& pages) = 0;
    // Removes the marks of the pages (all when none are given) with their pop-ups and replies;
    // the number of marks removed.
    virtual Result<std::uint64_t> clear_marks(Doc& doc, const std::optional<Pages>& pages) = 0;
    // Fails with the NoMarks kind when no chosen category found anything to remove.
    virtual Result<HiddenCounts> remove_hidden(Doc& doc, const std::vector<Hidden>& kinds) = 0;
    virtual Result<HiddenCounts> sanitize(Doc& doc) = 0;
    // What each of the nine categories holds, in category order; changes nothing.
    virtual Result<HiddenCounts> scan(const Doc& doc) = 0;
};

// The library: every operation forwards to its free function. `xfa` is kept for the
// operations that take XFA out of a document.
std::shared_ptr<Service> library_service(std::shared_ptr<quorvant_xfa::Service> xfa);

// Every operation answers "isn't available yet" and no mark is found.
std::shared_ptr<Service> default_service();

}  // namespace quorvant_redact
