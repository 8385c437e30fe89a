#pragma once
// The XFA library's readers for form scripts and the engine.

#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/model.hpp"

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_xfa::script {

// The document's parsed template; the parser's notes are dropped. Fails with NotXfa without
// XFA, with "the XFA packets hold no template" when the XFA text is blank, else with the
// packet reader's or the parser's error.
Result<model::Template> template_of(const quorvant_cos::document::Document& doc);

} // namespace quorvant_xfa::script
