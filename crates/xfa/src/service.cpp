/*
 * Answers the form service's calls by handing each to the module that does the work and fitting
 * the result to the interface's types. default_service() makes a Library, which declares no fields
 * of its own, so what a call needs comes in with its arguments. The two import calls turn the
 * caller's DataState into an object reference on the way in and the written stream back into a
 * state on the way out, ready for the next call. Errors are passed on, except that template_of()
 * treats a document without a form as a success.
 */
#include "quorvant_xfa/service.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/passwords.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/pdf/strip.hpp"
#include "quorvant_xfa/script.hpp"

#include <algorithm>

namespace quorvant_xfa {

// A null form is a valid argument: the path then comes from the SOM string alone.
data::DataPath Service::data_path(const Template* form, const std::string& som) {
    return form ? data::path::data_path(*form, som) : data::path::som_to_path(som);
}

Result<Stripped> Service::strip(Doc& doc) { return pdf::strip::strip(doc); }

namespace {

constexpr const char* kTarget = "quorvant_xfa";

// The library as built so far: the packets and the template are read; the members not built
// yet answer as the seam did.
class Library final : public Service {
  public:
    Result<std::optional<Packets>> read_packets(const Doc& doc) override {
        return packets::read_packets(doc);
    }

    Result<std::shared_ptr<const Template>> template_of(const Doc& doc) override {
        auto form = script::template_of(doc);
        if (!form) {
            // A document that is not XFA gets a null pointer inside a successful result, so
            // callers have to test both the result and the pointer. Other errors stay errors.
            if (form.error().kind == XfaError::Kind::NotXfa)
                return std::shared_ptr<const Template>{};
            return std::unexpected(std::move(form).error());
        }
        return std::shared_ptr<const Template>(std::make_shared<const Template>(std::move(*form)));
    }

    std::optional<XfaShape> xfa_shape(const Doc& doc) override {
        return pdf::strip::xfa_shape(doc);
    }

    std::optional<Report> existing_layout(const Doc& doc) override {
        return pdf::strip::existing_layout(doc);
    }

    bool has_password_values(const Doc& doc) override {
        return data::passwords::has_password_values(doc);
    }

    Result<std::uint64_t> clear_password_values(Doc& doc) override {
        return data::passwords::clear_password_values(doc);
    }

    std::vector<std::pair<std::string, std::string>> fields_by_som(const Doc& doc) override {
        std::vector<std::pair<std::string, std::string>> out;
        // The pair is turned round so that the sort goes by name first and by SOM path second.
        // Fields that share a name therefore still come in a fixed order.
        for (auto& [som, name] : script::fields_by_som(doc)) out.emplace_back(name, som);
        // The map has no order of its own; callers get one that does not change between runs.
        std::sort(out.begin(), out.end());
        return out;
    }

    Result<Report> render_into(Doc& doc) override { return quorvant_xfa::render_into(doc); }

    Result<Report> rerender(Doc& doc, const Template& form) override {
        return script::rerender(doc, form);
    }

    std::vector<ScriptEvent> script_events(const Doc& doc, const Template& form) override {
        // This optional has to outlive the form_tree() call, which gets a pointer into it.
        const auto data = script::data_of(doc);
        return script::form_tree(form, data ? &*data : nullptr, script::overrides(doc)).scripts;
    }

    Result<ImportOutcome> import_data(Doc& doc, const std::string& text,
                                      const std::optional<std::string>& data_name,
                                      std::optional<DataState> state) override {
        auto imported = data::import::import_data(doc, text, data_name, stream_of(state));
        if (!imported) return std::unexpected(std::move(imported).error());
        return ImportOutcome{imported->nodes, std::move(imported->write.notes),
                             state_of(imported->write.stream, state)};
    }

    Result<ImportOutcome> write_data_image(Doc& doc, const data::DataPath& data_path,
                                           const std::string& content_type, const Bytes& image,
                                           std::optional<DataState> state) override {
        // A null image becomes an empty span, so no null pointer is dereferenced.
        const auto bytes = image ? std::span<const std::uint8_t>(*image)
                                 : std::span<const std::uint8_t>();
        auto written =
            data::import::write_data_image(doc, data_path, content_type, bytes, stream_of(state));
        if (!written) return std::unexpected(std::move(written).error());
        // One node when the picture reached the document; the caller reports a refusal.
        return ImportOutcome{written->changed ? 1u : 0u, std::move(written->notes),
                             state_of(written->stream, state)};
    }

    Result<std::vector<std::uint8_t>> export_data(const Doc& doc, bool xdp,
                                                  const std::string& name) override {
        auto text = data::import::export_data(doc, xdp, name);
        if (!text) return std::unexpected(std::move(text).error());
        return std::vector<std::uint8_t>(text->begin(), text->end());
    }

  private:
    static std::optional<quorvant_cos::ObjRef> stream_of(std::optional<DataState> state) {
        // An object reference holds its generation in 16 bits. A generation of 65536 would be cut
        // to 0 and name another object, so it counts as no stream; 65535 is still accepted.
        if (!state || state->second > 0xFFFF) return std::nullopt;
        return quorvant_cos::ObjRef{state->first, static_cast<std::uint16_t>(state->second)};
    }
    static std::optional<DataState> state_of(std::optional<quorvant_cos::ObjRef> stream,
                                             std::optional<DataState> before) {
        // When no stream is reported the caller gets its earlier state back, so the reference
        // already in use is not lost.
        if (!stream) return before;
        return DataState{stream->num, stream->generation};
    }
};

} // namespace

std::shared_ptr<Service> default_service() {
    return std::make_shared<Library>();
}

} // namespace quorvant_xfa
