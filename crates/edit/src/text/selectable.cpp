// Paragraphs drawn inside an added item belong to that item: the object tool selects the item.

#include "quorvant_edit/text/selectable.hpp"

namespace quorvant_edit::text::rewrite {

std::vector<std::pair<std::size_t, blocks::TextBlock>> selectable_blocks(
    std::span<const blocks::TextBlock> blocks, std::span<const TextLine> page_lines,
    const lines::StreamList& streams, const std::set<quorvant_cos::ObjRef>& added) {
    const auto in_added = [&](std::size_t line) {
        if (line >= page_lines.size()) return false;
        const std::size_t stream = page_lines[line].stream;
        if (stream >= streams.size()) return false;
        const auto ref = streams[stream].entry.as_ref();
        return ref && added.contains(*ref);
    };
    std::vector<std::pair<std::size_t, blocks::TextBlock>> out;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        bool keep = true;
        if (!added.empty()) {
            for (std::size_t line : block.lines) {
                if (in_added(line)) {
                    keep = false;
                    break;
                }
            }
        }
        if (keep) out.emplace_back(i, block);
    }
    return out;
}

}  // namespace quorvant_edit::text::rewrite
