#pragma once
// The sign dialog over the application: the steps its pages are handed, and the actions they
// ask for, which run the dialog's jobs on the application's worker and its pickers; and the
// trust steps of the certificate viewer.

#include <cstdint>
#include <string>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"
#include "quorvant_ui/tools/sign_ui/dialog.hpp"

namespace quorvant_ui::app {
class QuorvantApp;
}

namespace quorvant_ui::tools::sign_ui::dialog {

// The pages' steps over the application, which it holds for the call.
class AppSignSteps final : public SignSteps {
public:
    explicit AppSignSteps(app::QuorvantApp& app) : app_(app) {}
    const std::shared_ptr<SignDraft>& draft() override;
    const std::vector<persist::settings::DigitalIdEntry>& digital_ids() override;
    const std::optional<fill_sign::SavedSig>& saved_signature() override;
    const DialogWork* work() override;
    bool working() override;
    std::string signing_date() override;
    bool remove_digital_id(std::size_t index) override;
    void request_image() override;
    void request_id_file() override;
    void save_new_id() override;
    void add_id_file() override;
    void sign() override;

private:
    app::QuorvantApp& app_;
};

// The host's body for the Sign dialog over the application.
bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending);

// The actions the pages run, also for tests. Each leaves its failure in the draft's `error`.
// The setup page's "Save": the checks, then the new ID made on the dialog's worker.
void save_new_id(app::QuorvantApp& app);
// The setup page's "Continue": the file read and opened on the dialog's worker.
void add_id_file(app::QuorvantApp& app);
// The sign page's Sign: the key opened on the dialog's worker, then the save dialog.
void sign(app::QuorvantApp& app);
// Takes the answer of the dialog's worker in, once a frame; a result for a dialog that closed
// or changed since is dropped (a new ID file already written is still listed).
void take_work(app::QuorvantApp& app);
// Whether a job of the dialog runs (its fields and buttons are disabled meanwhile).
bool working(const app::QuorvantApp& app);

// Reads the system key store's identities for the dialog just opened, on a worker; they join
// the list of digital IDs when the read answers (take_key_store), or the list says "the system
// key store isn't running".
void read_key_store(app::QuorvantApp& app);
void take_key_store(app::QuorvantApp& app);

// The answer of the image picker that "Choose image…" asked for with `generation`: the file is
// read and cleaned on the picture thread, and take_sign_graphic_image takes the result in.
void pick_sign_graphic_image(app::QuorvantApp& app, std::uint64_t generation, const std::string& path);
// The picture read for the dialog of `generation` (cleaned), or why it could not be read: the
// dialog's picture, or the notice; nothing when that dialog is no longer shown.
void take_sign_graphic_image(app::QuorvantApp& app, std::uint64_t generation,
                             quorvant_core::Result<quorvant_engine::signature_image::SignatureImage, std::string> picture);

}  // namespace quorvant_ui::tools::sign_ui::dialog

namespace quorvant_ui::tools::sign_ui::panel {

// Adds `certificate` to the trusted certificates (an authority, or a signer trusted for its own
// signatures only) and has every open document judge its signatures again; a certificate
// already trusted as an authority stays one.
void trust(app::QuorvantApp& app, const Certificate& certificate, bool as_authority);

// Opens the viewer on `certificate`'s Trust page, where the user sees whom they would trust and
// chooses how before anything changes.
void ask_to_trust(app::QuorvantApp& app, const Certificate& certificate);

}  // namespace quorvant_ui::tools::sign_ui::panel
