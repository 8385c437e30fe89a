#include "quorvant_render/page_rasteriser.hpp"

#include <utility>

namespace quorvant_render::raster {

namespace {

struct SharedParse final : ParsedDocument {
    // Parsed guards its own document; the pointer is const, the parse is not. Null when the
    // password did not open the document: every request then answers `locked`.
    std::shared_ptr<Parsed> parsed;
    std::string locked;
};

class PageRasteriser final : public Renderer {
public:
    PageRasteriser(SharedBytes bytes, RenderConfig config)
        : bytes_(std::move(bytes)), config_(std::move(config)), settings_(settings_for(config_)) {}

    std::shared_ptr<const ParsedDocument> parse() const override {
        auto parsed = raster::open(bytes_, config_.password.get());
        auto shared = std::make_shared<SharedParse>();
        if (parsed) {
            shared->parsed = std::move(*parsed);
        } else if (parsed.error().kind == OpenError::Kind::PasswordRequired ||
                   parsed.error().kind == OpenError::Kind::WrongPassword) {
            shared->locked = parsed.error().message();
        } else {
            return nullptr;
        }
        return shared;
    }

    std::unique_ptr<RenderContext> new_context(const ParsedDocument&) const override {
        // Each render clones its own rasteriser context from the parse: nothing to keep here.
        return std::make_unique<RenderContext>();
    }

    RenderOutcome render_page(const ParsedDocument& parsed, RenderContext&,
                              const RenderRequest& request,
                              const RenderHooks& hooks) const override {
        const auto& shared = static_cast<const SharedParse&>(parsed);
        if (!shared.parsed) {
            RenderOutcome locked;
            locked.error = shared.locked;
            return locked;
        }
        auto list = std::make_shared<WarningList>();
        InterpSettings settings = warning_settings(settings_, list);
        settings.cancel = hooks.cancel;
        PageOutcome out = raster::render_page(*shared.parsed, settings, config_, request);
        if (hooks.warnings) {
            for (auto w : take_warnings(*list)) hooks.warnings->add(w);
        }
        RenderOutcome result;
        result.pixels = std::move(out.pixels);
        result.width = out.width;
        result.height = out.height;
        result.text = std::move(out.text);
        result.error = std::move(out.error);
        return result;
    }

private:
    SharedBytes bytes_;
    RenderConfig config_;
    InterpSettings settings_;
};

}  // namespace

std::shared_ptr<const Renderer> make_page_rasteriser(SharedBytes bytes, RenderConfig config) {
    return std::make_shared<PageRasteriser>(std::move(bytes), std::move(config));
}

}  // namespace quorvant_render::raster
