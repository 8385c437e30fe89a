#pragma once
// The repairs an open makes before the document is assembled: the XFA form laid out or its
// data values copied into the fields, and a lost page tree rebuilt. Each works on a copy that
// replaces the opened document only after it was written, inspected and reopened.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_forms/kept_read.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_xfa/types.hpp"

namespace quorvant_engine::open::repairs {

// What the open holds so far: the store document, the inspection of `bytes`, and the password
// in force for reading them.
struct Opened {
    quorvant_cos::document::Document store;
    quorvant_render::inspect::DocInfo info;
    doc_state::Bytes bytes;
    std::optional<std::string> password;          // in force, for inspecting
    std::optional<std::string> given_password;    // as the caller gave it, for the store
    std::optional<quorvant_xfa::Report> xfa_report;
    // The reading of the template of `store` made as a layout adopted it (null when it read
    // none), for the initial scripts; unset when none was made.
    std::optional<std::shared_ptr<const quorvant_xfa::Template>> template_read;
    // What the form read of `store` made as a layout adopted it found to be no widget: that
    // read is kept for the document (`fields_kept`), and the editor takes these with it. Null
    // when none was made.
    std::shared_ptr<quorvant_forms::read::NonWidgets> fields_read;
};

// Password bytes a security handler accepted, as text: UTF-8 when they are valid UTF-8, else
// each byte through PDFDocEncoding.
std::string accepted_password_text(std::span<const std::uint8_t> bytes);

// Writes `copy` as an update, inspects and reopens the result; replaces what `opened` holds only
// when all three succeed, else answers the failure's text.
quorvant_core::Result<void, std::string> adopt_changed_copy(
    const OpenContext& context, Opened& opened, const quorvant_cos::document::Document& copy);
// The same, inspecting the result on a thread of its own while `meanwhile` is given the
// reopened store (before anything is adopted: it may run on a store `opened` never takes).
quorvant_core::Result<void, std::string> adopt_changed_copy(
    const OpenContext& context, Opened& opened, const quorvant_cos::document::Document& copy,
    const std::function<void(const quorvant_cos::document::Document&)>& meanwhile);

// The XFA form: laid out when dynamic and never laid out by us, else its data values copied
// into the fields. Notes go to the inspection's notes. Steps whose library is not available
// do nothing and add no note.
void xfa_form(const OpenContext& context, Opened& opened);

// What the form's initial scripts left: the template to keep (none when the form has no
// scripts, is no laid-out form, or its run was abandoned), their output, and whether a script
// was given up for running too long.
struct InitialRun {
    std::shared_ptr<const quorvant_xfa::Template> form;
    // The template as read before any script ran, scripts or none, and where its packet read
    // from: the first write of the form's data reads it from here.
    std::shared_ptr<const quorvant_xfa::Template> parsed;
    std::optional<std::pair<std::uint32_t, quorvant_cos::document::ObjectOrigin>> parsed_from;
    quorvant_js::JsOutput output;
    bool abandoned = false;
};

// The initialize and docReady scripts of a laid-out XFA form with scripts, in the form's
// order, then its calculations, over a copy adopted when they changed it. Nothing runs with
// JavaScript off. A failure leaves the document as read and says so in the output.
InitialRun initial_scripts(const OpenContext& context, Opened& opened);

// "{n} form field value(s) were taken from this form's XFA data …" naming the first five.
std::string values_taken_note(const std::vector<std::string>& names);

// A store document whose page tree reaches no page while the inspection found pages gets its
// tree rebuilt, unless it is signed or the rebuilt pages differ from the inspected ones.
// `reaches_page`, when given, is whether the tree of `opened.store` reaches a page, found
// beforehand; else the tree is walked here.
void page_tree(const OpenContext& context, Opened& opened, std::optional<bool> reaches_page);

// A store document whose page tree reaches no page, which the inspection refused for it: the
// document with its tree recovered from the file's Page objects, inspected anew, unless it is
// signed or nothing could be recovered.
std::optional<Opened> lost_page_tree(const OpenContext& context,
                                     const quorvant_cos::document::Document& store,
                                     doc_state::Bytes bytes, std::optional<std::string> password,
                                     std::optional<std::string> given_password);

// "the form's /Fields list omits …" for `missing` fields; none for 0.
std::optional<std::string> missing_fields_note(std::uint64_t missing);

}  // namespace quorvant_engine::open::repairs
