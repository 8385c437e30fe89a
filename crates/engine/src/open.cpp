#include "quorvant_engine/open.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/page_rasteriser.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_sign/service.hpp"

namespace quorvant_engine::document {

namespace rpool = quorvant_render::raster::pool;

doc_state::Bytes display_bytes(const history::Editor* editor, const doc_state::Bytes& file) {
    // Drawing missing appearances needs the comment and form libraries' appearance services;
    // until they exist nothing is drawn and the renderer reads the file bytes themselves.
    (void)editor;
    return file;
}

namespace {

std::optional<std::string> trimmed(std::optional<std::string> value) {
    if (!value) return std::nullopt;
    std::string_view v = *value;
    while (!v.empty() && v.front() == '\0') v.remove_prefix(1);
    while (!v.empty() && v.back() == '\0') v.remove_suffix(1);
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!v.empty() && space(v.front())) v.remove_prefix(1);
    while (!v.empty() && space(v.back())) v.remove_suffix(1);
    if (v.empty()) return std::nullopt;
    return std::string(v);
}

}  // namespace

void fill_info_fields(quorvant_render::inspect::DocInfo& info,
                      const quorvant_cos::document::Document& doc, const Services& services,
                      bool only_missing) {
    std::array<std::pair<const char*, std::optional<std::string>*>, 6> fields{{
        {"Title", &info.title},
        {"Author", &info.author},
        {"Subject", &info.subject},
        {"Keywords", &info.keywords},
        {"Creator", &info.creator},
        {"Producer", &info.producer},
    }};
    for (auto& [key, field] : fields) {
        auto value = trimmed(services.organize->info(doc, key));
        if (only_missing) {
            if (!*field && value) *field = std::move(value);
        } else {
            *field = std::move(value);
        }
    }
}

std::shared_ptr<rpool::RenderPool> start_pool(const doc_state::Bytes& display,
                                              const quorvant_render::raster::RenderConfig& config) {
    auto renderer = quorvant_render::raster::make_page_rasteriser(display, config);
    return std::make_shared<rpool::RenderPool>(
        rpool::RenderPool::with_mode(std::move(renderer), rpool::default_worker_count(), false));
}

}  // namespace quorvant_engine::document

namespace quorvant_engine::open {

using quorvant_render::OpenError;
namespace inspect_core = quorvant_render::inspect::core;

OpenResult OpenContext::prepare_open(std::string name, std::optional<std::string> path,
                                     doc_state::Bytes bytes,
                                     std::optional<std::string> password) const {
    auto result = doc_state::guard([&] {
        return prepare_open_unguarded(*this, std::move(name), std::move(path), std::move(bytes),
                                      std::move(password));
    });
    if (!result)
        return std::unexpected(
            OpenError::unreadable("reading it failed unexpectedly (" + result.error() + ")"));
    return std::move(*result);
}

OpenResult prepare_open_unguarded(const OpenContext& context, std::string name,
                                  std::optional<std::string> path, doc_state::Bytes bytes,
                                  std::optional<std::string> password) {
    using quorvant_cos::document::Credentials;
    using StoreDoc = quorvant_cos::document::Document;
    // 1. The store. Its failure does not fail the open: the document is then only viewed.
    std::optional<StoreDoc> store;
    std::optional<std::string> load_error;
    {
        Credentials credentials;
        credentials.password = password;
        auto opened = doc_state::guard([&] {
            return StoreDoc::open_as(bytes, credentials, kOpenDecodeLimit);
        });
        if (!opened) {
            load_error = kStructureUnreadable;
        } else if (!*opened) {
            load_error = opened->error().message();
        } else {
            store = std::move(**opened);
        }
    }
    // 2. The inspection decides whether the file opens at all.
    auto inspected = inspect_core::inspect(bytes, password);
    if (!inspected) return std::unexpected(inspected.error());
    // XFA layout and values, initial form scripts and page-tree recovery need libraries that
    // are not available yet: those steps leave the document as read and add no note.

    document::Document doc;
    doc.name = std::move(name);
    doc.path = std::move(path);
    doc.info = std::move(*inspected);
    if (password) doc.password = quorvant_crypt::SecretBytes::from_text(*password);
    doc.load_error = std::move(load_error);
    doc.bytes = bytes;
    doc.trust = context.trust;
    doc.digests = std::make_shared<quorvant_sign::DigestCache>();
    if (password) doc.render_config.password = std::make_shared<const std::string>(*password);
    doc.render_config.layers = std::make_shared<const std::vector<quorvant_render::raster::LayerChoice>>();
    std::vector<quorvant_sign::SignatureInfo> signatures;
    std::vector<quorvant_forms::Field> fields;
    if (store) {
        history::Editor editor(std::move(*store));
        if (password) editor.keys.user = quorvant_crypt::SecretBytes::from_text(*password);
        if (password) editor.keys.owner = quorvant_crypt::SecretBytes::from_text(*password);
        editor.saved_keys = editor.keys;
        editor.saved_bytes = editor.doc.file();
        doc.editor.emplace(std::move(editor));
        const auto& working = doc.editor->doc;
        signatures = context.services.sign->list_cached(working, bytes, *context.trust,
                                                        *doc.digests);
        document::fill_info_fields(doc.info, working, context.services, true);
        fields = context.services.forms->fields(working);
    }
    doc.signatures = std::make_shared<const std::vector<quorvant_sign::SignatureInfo>>(
        std::move(signatures));
    doc.fields = std::make_shared<const std::vector<quorvant_forms::Field>>(std::move(fields));
    doc.display_bytes =
        document::display_bytes(doc.editor ? &*doc.editor : nullptr, doc.bytes);
    doc.pool = document::start_pool(doc.display_bytes, doc.render_config);
    return doc;
}

}  // namespace quorvant_engine::open
