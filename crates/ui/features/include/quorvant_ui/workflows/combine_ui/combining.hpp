#pragma once
// The pieces of combining the staged list that need no application: the label each file's
// pages go under, and the field-name collision report worked out from sources opened earlier.

#include "quorvant_ui/workflows/combine_ui/files.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_organize {
class Service;
}  // namespace quorvant_organize

namespace quorvant_ui::workflows::combine_ui::combining {

using Renames = std::vector<std::pair<std::string, std::string>>;
using SourceDoc = std::shared_ptr<const quorvant_cos::document::Document>;

// The name without an extension the tab accepts ("scan.tiff" → "scan"); a name whose only dot
// comes first, or whose extension is another, stays whole.
std::string label_of(std::string_view name);

// The file's PDF opened as combining opens it; null when it does not open (locked without its
// password, copying refused, unreadable). Any thread.
SourceDoc open_source(const files::Bytes& pdf, const std::optional<std::string>& password);
// How many times open_source ran in this process.
std::uint64_t sources_opened();

// The renames combining would make, one list per staged file in list order: each source is
// asked once with its first entry (and that entry's password state), and every entry of the
// source gets its answer. The sources come from `opened`; one missing there is opened here
// and kept.
std::vector<Renames> field_renames(const std::vector<files::CombineFile>& staged,
                                   decltype(CombineTab::field_sources)& opened,
                                   quorvant_organize::Service& organize);

}  // namespace quorvant_ui::workflows::combine_ui::combining
