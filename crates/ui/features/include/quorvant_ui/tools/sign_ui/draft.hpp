#pragma once
// The sign dialog's working state: the page shown, the chosen digital ID, where the signature
// goes, what its appearance shows, the setup page's entries, and the checks and names the
// pages and the signing flow share. Plain data: it knows nothing of the window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_ui/persist/sign_graphic.hpp"

namespace quorvant_ui::tools::sign_ui {

enum class SignStep : std::uint8_t { Choose, Configure, SignAs };

// One row of the key choice on the setup page; the labels are shown as they stand.
struct KeyChoice {
    std::string_view label;
    std::string_view name;
};
inline constexpr std::array<KeyChoice, 4> kKeyChoices{{
    {"2048-bit RSA", "rsa2048"},
    {"3072-bit RSA", "rsa3072"},
    {"4096-bit RSA", "rsa4096"},
    {"256-bit ECDSA (P-256)", "p256"},
}};
// The row of a key index; an index past the table reads as its last row.
const KeyChoice& key_choice(std::size_t index);

// Overwrites a text's bytes before it is emptied, for the passwords typed into the dialog.
void wipe_text(std::string& text) noexcept;

// The setup page's entries. The three passwords are wiped when the record is dropped or reset.
struct NewIdDraft {
    std::string name, org_unit, organization, email, country;
    std::string password, confirm;
    std::string file, file_password;
    std::size_t key = 0;
    bool create_new = true;

    NewIdDraft() = default;
    NewIdDraft(const NewIdDraft&) = default;
    NewIdDraft& operator=(const NewIdDraft&) = default;
    ~NewIdDraft();
    // Back to the opening values, the passwords wiped.
    void reset();
};

// The sign dialog's draft, present exactly while the dialog is open. `password` is wiped when
// the draft is dropped.
// The system key store's identities being read for one dialog (defined with the dialog's work).
struct KeyStoreRead;

struct SignDraft {
    SignStep step = SignStep::Choose;
    std::optional<std::size_t> id;
    std::optional<std::size_t> confirm_remove;
    // Without a rectangle or a field the signature is invisible.
    std::optional<std::array<double, 4>> rect;
    std::uint64_t page = 0;
    std::optional<std::string> field;
    bool certify = false;
    std::uint8_t docmdp = 2;
    SignGraphic graphic;
    std::optional<SignatureImage> image;
    std::string password, reason, location;
    bool show_name = true, show_date = true, show_reason = false, show_location = false,
         show_subject = false, show_labels = true;
    NewIdDraft new_id;
    std::optional<std::string> error;
    // The key store's identities, read on a worker when the dialog opens; they join the list
    // when the read answers.
    std::shared_ptr<KeyStoreRead> key_store;
    // The key store did not answer: the list says so.
    bool key_store_down = false;

    SignDraft() = default;
    SignDraft(const SignDraft&) = delete;
    SignDraft& operator=(const SignDraft&) = delete;
    ~SignDraft();

    bool visible() const { return rect.has_value() || field.has_value(); }
};

// The setup page's checks before a new ID is made, in their order: the message of the first
// that fails, none when all pass. Passwords are counted in Unicode scalar values.
std::optional<std::string_view> check_new_id(const NewIdDraft& draft);

// The file stem of a new ID: the name trimmed, every character that is neither a letter nor a
// digit (in the Unicode sense), a space nor "-" replaced by "_".
std::string id_file_stem(std::string_view name);

// The first 8 bytes of SHA-256 over the name as typed and `now` as 8 big-endian bytes.
std::array<std::uint8_t, 8> id_serial(std::string_view name, std::int64_t now);

// The signed copy's proposed name: every trailing ".pdf", then every trailing ".PDF" removed,
// then "_signed.pdf".
std::string signed_name(std::string_view document_name);

// Text with white space trimmed at both ends.
std::string_view trimmed(std::string_view text);

// The texts the pages and the flow store in English and show translated.
namespace texts {
inline constexpr std::string_view kEnterName = "Enter a name.";
inline constexpr std::string_view kPasswordTooShort = "The password must have at least 8 characters.";
inline constexpr std::string_view kPasswordsDiffer = "The passwords do not match.";
inline constexpr std::string_view kNoIdFolder = "There is no folder to save the digital ID in.";
inline constexpr std::string_view kWrongPassword = "The password is incorrect.";
inline constexpr std::string_view kChooseId = "Choose a digital ID.";
inline constexpr std::string_view kNoDocument = "no document";
inline constexpr std::string_view kNothingToDraw = "The saved signature has nothing to draw.";
inline constexpr std::string_view kNoFreeName = "no free file name for the digital ID";
inline constexpr std::string_view kCreating = "Creating the digital ID…";
inline constexpr std::string_view kOpening = "Opening the digital ID…";
inline constexpr std::string_view kSignedTo = "Signed and saved to {path}";
inline constexpr std::string_view kImportFailed = "Couldn't import the signature image: {e}";
}  // namespace texts

}  // namespace quorvant_ui::tools::sign_ui
