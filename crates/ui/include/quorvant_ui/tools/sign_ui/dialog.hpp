#pragma once
// The pages of the sign and certify dialog: the digital-ID list, the setup page that adds an
// ID file or makes a new self-signed ID, and the sign page. Each is drawn anew every frame from
// the application's `SignDraft`; the controls write into the draft and the actions they ask
// for run after the page is drawn.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/signature_image.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::app {
class QuorvantApp;
}  // namespace quorvant_ui::app
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::sign_ui::dialog {

inline constexpr float kWidth = 560;

// The host's body for the Sign dialog: the page of the draft's step; closes the dialog when
// the draft is gone or the page asks to close. Draws its own buttons (false: no footer).
bool body(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, dialogs::Pending& pending);

// The pages. `choose` and `configure` answer true when the dialog is to close (Cancel);
// `sign_as` also when the save dialog was asked for.
bool choose(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens);
bool configure(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens);
bool sign_as(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, const theme::Tokens& tokens);

// Every page's title (translated, semibold 18 points, then a separator) and error line
// (translated, red, nothing when absent or empty).
void title(quorvant_toolkit::Ui& ui, std::string_view text);
void error(quorvant_toolkit::Ui& ui, const std::optional<std::string>& message);

// The five appearance labels in the interface language `language`, and whether they fell
// back to English (a right-to-left language, a missing translation, a label the signature's
// font can't draw).
std::pair<quorvant_sign::AppearanceLabels, bool> appearance_labels(std::string_view language);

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
// How the key store is read: the signing library's Secret Service listing, or a test's own.
using KeyStoreReader =
    std::function<quorvant_core::Result<std::vector<quorvant_sign::pkcs12::DigitalId>, std::string>()>;
KeyStoreReader& key_store_reader();
// How the identity a key-store entry names ("keychain:" and its certificate's SHA-256) is
// found when it signs: the signing library's Secret Service look-up, or a test's own.
using KeyStoreFinder =
    std::function<quorvant_core::Result<quorvant_sign::pkcs12::DigitalId, std::string>(const std::string&)>;
KeyStoreFinder& key_store_finder();
inline constexpr std::string_view kKeyStoreDown = "the system key store isn't running";

// The answer of the image picker that "Choose image…" asked for with `generation`: the file is
// read and cleaned on the picture thread, and take_sign_graphic_image takes the result in.
void pick_sign_graphic_image(app::QuorvantApp& app, std::uint64_t generation, const std::string& path);
// The picture read for the dialog of `generation` (cleaned), or why it could not be read: the
// dialog's picture, or the notice; nothing when that dialog is no longer shown.
void take_sign_graphic_image(app::QuorvantApp& app, std::uint64_t generation,
                             quorvant_core::Result<quorvant_engine::signature_image::SignatureImage, std::string> picture);

}  // namespace quorvant_ui::tools::sign_ui::dialog
