#pragma once
// The pages of the sign and certify dialog: the digital-ID list, the setup page that adds an
// ID file or makes a new self-signed ID, and the sign page. Each is drawn anew every frame from
// the application's `SignDraft`; the controls write into the draft and the actions they ask
// for run after the page is drawn, through the `SignSteps` the pages are handed (the
// application's, app/sign_dialog.hpp, which also holds the actions themselves).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::dialogs {
struct Pending;
}  // namespace quorvant_ui::dialogs
namespace quorvant_ui::persist::settings {
struct DigitalIdEntry;
}  // namespace quorvant_ui::persist::settings
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme
namespace quorvant_ui::tools::fill_sign {
struct SavedSig;
}  // namespace quorvant_ui::tools::fill_sign
namespace quorvant_ui::tools::sign_ui {
struct DialogWork;
struct SignDraft;
}  // namespace quorvant_ui::tools::sign_ui

namespace quorvant_ui::tools::sign_ui::dialog {

inline constexpr float kWidth = 560;

// What the pages read of the application, each time they look, and the actions they ask for.
class SignSteps {
public:
    virtual ~SignSteps() = default;
    // The open dialog's draft; null once an action dropped it.
    virtual const std::shared_ptr<SignDraft>& draft() = 0;
    virtual const std::vector<persist::settings::DigitalIdEntry>& digital_ids() = 0;
    virtual const std::optional<fill_sign::SavedSig>& saved_signature() = 0;
    // The dialog's job on its worker while it runs; null otherwise.
    virtual const DialogWork* work() = 0;
    // Whether a job of the dialog runs (its fields and buttons are disabled meanwhile).
    virtual bool working() = 0;
    // The date a signature made now shows.
    virtual std::string signing_date() = 0;
    // Removes the ID entry at `index` (never its file); false past the end.
    virtual bool remove_digital_id(std::size_t index) = 0;
    // Asks for the picture a visible signature shows, and for an ID file to add.
    virtual void request_image() = 0;
    virtual void request_id_file() = 0;
    // The setup page's "Save" and "Continue", and the sign page's Sign.
    virtual void save_new_id() = 0;
    virtual void add_id_file() = 0;
    virtual void sign() = 0;
};

// The host's body for the Sign dialog: the page of the draft's step; closes the dialog when
// the draft is gone or the page asks to close. Draws its own buttons (false: no footer).
bool body(quorvant_toolkit::Ui& ui, SignSteps& steps, dialogs::Pending& pending);

// The pages. `choose` and `configure` answer true when the dialog is to close (Cancel);
// `sign_as` also when the save dialog was asked for.
bool choose(quorvant_toolkit::Ui& ui, SignSteps& steps, const theme::Tokens& tokens);
bool configure(quorvant_toolkit::Ui& ui, SignSteps& steps, const theme::Tokens& tokens);
bool sign_as(quorvant_toolkit::Ui& ui, SignSteps& steps, const theme::Tokens& tokens);

// Every page's title (translated, semibold 18 points, then a separator) and error line
// (translated, red, nothing when absent or empty).
void title(quorvant_toolkit::Ui& ui, std::string_view text);
void error(quorvant_toolkit::Ui& ui, const std::optional<std::string>& message);

// The five appearance labels in the interface language `language`, and whether they fell
// back to English (a right-to-left language, a missing translation, a label the signature's
// font can't draw).
std::pair<quorvant_sign::AppearanceLabels, bool> appearance_labels(std::string_view language);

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

}  // namespace quorvant_ui::tools::sign_ui::dialog
