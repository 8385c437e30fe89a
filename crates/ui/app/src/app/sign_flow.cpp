// The application's side of signing: opening the sign dialog, the digital-ID list, and the
// signing that runs once the user chose where the signed copy goes.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/platform/file_watch.hpp"
#include "quorvant_ui/platform/macos_association.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/tools/sign_ui/work.hpp"

namespace quorvant_ui::app {

namespace sign_ui = tools::sign_ui;
using quorvant_ui::persist::settings::is_system_identity;

namespace {

// Gives the index of the first entry not marked unusable, or nothing when the list is empty or
// holds no usable entry.
std::optional<std::size_t> first_usable(const std::vector<sign_ui::DigitalIdEntry>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!ids[i].unusable) return i;
    }
    return std::nullopt;
}

}  // namespace

// Builds a whole new draft before it replaces the old one, so no field carries over from an
// earlier dialog apart from the remembered picture choice.
void QuorvantApp::start_signing(std::uint64_t page, std::optional<std::array<double, 4>> rect,
                                std::optional<std::string> field, bool certify, std::uint8_t level) {
    // 1. The window signs with ID files only.
    std::erase_if(digital_ids, [](const auto& e) { return is_system_identity(e.path); });
    // 2, 3.
    auto draft = std::make_shared<sign_ui::SignDraft>();
    draft->id = first_usable(digital_ids);
    // The step depends on the list being empty, not on a usable entry. With one unusable ID the
    // dialog opens on Choose with nothing chosen.
    draft->step = digital_ids.empty() ? sign_ui::SignStep::Configure : sign_ui::SignStep::Choose;
    draft->page = page;
    draft->rect = rect;
    draft->field = std::move(field);
    draft->certify = certify;
    draft->docmdp = level;
    draft->graphic = sign_graphic;
    // The remembered choice may name a saved signature that no longer exists. It then falls back
    // to the name, as does an image choice below that holds no image.
    if (draft->graphic.kind == sign_ui::SignGraphic::Kind::FillSign && !saved_signature) {
        draft->graphic = sign_ui::SignGraphic::name();
    }
    if (draft->graphic.kind == sign_ui::SignGraphic::Kind::Image) {
        if (draft->graphic.image) {
            draft->image = draft->graphic.image;
        } else {
            draft->graphic = sign_ui::SignGraphic::name();
        }
    }
    // 4. The earlier draft, with anything typed into it, is dropped.
    sign_draft = std::move(draft);
    // The draft is in place before the dialog is set, and both before the read below, which
    // returns at once when there is no draft.
    dialog = Dialog(DialogKind::Sign);
    // The system key store's identities join the list when its read answers.
    sign_ui::dialog::read_key_store(*this);
}

void QuorvantApp::sign_field_clicked(std::size_t tab, const std::string& field) {
    // Guards against a tab index that is out of range by the time the click is handled.
    if (tab >= docs.size()) return;
    const canvas::DocView& view = docs[tab];
    bool is_signed = false;
    // A document that is not found, or one with no signature list, leaves is_signed false, and the
    // click then starts a signing.
    if (auto found = session.find(view.doc); found && (*found)->signatures) {
        for (const auto& s : *(*found)->signatures) {
            if (s.field_name == field && s.is_signed) is_signed = true;
        }
    }
    if (is_signed) {
        menus::choose_right_panel(*this, state::RightPanel::Signatures);
        // Kept free of duplicates, so clicking the same signed field twice adds its name once.
        if (std::find(revealed_signatures.begin(), revealed_signatures.end(), field) == revealed_signatures.end()) {
            revealed_signatures.push_back(field);
        }
        return;
    }
    start_signing(view.page, std::nullopt, field, false, 2);
}

// Lists an ID under its path and returns its index. With three entries, the path of the second
// replaces it and gives 1, while a new path is appended and gives 3. Existing entries do not move,
// so indexes held elsewhere stay right.
std::size_t QuorvantApp::add_digital_id(const std::string& path, const quorvant_sign::pkcs12::DigitalId& id) {
    sign_ui::DigitalIdEntry entry = sign_ui::entry_for(path, id.certificate);
    for (std::size_t i = 0; i < digital_ids.size(); ++i) {
        if (digital_ids[i].path == path) {
            digital_ids[i] = std::move(entry);
            return i;
        }
    }
    digital_ids.push_back(std::move(entry));
    return digital_ids.size() - 1;
}

bool QuorvantApp::remove_digital_id(std::size_t index) {
    // 1.
    if (index >= digital_ids.size()) return false;
    // 2. The file stays where it is.
    digital_ids.erase(digital_ids.begin() + static_cast<std::ptrdiff_t>(index));
    // 3.
    if (sign_draft) {
        // The draft's index has to follow the erased row. With 3 chosen, removing 1 makes it 2,
        // removing 5 leaves it, and removing 3 itself picks the first usable entry of the
        // shortened list, or none.
        sign_ui::SignDraft& d = *sign_draft;
        d.confirm_remove.reset();
        if (d.id) {
            if (*d.id > index) {
                --*d.id;
            } else if (*d.id == index) {
                d.id = first_usable(digital_ids);
            }
        }
        // With no ID left there is nothing to choose, so the dialog goes to the page that sets one
        // up.
        if (digital_ids.empty()) d.step = sign_ui::SignStep::Configure;
    }
    return true;
}

// Makes and lists an ID as the dialog's Create job does, but on the calling thread: the caller
// waits for the file and gets the index or the error text.
quorvant_core::Result<std::size_t, std::string> QuorvantApp::create_digital_id(const sign_ui::NewIdDraft& draft) {
    auto made = sign_ui::make_id_file(sign_ui::request_for(draft, session.now_secs(), sign_ui::id_dir()));
    if (!made) return std::unexpected(std::move(made.error()));
    return add_digital_id(made->path, *made->id);
}

void QuorvantApp::finish_signing(std::shared_ptr<sign_ui::SignJob> job, const std::vector<std::string>& paths) {
    // 1. Cancelled: nothing is signed and nothing is said.
    if (!job || paths.empty()) return;
    const std::string path = paths.front();
    // 2.
    if (!commit_typing_in(job->doc)) return;
    const DocId id = job->doc;
    // 3, 4. Signed and written on a document job, like a save.
    start_document_work(
        *this, DocJobKind::Sign, id,
        [job, path, id](quorvant_engine::Session& w, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            // This half works on the session it is given and does not touch the application.
            // Whatever changes the application is put in the returned function, which receives it
            // as its argument.
            auto bytes = w.sign(id, *job->id, job->options);
            if (!bytes) return [e = bytes.error()](QuorvantApp& a) { a.notify_error(e); };
            // Written before the session is told anything, so a failed write leaves the open
            // document not marked as signed.
            const auto written = editing::save::write_atomically(path, **bytes);
            slot.fraction = 1.0f;
            if (!written) {
                // Not translated.
                return [e = written.error().message()](QuorvantApp& a) {
                    a.show_toast(fmt::format("Could not save: {}", e));
                };
            }
            auto signed_bytes = std::move(*bytes);
            return [job, path, id, signed_bytes](QuorvantApp& a) {
                // 5. Our own write is no outside change.
                a.services().known_as(a, id, platform::file_watch::Stamp::at(path));
                // 6.
                if (auto marked = a.session.mark_signed(id, signed_bytes, path); !marked) {
                    a.notify_error(marked.error());
                    return;
                }
                a.services().forget_recovery(a, id);
                // 7.
                platform::macos_association::repair(path);
                // 8.
                a.sign_graphic = job->graphic;
                // 9.
                for (auto& view : a.docs) {
                    if (view.doc != id) continue;
                    if (auto again = a.session.find(id)) view.document_changed((*again)->info);
                    // The tab now stands for the file just written, so an earlier notice of an
                    // outside change no longer applies.
                    view.file_changed = false;
                    view.invalidate_content();
                    break;
                }
                // 10.
                menus::choose_right_panel(a, state::RightPanel::Signatures);
                // 11.
                const std::string shown = quorvant_core::utf8::lossy(path);
                a.notify_fmt(sign_ui::texts::kSignedTo, {{"path", shown}});
                if (a.ctx) a.ctx->request_repaint();
            };
        });
}

}  // namespace quorvant_ui::app
