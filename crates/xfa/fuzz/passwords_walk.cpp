// Reads arbitrary bytes as a PDF (or, when they are none, as the XFA text of a form made around
// them) and runs the password search and the live-form walk over it: a hostile form or field
// tree ends in bounded time and memory, never crashes.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/script.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Document = quorvant_cos::document::Document;

// A form whose AcroForm holds the bytes as its one XFA stream, and text fields listing each
// other as kids.
Document form_around(const uint8_t* data, size_t size) {
    using quorvant_cos::Array;
    using quorvant_cos::Dict;
    using quorvant_cos::Object;
    Document doc = Document::new_empty();
    const auto root = *doc.root();
    const auto xfa = doc.add(Object(quorvant_cos::Stream::from_raw(
        Dict{}, std::vector<std::uint8_t>(data, data + size))));
    const auto a = doc.add(Object::null());
    const auto b = doc.add(Object::null());
    for (const auto& [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        Dict f;
        f.set("T", Object(quorvant_cos::PdfString::text("f")));
        f.set("FT", Object::name("Tx"));
        f.set("Ff", Object::integer(8192));
        f.set("Kids", Object(Array{Object(other), Object(self)}));
        doc.set(self.num, self.generation, Object(std::move(f)));
    }
    Dict acro;
    acro.set("Fields", Object(Array{Object(a), Object(b)}));
    acro.set("XFA", Object(xfa));
    (void)doc.update_dict(root.num, root.generation,
                          [&](Dict& c) { c.set("AcroForm", Object(std::move(acro))); });
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto opened = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    Document doc = opened ? std::move(*opened) : form_around(data, size);

    (void)quorvant_xfa::data::passwords::password_dataset_wants(doc);
    (void)quorvant_xfa::script::fields_by_som(doc);
    (void)quorvant_xfa::script::overrides(doc);
    auto form = quorvant_xfa::script::template_of(doc);
    if (!form) return 0;
    (void)quorvant_xfa::script::has_scripts(*form);
    std::optional<quorvant_xfa::data::DataNode> tree;
    if (auto text = quorvant_xfa::data::import::datasets_packet(doc); text && *text)
        tree = quorvant_xfa::data::path::parse_datasets(**text);
    quorvant_xfa::script::Walker walker;
    walker.form = &*form;
    walker.overrides = quorvant_xfa::script::overrides(doc);
    walker.data = tree ? &*tree : nullptr;
    const quorvant_xfa::model::Node root(form->root);
    (void)walker.children(std::span(&root, 1), {}, 0);
    (void)quorvant_xfa::script::apply_overrides(*form, walker.overrides);
    return 0;
}
