#pragma once
// A small one-page document and a context over given services, for the dispatch tests.

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace dispatch_test {

inline quorvant_cos::document::Document small_doc(const char* media_box = "[0 0 612 792]",
                                                 int rotate = 0) {
    const std::string text = std::string(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox )") +
                             media_box + " /Rotate " + std::to_string(rotate) + R"( >> endobj
)";
    auto built = quorvant_testkit::build_pdf(text);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(built.begin(), built.end());
    auto doc = quorvant_cos::document::Document::open_as(
        buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    return std::move(*doc);
}

inline std::shared_ptr<const std::vector<std::uint8_t>> small_pdf_bytes() {
    auto built = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
)");
    return std::make_shared<const std::vector<std::uint8_t>>(built.begin(), built.end());
}

struct Harness {
    quorvant_engine::Services services = quorvant_engine::Services::defaults();
    quorvant_engine::edit::run::EditCtx ctx;
    quorvant_cos::document::Document doc = small_doc();

    Harness() { ctx.services = &services; }
    quorvant_core::Result<void, quorvant_engine::EditError> operator()(
        const quorvant_engine::Edit& edit) {
        ctx.services = &services;
        return quorvant_engine::edit::run::run_edit(doc, edit, ctx);
    }
    // The error text, or "ok".
    std::string text(const quorvant_engine::Edit& edit) {
        auto r = (*this)(edit);
        return r ? std::string("ok") : r.error().message();
    }
};

}  // namespace dispatch_test
