// Letting go of documents: closing a tab or all tabs and quitting while documents hold unsaved
// work, one save prompt per document in turn.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "save_texts.hpp"
#include "texts.hpp"

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;

std::optional<std::size_t> tab_of_closed(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (docs[i].doc == id) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> first_unsaved(const QuorvantApp& app) {
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (app.has_unsaved_work(i)) return i;
    }
    return std::nullopt;
}

void close_window(QuorvantApp& app, qt::Context* frame) {
    app.quit_confirmed = true;
    app.quitting = true;
    if (frame) {
        frame->send_command(qt::WindowCommand::close());
    } else if (app.ctx) {
        app.ctx->send_command(qt::WindowCommand::close());
    }
}

// After one document of a close-all or a quit was settled: ask about the next unsaved one, or,
// for a quit with nothing left to ask, close the window. A request made meanwhile wins.
void continue_request(QuorvantApp& app, CloseRequest::Kind kind, qt::Context* frame) {
    if (kind == CloseRequest::Kind::Document || app.close_request) return;
    if (first_unsaved(app)) {
        app.close_request = kind == CloseRequest::Kind::All ? CloseRequest::all()
                                                            : CloseRequest::quit();
        return;
    }
    if (kind == CloseRequest::Kind::Quit) close_window(app, frame);
}

}  // namespace

void QuorvantApp::request_close_tab(std::size_t tab) {
    if (tab >= docs.size()) return;
    if (!has_unsaved_work(tab)) {
        close_tab(tab);
        return;
    }
    close_request = CloseRequest::document(docs[tab].doc);
    if (ctx) ctx->request_repaint();
}

void QuorvantApp::close_all() {
    for (std::size_t i = docs.size(); i-- > 0;) {
        if (!has_unsaved_work(i)) close_tab(i);
    }
    if (first_unsaved(*this)) close_request = CloseRequest::all();
    if (ctx) ctx->request_repaint();
}

void QuorvantApp::resolve_close(qt::Context* frame, CloseAnswer answer) {
    // 1.
    if (!close_request) return;
    const CloseRequest request = *std::exchange(close_request, std::nullopt);
    close_prompt_focus = static_cast<std::uint8_t>(CloseAnswer::Save);
    const CloseRequest::Kind kind = request.kind;

    // 2.
    std::optional<std::size_t> tab = kind == CloseRequest::Kind::Document
                                         ? tab_of_closed(docs, request.doc)
                                         : first_unsaved(*this);
    if (!tab) {
        if (kind == CloseRequest::Kind::Quit) close_window(*this, frame);
        return;
    }

    // 3. The session stored at exit still lists the documents this quit closes.
    if (kind == CloseRequest::Kind::Quit) {
        if (answer == CloseAnswer::Cancel) {
            closing_session.reset();
        } else if (!closing_session) {
            closing_session = services_.open_session(*this);
        }
    }

    switch (answer) {
    case CloseAnswer::DontSave:
        // 4.
        close_tab(*tab);
        continue_request(*this, kind, frame);
        break;
    case CloseAnswer::Save: {
        // 5, 6. The tab closes only once its save succeeded; a failed or cancelled save
        // leaves it open and the request dropped.
        active = *tab;
        const DocId doc = docs[*tab].doc;
        save_then(*tab, false, [doc, kind](QuorvantApp& app) {
            if (auto t = tab_of_closed(app.docs, doc)) app.close_tab(*t);
            continue_request(app, kind, app.ctx);
        });
        break;
    }
    case CloseAnswer::Cancel:
        // 7.
        break;
    }
}

}  // namespace quorvant_ui::app
