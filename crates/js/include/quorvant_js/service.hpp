/*
 * Puts document scripting behind a virtual interface, so that the engine can be handed another
 * implementation, such as a mock. An implementation must supply the `run` that takes a `Doc`, and
 * may change that document through the reference. The other calls work on snapshots passed as
 * arguments and forward to the free functions of run.hpp unless overridden. The class keeps no
 * state between calls.
 */
#pragma once
// Document JavaScript and XFA scripting as the engine calls them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_forms/scripting.hpp"
#include "quorvant_js/model.hpp"
#include "quorvant_js/run.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_js {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
template <class T>
using Result = quorvant_core::Result<T, JsError>;

// A derived class that declares only one `run` hides the other overload from calls made through
// the derived type, so override both or add a using-declaration.
class Service {
public:
    virtual ~Service() = default;

    // Document JavaScript.
    virtual Result<ScriptReport> run(Doc& doc, const std::string& name,
                                     const std::string& script) = 0;

    // One document-script run on the script host (see run.hpp); the default is the real host.
    virtual model::Outcome run(std::string_view script, const model::Event& event,
                               const model::DocInfo& doc, std::span<const model::FieldState> fields,
                               const DocScripts& doc_scripts, Limits limits,
                               std::uint64_t instruction_budget) {
        // The namespace qualifier is needed: a plain `run` would find the member overloads first
        // and call this method again without end.
        return quorvant_js::run(script, event, doc, fields, doc_scripts, limits, instruction_budget);
    }
    virtual model::Outcome run_shared(std::string_view script, const model::Event& event,
                                      const model::DocInfo& doc, model::SharedFields fields,
                                      const DocScripts& doc_scripts, Limits limits,
                                      std::uint64_t instruction_budget) {
        return quorvant_js::run_shared(script, event, doc, std::move(fields), doc_scripts, limits,
                                       instruction_budget);
    }
    // The refusal scan of run.hpp.
    virtual std::optional<std::string> refuse(std::string_view script) {
        return quorvant_js::refuse(script);
    }
};

std::shared_ptr<Service> default_service();

}  // namespace quorvant_js
