/*
 * Opens the bytes of a file as a source document and turns each failure into an error that a
 * caller can show. Every path starts in open_guarded, which sorts password trouble from unreadable
 * files. Source documents must also pass a permission check, while source_page_count leaves that
 * check out. Nothing is kept between calls, so each one opens the bytes anew.
 */
#include "quorvant_engine/sources.hpp"

#include "quorvant_cos/security.hpp"
#include "quorvant_organize/service.hpp"

namespace quorvant_engine::sources {

namespace {

using quorvant_cos::document::Document;
using error::SourceProblem;

constexpr std::uint64_t kSourceDecodeLimit = 0x40000000;

// There are two layers of failure: the outer result is a fault caught by the guard, the inner one
// an error reported by the reader. Missing and wrong passwords stay apart so a caller can tell
// them from each other.
quorvant_core::Result<Document, SourceProblem> open_guarded(
    const doc_state::Bytes& bytes, const std::optional<std::string>& password) {
    quorvant_cos::document::Credentials credentials;
    credentials.password = password;
    auto opened = doc_state::guard([&] { return Document::open_as(bytes, credentials, kSourceDecodeLimit); });
    // A fault inside the reader is reported without its own text.
    if (!opened) return std::unexpected(SourceProblem{SourceProblem::Kind::Unreadable, "the file could not be read"});
    auto& result = *opened;
    if (!result) {
        const auto& e = result.error();
        if (e.kind == quorvant_cos::CosError::Kind::PasswordRequired)
            return std::unexpected(SourceProblem{SourceProblem::Kind::PasswordProtected, {}});
        if (e.kind == quorvant_cos::CosError::Kind::WrongPassword)
            return std::unexpected(SourceProblem{SourceProblem::Kind::WrongPassword, {}});
        return std::unexpected(SourceProblem{SourceProblem::Kind::Unreadable, e.message()});
    }
    return std::move(*result);
}

}  // namespace

quorvant_core::Result<Document, SourceProblem> source_document(
    const doc_state::Bytes& bytes, const std::optional<std::string>& password) {
    auto doc = open_guarded(bytes, password);
    if (!doc) return doc;
    // A document without a handler passes unchecked. With one, the owner passes, and so does
    // anyone holding either bit: 0x8 alone is enough, while bits of 0x10 alone are refused.
    if (const auto& handler = doc->read_handler()) {
        const auto p = handler->permissions();
        if (!p.owner && (p.bits & (0x400u | 0x8u)) == 0)
            return std::unexpected(SourceProblem{SourceProblem::Kind::CopyForbidden, {}});
    }
    return doc;
}

quorvant_core::Result<Document, EditError> open_source_with(
    const std::string& name, const doc_state::Bytes& bytes,
    const std::optional<std::string>& password) {
    auto doc = source_document(bytes, password);
    if (!doc) return std::unexpected(EditError::source(name, doc.error()));
    return std::move(*doc);
}

// Counts without the permission check, so a restricted document still gets a number; every failure
// becomes an empty result without a reason.
std::optional<std::uint64_t> source_page_count(const Services& services,
                                               const doc_state::Bytes& bytes,
                                               const std::optional<std::string>& password) {
    auto doc = open_guarded(bytes, password);
    if (!doc) return std::nullopt;
    auto n = services.organize->page_count(*doc);
    if (!n) return std::nullopt;
    return *n;
}

quorvant_core::Result<std::uint64_t, EditError> page_count_of(const Services& services,
                                                              const std::string& name,
                                                              const doc_state::Bytes& bytes) {
    // No password is passed, and the permission check applies here, unlike in source_page_count.
    auto doc = open_source_with(name, bytes, std::nullopt);
    if (!doc) return std::unexpected(std::move(doc).error());
    auto n = services.organize->page_count(*doc);
    if (!n) return std::unexpected(EditError(n.error()));
    return *n;
}

}  // namespace quorvant_engine::sources
