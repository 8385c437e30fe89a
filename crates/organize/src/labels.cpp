#include "quorvant_organize/labels.hpp"

#include "quorvant_cos/document/document.hpp"

namespace quorvant_organize::labels {

quorvant_core::Result<std::vector<LabelRange>, OrganizeError> checked_ranges(
    const quorvant_cos::document::Document&) {
    return std::unexpected(OrganizeError::unavailable());
}

quorvant_core::Result<void, OrganizeError> set_page_label_ranges(
    quorvant_cos::document::Document&, const std::vector<LabelRange>&) {
    return std::unexpected(OrganizeError::unavailable());
}

}  // namespace quorvant_organize::labels
