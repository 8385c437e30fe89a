// Runs resource pruning and the Type 3 clean-up over arbitrary bytes opened as a document: the
// operator census of every page's resources, pruning of its properties, XObjects and Type 3
// fonts with candidate names drawn from the input, and the document-wide Type 3 pass. A damaged
// or hostile file must end in bounded time and memory with an answer or a refusal, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_redact/prune.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/type3.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace prune = quorvant_redact::interp::prune;
    namespace type3 = quorvant_redact::type3;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!opened) return 0;
    Document& doc = *opened;

    const auto pages = quorvant_model::pages(doc);
    for (std::size_t i = 0; i < pages.size() && i < 20; ++i) {
        const auto& page = pages[i].dict;
        quorvant_cos::budget::DecodeBudget budget;
        budget.limit = budget.remaining = 32u << 20;
        auto content = quorvant_redact::page_streams_within(doc, page, i, budget);
        if (!content) continue;
        const quorvant_cos::Object* res_value = page.get("Resources");
        quorvant_cos::Dict resources =
            (res_value ? quorvant_redact::dict_copy_of(doc, *res_value) : std::nullopt)
                .value_or(quorvant_cos::Dict{});
        (void)prune::resource_ops(doc, resources, content->bytes);
        (void)prune::prune_properties(doc, resources, content->bytes);
        (void)type3::prune_type3_from_resources(doc, resources, content->bytes);
        // Every other XObject name is a candidate, as if its Do had been removed.
        quorvant_cos::Dict xobjects = quorvant_redact::interp::res_dict(doc, resources, "XObject");
        std::vector<std::string> names;
        std::size_t n = 0;
        for (const auto& [name, value] : xobjects)
            if ((n++ + i) % 2 == 0) names.push_back(name);
        prune::prune(xobjects, names, content->bytes);
        if (!content->bytes.empty())
            (void)prune::prune_form_resources(doc, resources, content->bytes.front());
    }
    (void)type3::unlink_type3(doc);
    return 0;
}
