// Reads every form field of arbitrary bytes opened as a document, with the calculation-order
// model and the actions of the first fields: a damaged or hostile file must end in bounded
// time and memory, never crash, and every widget's tab index must be unique.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/actions.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace forms = quorvant_forms;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    const auto read = forms::read::fields_with_adopted(*doc);
    if (read.adopted > read.fields.size()) std::abort();
    std::unordered_set<std::size_t> ranks;
    for (const auto& field : read.fields)
        for (const auto& widget : field.widgets) {
            if (widget.tab_index == std::numeric_limits<std::size_t>::max()) continue;
            if (!ranks.insert(widget.tab_index).second) std::abort();
        }
    const auto model = forms::calc_order::calculation_order(*doc, read.fields);
    if (model.fixed_order.size() != model.calculated.size()) std::abort();
    for (std::size_t i = 0; i < read.fields.size() && i < 8; ++i) {
        const auto actions = forms::actions::field_actions(*doc, read.fields[i].name);
        if (actions)
            for (const auto& [trigger, action] : *actions)
                (void)action.describe();
        (void)forms::actions::field_action_chains(*doc, read.fields[i].name);
    }
    return 0;
}
