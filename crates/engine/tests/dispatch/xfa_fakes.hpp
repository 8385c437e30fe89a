/*
 * Stands in for the XFA service with canned answers, some of them held in public fields that a
 * test can change before the call. The import, data image and strip operations also log themselves
 * through the inherited Recorder, then either fail with its message or return a fixed outcome. A
 * path built by data_path can be passed on to write_data_image, so its log line shows whether a
 * template was given when the path was resolved.
 */
#pragma once
// The XFA model and its scripting glue, as the data and script rows of the dispatcher use them.

#include "quorvant_js/service.hpp"
#include "quorvant_xfa/parse.hpp"
#include "quorvant_xfa/service.hpp"

#include <stdexcept>
#include "recorder.hpp"

namespace dispatch_test {

// A template whose root subform, and so the data's root, is form1.
inline std::shared_ptr<const quorvant_xfa::Template> template_fake() {
    // The parse result holds a pair whose first part is the template; that part is moved out into
    // shared ownership.
    auto parsed = quorvant_xfa::parse::parse(
        R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="form1"/></template>)");
    // Throwing makes a broken fixture show up here, not later as a null template.
    if (!parsed) throw std::logic_error(parsed.error().message());
    return std::make_shared<const quorvant_xfa::Template>(std::move(parsed->first));
}

class XfaFake : public quorvant_xfa::Service, public Recorder {
public:
    using Doc = quorvant_xfa::Doc;
    template <class T = void>
    using R = quorvant_xfa::Result<T>;
    // Steers read_packets alone; xfa_shape answers from shape, so a document without XFA needs
    // both changed.
    bool xfa = true;
    std::optional<quorvant_xfa::XfaShape> shape = quorvant_xfa::XfaShape{false, true, false};
    std::uint64_t nodes = 3;

    R<std::optional<quorvant_xfa::Packets>> read_packets(const Doc&) override {
        // No XFA is a successful result holding an empty optional, not an error.
        if (!xfa) return std::optional<quorvant_xfa::Packets>{};
        return std::optional<quorvant_xfa::Packets>(quorvant_xfa::Packets{"<template/>\n", false, true});
    }
    R<std::shared_ptr<const quorvant_xfa::Template>> template_of(const Doc&) override { return nullptr; }
    std::optional<quorvant_xfa::XfaShape> xfa_shape(const Doc&) override { return shape; }
    std::optional<quorvant_xfa::Report> existing_layout(const Doc&) override { return {}; }
    bool has_password_values(const Doc&) override { return false; }
    R<std::uint64_t> clear_password_values(Doc&) override { return 0; }
    R<quorvant_xfa::Report> render_into(Doc&) override { return {}; }
    R<quorvant_xfa::Report> rerender(Doc&, const quorvant_xfa::Template&) override { return quorvant_xfa::Report{}; }
    R<quorvant_xfa::ImportOutcome> import_data(Doc&, const std::string& text, const std::optional<std::string>& name, std::optional<quorvant_xfa::DataState> state) override {
        // Logged before the failure check, so a refused import is still recorded. Without name and
        // state, text "x" gives "import_data x - 0"; a state whose first number is 0 reads the
        // same.
        note("import_data", text, name.value_or("-"), state ? state->first : 0);
        if (!fail.empty()) return std::unexpected(quorvant_xfa::XfaError::message_of(fail));
        return quorvant_xfa::ImportOutcome{nodes, {"imported"}, quorvant_xfa::DataState{5, 6}};
    }
    // Logs the steps joined by dots and the type; the image bytes and the state leave no trace.
    R<quorvant_xfa::ImportOutcome> write_data_image(Doc&, const quorvant_xfa::data::DataPath& path, const std::string& type, const quorvant_xfa::Bytes&, std::optional<quorvant_xfa::DataState>) override {
        std::string steps;
        for (const auto& step : path) steps += (steps.empty() ? "" : ".") + step.name;
        note("write_data_image", steps, type);
        if (!fail.empty()) return std::unexpected(quorvant_xfa::XfaError::message_of(fail));
        return quorvant_xfa::ImportOutcome{nodes, {}, quorvant_xfa::DataState{7, 8}};
    }
    R<std::vector<std::uint8_t>> export_data(const Doc&, bool, const std::string&) override { return {}; }
    quorvant_xfa::Stripped stripped{std::nullopt, {"template", "datasets"}, {}, 0, 0, 0, false};
    R<quorvant_xfa::Stripped> strip(Doc&) override {
        note("strip");
        if (!fail.empty()) return std::unexpected(quorvant_xfa::XfaError::message_of(fail));
        // Returns a copy, so a second strip reports the same again.
        return stripped;
    }
    std::vector<std::pair<std::string, std::string>> soms = {{"photo", "form1.page1.photo"}};
    std::vector<std::pair<std::string, std::string>> fields_by_som(const Doc&) override { return soms; }
    // One step per dotted piece, the first marked with whether a template came along.
    quorvant_xfa::data::DataPath data_path(const quorvant_xfa::Template* form, const std::string& som) override {
        // The base gets no template, so form decides only the prefix: with one,
        // "form1.page1.photo" starts with the step "bound:form1". An empty path stays unmarked.
        auto path = quorvant_xfa::Service::data_path(nullptr, som);
        if (!path.empty()) path.front().name = (form ? "bound:" : "plain:") + path.front().name;
        return path;
    }
};

}  // namespace dispatch_test
