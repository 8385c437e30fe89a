// What the sign dialog's buttons do: making a new ID and opening an ID file on the dialog's
// worker, the Sign action up to the save dialog, the pickers the pages ask for and the image
// picker's answer, and the pages' steps over the application.

#include <cstdio>
#include <system_error>
#include <utility>

#include "quorvant_sign/keychain.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/tools/sign_ui/work.hpp"

namespace quorvant_ui::tools::sign_ui::dialog {

namespace {

using app::QuorvantApp;
using state::DialogKind;
namespace pk = platform::pickers;

// The generation the host gives the dialog shown now (it counts a change at the next frame's
// start; a dialog opened in this frame already has the number it will get).
std::uint64_t generation_now(const QuorvantApp& app) {
    // With a count of 4, a dialog opened in this frame differs from seen_dialog and gets 5 here.
    // The next frame's start counts it as 5 as well, so work stamped now still matches then.
    return app.dialog == app.seen_dialog ? app.dialog_generation : app.dialog_generation + 1;
}

// Tells whether the dialog that started some work is still the one shown. A true answer also means
// app.sign_draft is set, which callers rely on when they dereference it. A Sign dialog closed and
// opened again has another generation and fails here.
bool same_dialog(const QuorvantApp& app, std::uint64_t generation) {
    return app.sign_draft && app.dialog && app.dialog->kind == DialogKind::Sign &&
           generation_now(app) == generation;
}

// Starts `work` on the dialog's worker, which hands its answer to `job` and wakes the frame.
// A worker that cannot start leaves its text in the error line.
void start(QuorvantApp& app, std::shared_ptr<DialogWork> job,
           std::function<DialogWork::Answer()> work) {
    // The body holds its state by value or shared pointer and does not touch app, since it may run
    // on another thread while the dialog closes. The shared job gives the answer a place to go
    // even then.
    auto body = [job, work = std::move(work), link = app.repaint_link]() mutable {
        DialogWork::Answer answer = work();
        work = nullptr;  // the copied passwords go before the frame is woken
        {
            // The lock ends before the repaint is requested, so a frame woken at once need not
            // wait on this mutex to take the answer.
            std::lock_guard lock(job->mutex);
            job->answer = std::move(answer);
        }
        if (link) link->request_repaint();
    };
    // Set before the job is handed over: a runner that works on this thread fills the answer
    // inside the call, and take_work finds it only through sign_work.
    app.sign_work = job;
    if (app.sign_draft) app.sign_draft->error.reset();
    try {
        app.services().run_doc_job(std::move(body));
    } catch (const std::system_error& e) {
        // Without this reset working() would stay true, and save_new_id, add_id_file and sign
        // would return at once from then on.
        app.sign_work.reset();
        if (app.sign_draft) app.sign_draft->error = e.what();
        return;
    }
    // A runner that worked on this thread has answered already.
    take_work(app);
}

// The picture a visible signature shows, as the signing library draws it.
quorvant_sign::Graphic to_sign_graphic(const fill_sign::Graphic& g) {
    quorvant_sign::Graphic out;
    // Strokes and contours have the same shape, lists of x, y pairs, so one conversion serves both
    // and keeps the order of lines and points.
    auto points = [](const std::vector<std::vector<std::array<double, 2>>>& lines) {
        std::vector<std::vector<quorvant_sign::Graphic::Point>> v;
        v.reserve(lines.size());
        for (const auto& line : lines) {
            auto& pts = v.emplace_back();
            pts.reserve(line.size());
            for (const auto& p : line) pts.push_back({p[0], p[1]});
        }
        return v;
    };
    if (const auto* ink = std::get_if<fill_sign::Graphic::Ink>(&g.value)) {
        out.kind = quorvant_sign::Graphic::Drawn{points(ink->strokes)};
    } else if (const auto* outline = std::get_if<fill_sign::Graphic::Outline>(&g.value)) {
        out.kind = quorvant_sign::Graphic::Outlines{points(outline->contours)};
    } else {
        // std::get throws on another alternative, so this branch relies on Rgba being the one kind
        // left after Ink and Outline. A new kind needs its own branch above.
        const auto& rgba = std::get<fill_sign::Graphic::Rgba>(g.value);
        out.kind = quorvant_sign::Graphic::Image{rgba.width, rgba.height, rgba.pixels};
    }
    return out;
}

// Steps 5 to 9 of the Sign action, once the key is open.
void continue_sign(QuorvantApp& app, const DialogWork& work, std::shared_ptr<DigitalId> id) {
    // take_work calls this after same_dialog has held, so the draft is there. The reference points
    // into app.sign_draft and must not be used after the reset in step 9.
    SignDraft& d = *app.sign_draft;
    // Looked up again because the document may have been closed while the key was being opened.
    auto found = app.session.find(work.doc);
    if (!found) {
        d.error = std::string(texts::kNoDocument);
        return;
    }
    const auto& doc = **found;
    // 5.
    std::optional<fill_sign::SavedSig> picture;
    // The picture stays empty for Name, and also when the saved signature or the image is missing.
    // The signature is then made without a graphic rather than refused.
    switch (d.graphic.kind) {
        case SignGraphic::Kind::Name: break;
        case SignGraphic::Kind::FillSign: picture = app.saved_signature; break;
        case SignGraphic::Kind::Image:
            if (d.image) picture = fill_sign::SavedSig{fill_sign::SavedSig::Image{*d.image}};
            break;
    }
    std::optional<quorvant_sign::Graphic> graphic;
    // An invisible signature skips the drawing, so a picture that yields nothing to draw stops a
    // visible signature and no other.
    if (d.visible() && picture) {
        auto drawn = picture->graphic();
        if (!drawn) {
            d.error = std::string(texts::kNothingToDraw);
            return;
        }
        graphic = to_sign_graphic(*drawn);
    }
    // 6.
    auto job = std::make_shared<SignJob>();
    // The job takes its own copies of what signing needs, because the draft goes in step 9 while
    // the save dialog may still be waiting for its answer.
    job->doc = work.doc;
    job->id = std::move(id);
    // This is the choice of picture, not its drawing. finish_signing keeps it as the application's
    // sign_graphic after a successful signing, and the next start_signing begins with it.
    job->graphic = d.graphic;
    quorvant_sign::SignOptions& o = job->options;
    o.rect = d.rect;
    // A page beyond 32 bits is held at the top value instead of wrapping: 4294967296 becomes
    // 4294967295, where a bare cast would give 0.
    o.page = static_cast<std::uint32_t>(std::min<std::uint64_t>(d.page, UINT32_MAX));
    o.field = d.field;
    o.labels = appearance_labels(i18n::CURRENT.tag()).first;
    // A reason made of blanks alone trims to nothing and leaves the option unset. The location
    // below follows the same rule.
    if (auto r = trimmed(d.reason); !r.empty()) o.reason = std::string(r);
    if (auto l = trimmed(d.location); !l.empty()) o.location = std::string(l);
    o.graphic = std::move(graphic);
    o.certify = d.certify;
    o.docmdp = d.docmdp;
    o.show_name = d.show_name;
    o.show_date = d.show_date;
    o.show_reason = d.show_reason;
    o.show_location = d.show_location;
    o.show_subject = d.show_subject;
    o.show_labels = d.show_labels;
    // 7, 8.
    pk::Ask request;
    request.kind = pk::AskKind::SaveFile;
    request.filters = {{"PDF", {"pdf"}}};
    request.file_name = signed_name(doc.name);
    request.folder = editing::save::document_folder(doc.path);
    // The callback shares ownership of the job, which keeps the opened key alive until the picker
    // has answered.
    app.ask(std::move(request), work.doc,
            [job](QuorvantApp& a, const std::vector<std::string>& paths) { a.finish_signing(job, paths); });
    // 9.
    app.sign_draft.reset();
    // If another kind of dialog has taken the place by now, it is left open.
    if (app.dialog && app.dialog->kind == DialogKind::Sign) app.dialog.reset();
}

}  // namespace

// True from start until take_work has picked up the answer. The three button actions test it, so a
// second press cannot replace a job still running.
bool working(const QuorvantApp& app) { return app.sign_work != nullptr; }

void save_new_id(QuorvantApp& app) {
    if (!app.sign_draft || working(app)) return;
    SignDraft& d = *app.sign_draft;
    // 1–3.
    if (auto failed = check_new_id(d.new_id)) {
        d.error = std::string(*failed);
        return;
    }
    // 4. Steps 1–10 of the creation on the worker, with copies.
    auto request = std::make_shared<NewIdRequest>(request_for(d.new_id, app.session.now_secs(), id_dir()));
    auto job = std::make_shared<DialogWork>();
    job->kind = DialogWork::Kind::Create;
    // Stamped on the UI side before the work begins. take_work compares it later to decide whether
    // the answer may change the draft.
    job->generation = generation_now(app);
    start(app, std::move(job), [request] {
        DialogWork::Answer a;
        a.made = make_id_file(*request);
        return a;
    });
}

void add_id_file(QuorvantApp& app) {
    if (!app.sign_draft || working(app)) return;
    SignDraft& d = *app.sign_draft;
    auto job = std::make_shared<DialogWork>();
    job->kind = DialogWork::Kind::Open;
    job->generation = generation_now(app);
    // take_work lists the opened ID under this path, so it has to be the one the worker reads.
    job->path = d.new_id.file;
    // Copied out of the draft here, so the worker does not read a field the user may still be
    // typing in.
    auto password = std::make_shared<SecretBytes>(SecretBytes::from_text(d.new_id.file_password));
    start(app, job, [path = d.new_id.file, password] {
        DialogWork::Answer a;
        a.opened = open_id_file(path, *password);
        return a;
    });
}

void sign(QuorvantApp& app) {
    if (!app.sign_draft || working(app)) return;
    // Held: committing the typing may run what drops the draft.
    const std::shared_ptr<SignDraft> held = app.sign_draft;
    SignDraft& d = *held;
    // 1.
    if (!app.commit_form_typing()) {
        d.error = std::string();
        return;
    }
    // 2.
    if (!app.active || *app.active >= app.docs.size()) {
        d.error = std::string(texts::kNoDocument);
        return;
    }
    // 3.
    if (!d.id || *d.id >= app.digital_ids.size() || app.digital_ids[*d.id].unusable) {
        d.error = std::string(texts::kChooseId);
        return;
    }
    // 4. Read and opened on the worker.
    auto job = std::make_shared<DialogWork>();
    job->kind = DialogWork::Kind::Sign;
    job->generation = generation_now(app);
    // Fixed at the press: changing tabs while the key is being opened does not change which
    // document gets signed.
    job->doc = app.docs[*app.active].doc;
    job->path = app.digital_ids[*d.id].path;
    auto password = std::make_shared<SecretBytes>(SecretBytes::from_text(d.password));
    // Opening the key before anything else means a wrong password shows up in the dialog, before
    // the user is asked where to save.
    start(app, job, [path = job->path, password] {
        DialogWork::Answer a;
        a.opened = open_id_file(path, *password);
        return a;
    });
}

void take_work(QuorvantApp& app) {
    if (!app.sign_work) return;
    std::optional<DialogWork::Answer> answer;
    {
        std::lock_guard lock(app.sign_work->mutex);
        // The exchange empties the slot under the lock, and the answer is then handled outside it.
        answer = std::exchange(app.sign_work->answer, std::nullopt);
    }
    if (!answer) {
        // The busy line's spinner turns while the job runs.
        if (app.ctx) app.ctx->request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    // Cleared before the answer is handled, so working() is already false on each of the returns
    // below, failures included.
    const std::shared_ptr<DialogWork> work = std::exchange(app.sign_work, nullptr);
    const bool same = same_dialog(app, work->generation);
    switch (work->kind) {
        case DialogWork::Kind::Create: {
            if (!answer->made) {
                if (same) app.sign_draft->error = std::move(answer->made.error());
                return;
            }
            // 11. A file written is listed even when its dialog has gone.
            const std::size_t index = app.add_digital_id(answer->made->path, *answer->made->id);
            if (!same) return;
            SignDraft& d = *app.sign_draft;
            d.id = index;
            d.step = SignStep::Choose;
            d.error.reset();
            // The typed fields, passwords among them, are cleared once the ID is listed. After a
            // failure they stay, so the user can correct them.
            d.new_id.reset();
            return;
        }
        case DialogWork::Kind::Open: {
            // Unlike Create, this job wrote no file, so an ID opened for a dialog that has gone is
            // simply not listed.
            if (!same) return;
            SignDraft& d = *app.sign_draft;
            if (!answer->opened) {
                d.error = std::move(answer->opened.error());
                return;
            }
            d.id = app.add_digital_id(work->path, **answer->opened);
            d.step = SignStep::Choose;
            d.error.reset();
            d.new_id.reset();
            return;
        }
        case DialogWork::Kind::Sign: {
            if (!same) return;
            if (!answer->opened) {
                app.sign_draft->error = std::move(answer->opened.error());
                return;
            }
            continue_sign(app, *work, std::move(*answer->opened));
            return;
        }
    }
}

void read_key_store(QuorvantApp& app) {
    if (!app.sign_draft) return;
    // Each read has a slot of its own. When a new draft replaces this one, a late answer still
    // lands in the old slot, which the new draft does not look at.
    auto slot = std::make_shared<KeyStoreRead>();
    app.sign_draft->key_store = slot;
    app.sign_draft->key_store_down = false;
    // The store is asked over D-Bus, which may wait on a locked or absent service.
    auto body = [slot, reader = key_store_reader(), link = app.repaint_link] {
        // Begins as a failure, so having no reader gives the same answer as a store that cannot be
        // reached.
        quorvant_core::Result<std::vector<DigitalId>, std::string> found =
            std::unexpected(std::string(kKeyStoreDown));
        try {
            if (reader) found = reader();
        } catch (const std::exception& e) {
            // An exception leaving a thread's function would end the program. Turned into an
            // error, it reaches take_key_store, which sets key_store_down and does not use the
            // text.
            found = std::unexpected(std::string(e.what()));
        }
        {
            std::lock_guard lock(slot->mutex);
            slot->answer = std::move(found);
        }
        if (link) link->request_repaint();
    };
    // A thread of its own: the dialog's one worker job (making or opening an ID) never waits
    // for the store.
    try {
        app::run_on_thread(std::move(body));
    } catch (const std::system_error&) {
        app.sign_draft->key_store.reset();
        app.sign_draft->key_store_down = true;
    }
}

void take_key_store(QuorvantApp& app) {
    if (!app.sign_draft || !app.sign_draft->key_store) return;
    SignDraft& d = *app.sign_draft;
    std::optional<quorvant_core::Result<std::vector<DigitalId>, std::string>> answer;
    {
        std::lock_guard lock(d.key_store->mutex);
        answer = std::exchange(d.key_store->answer, std::nullopt);
    }
    if (!answer) return;
    d.key_store.reset();
    if (!*answer) {
        d.key_store_down = true;
        return;
    }
    // Read before the loop, which may fill the list.
    const bool had_none = app.digital_ids.empty();
    // An entry with the same reference is replaced in place and others are appended, so an index
    // already held in d.id keeps its meaning.
    for (const DigitalId& id : **answer)
        (void)app.add_digital_id(quorvant_sign::keychain::reference(id.certificate), id);
    // The dialog opened on setting up an ID for want of any: the store's are there to choose.
    if (had_none && !app.digital_ids.empty() && d.step == SignStep::Configure && !working(app)) {
        // Not reached while an ID is being made or opened, since that job's own answer moves the
        // step.
        d.step = SignStep::Choose;
        d.error.reset();
    }
    // A choice already made is kept. Otherwise the first usable entry is taken: with an unusable
    // one at 0 and a usable one at 1, d.id becomes 1.
    if (!d.id) {
        for (std::size_t i = 0; i < app.digital_ids.size(); ++i) {
            if (!app.digital_ids[i].unusable) {
                d.id = i;
                break;
            }
        }
    }
}

void pick_sign_graphic_image(QuorvantApp& app, std::uint64_t generation, const std::string& path) {
    // 2.
    if (!same_dialog(app, generation)) return;
    // 3. A large picture takes long to decode and clean: not in the frame.
    app.read_sign_dialog_picture(generation, path);
}

void take_sign_graphic_image(QuorvantApp& app, std::uint64_t generation,
                             quorvant_core::Result<SignatureImage, std::string> picture) {
    if (!same_dialog(app, generation)) return;
    // 4.
    if (!picture) {
        // A failed import leaves the draft's earlier picture choice as it was.
        app.notify_fmt(texts::kImportFailed, {{"e", picture.error()}});
        return;
    }
    // 5.
    SignDraft& d = *app.sign_draft;
    // The choice is built before the next line moves the picture away. In the other order it would
    // be made from a moved-from value.
    d.graphic = SignGraphic::of_image(*picture);
    d.image = std::move(*picture);
    d.error.reset();
}

// ---- the pages' steps ----

const std::shared_ptr<SignDraft>& AppSignSteps::draft() { return app_.sign_draft; }

const std::vector<persist::settings::DigitalIdEntry>& AppSignSteps::digital_ids() { return app_.digital_ids; }

const std::optional<fill_sign::SavedSig>& AppSignSteps::saved_signature() { return app_.saved_signature; }

const DialogWork* AppSignSteps::work() { return app_.sign_work.get(); }

// Qualified because the member of the same name hides the free function; unqualified, the call
// would not reach it. The forwarding steps further down do the same.
bool AppSignSteps::working() { return dialog::working(app_); }

std::string AppSignSteps::signing_date() { return app_.session.signing_date(); }

bool AppSignSteps::remove_digital_id(std::size_t index) { return app_.remove_digital_id(index); }

void AppSignSteps::request_image() {
    // Taken when the picker is asked for, not when it answers; otherwise an answer meant for a
    // closed dialog would count for the one shown later.
    const std::uint64_t generation = generation_now(app_);
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFile;
    ask.filters = {{std::string(i18n::t("Image")), {"png", "jpg", "jpeg"}}};
    app_.ask_one(std::move(ask), std::nullopt, [generation](QuorvantApp& a, const std::string& path) {
        pick_sign_graphic_image(a, generation, path);
    });
}

void AppSignSteps::request_id_file() {
    const std::uint64_t generation = generation_now(app_);
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFile;
    ask.filters = {{std::string(i18n::t("Digital ID")), {"p12", "pfx"}}};
    app_.ask_one(std::move(ask), std::nullopt, [generation](QuorvantApp& a, const std::string& path) {
        // The path goes into the draft as text and nothing is opened yet; add_id_file does that.
        if (same_dialog(a, generation)) a.sign_draft->new_id.file = quorvant_core::utf8::lossy(path);
    });
}

void AppSignSteps::save_new_id() { dialog::save_new_id(app_); }

void AppSignSteps::add_id_file() { dialog::add_id_file(app_); }

void AppSignSteps::sign() { dialog::sign(app_); }

bool body(quorvant_toolkit::Ui& ui, QuorvantApp& app, dialogs::Pending& pending) {
    AppSignSteps steps(app);
    return body(ui, steps, pending);
}

}  // namespace quorvant_ui::tools::sign_ui::dialog
