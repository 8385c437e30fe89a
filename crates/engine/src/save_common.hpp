#pragma once
// Small pieces shared by saving and by the operations that rebase a document on other bytes.

#include <functional>
#include <optional>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_render/inspect.hpp"

namespace quorvant_engine::save {

using StoreDoc = quorvant_cos::document::Document;

// Opens bytes of this document's file for editing with the owner password of `keys` and the
// editing decode limit; an internal failure of the store reads as an unreadable file.
quorvant_core::Result<StoreDoc, quorvant_cos::CosError> open_with_keys(
    const doc_state::Bytes& bytes, const history::Keys& keys);

// "D:…Z" of the clock's time, or of the system clock's; none when that lies before 1970.
std::optional<std::string> now_date(const std::function<std::int64_t()>& clock);

// The password in force as text, for the renderer's parser.
std::optional<std::string> password_text(const document::Document& doc);

// Whether any listed signature of the document is signed.
bool any_signed(const document::Document& doc);

// The modified flag of an editable document: unsaved changes, pending edits, changed
// security, or a working document read from other bytes than those of the last save.
void recompute_modified(document::Document& doc);

// The reason a read-back failed, as the user reads it after "could not be reopened: ".
std::string reopen_reason(const quorvant_render::OpenError& e);

}  // namespace quorvant_engine::save
