// Lists the document scripts of arbitrary bytes opened as a document, sets one, looks for
// password values and clears them from a copy: a damaged or hostile file must end in bounded
// time and memory, never crash, and a cleared copy must hold nothing left to hide.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/script_actions.hpp"
#include "quorvant_forms/values.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace forms = quorvant_forms;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    (void)forms::scripting::document_scripts_named(*doc);
    Document scripted = doc->clone();
    if (forms::scripting::set_document_script(scripted, "init", "1;")) {
        bool found = false;
        for (const auto& [name, script] : forms::scripting::document_scripts_named(scripted))
            found = found || (name == "init" && script == "1;");
        if (!found) std::abort();
    }
    if (forms::values::password_fields(*doc).empty()) return 0;
    Document cleared = doc->clone();
    if (forms::values::clear_password_values(cleared) &&
        !forms::values::password_values(cleared).empty())
        std::abort();
    return 0;
}
