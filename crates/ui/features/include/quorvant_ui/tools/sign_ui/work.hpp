#pragma once
// What the sign dialog hands to its worker and to the signing flow: the one job of the dialog
// (making a new ID, opening an ID file, opening the signer's key) and the signing job that
// waits for the save dialog's answer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/tools/sign_ui/draft.hpp"

namespace quorvant_ui::tools::sign_ui {

using DigitalIdEntry = persist::settings::DigitalIdEntry;
using DigitalId = quorvant_sign::pkcs12::DigitalId;
using quorvant_crypt::SecretBytes;

// The entry that lists an ID file with this certificate.
DigitalIdEntry entry_for(const std::string& path, const quorvant_sign::x509::Certificate& certificate);

// The "Digital IDs" folder beside the crash-recovery folder; none without one.
std::optional<std::filesystem::path> id_dir();

// Writes `bytes` into a new file of `folder`, owner-only, never over anything: "{stem}.p12",
// else "{stem} 2.p12" … "{stem} 10000.p12", the first that can be created. The data reaches
// the disk before the path is returned; a file that could not be written whole is deleted.
// The error is the system's text, or "no free file name for the digital ID".
quorvant_core::Result<std::filesystem::path, std::string> save_new_id_file(
    const std::filesystem::path& folder, std::string_view stem, std::span<const std::uint8_t> bytes);

// The checked entries of a new ID, copied for a worker; the password wiped when dropped.
struct NewIdRequest {
    std::string name, org_unit, organization, email, country;
    std::size_t key = 0;
    SecretBytes password;
    std::int64_t now = 0;
    std::optional<std::filesystem::path> folder;
};
NewIdRequest request_for(const NewIdDraft& draft, std::int64_t now, std::optional<std::filesystem::path> folder);

struct MadeId {
    std::string path;  // as text, invalid UTF-8 replaced
    std::shared_ptr<DigitalId> id;
};
// Key, certificate, PKCS #12 bytes, folder and file of a new self-signed ID, in that order;
// the first failure's message. Touches nothing but the IDs folder: any thread.
quorvant_core::Result<MadeId, std::string> make_id_file(const NewIdRequest& request);

// Reads the file at `path` and opens it with `password`: "{path}: {e}" when it can't be read,
// "The password is incorrect." or the signing library's text when it can't be opened.
quorvant_core::Result<std::shared_ptr<DigitalId>, std::string> open_id_file(const std::string& path,
                                                                            const SecretBytes& password);

// A signing waiting for the save dialog: the document, the options, the opened ID and the
// picture choice to remember after a success.
struct SignJob {
    quorvant_engine::doc_state::DocId doc{};
    quorvant_sign::SignOptions options;
    std::shared_ptr<DigitalId> id;
    SignGraphic graphic;
};

// The system key store's identities for one dialog. The worker fills `answer` once and wakes
// the frame; the dialog takes it in while it is shown.
struct KeyStoreRead {
    std::mutex mutex;
    std::optional<quorvant_core::Result<std::vector<DigitalId>, std::string>> answer;
};

// The sign dialog's one job on a worker. The worker fills `answer` once and wakes the frame;
// the frame takes it in while the same dialog is shown.
struct DialogWork {
    enum class Kind : std::uint8_t { Create, Open, Sign };
    Kind kind = Kind::Create;
    std::uint64_t generation = 0;
    // Sign: the document signed.
    quorvant_engine::doc_state::DocId doc{};
    // Open, Sign: the path of the entry whose key is opened.
    std::string path;
    struct Answer {
        quorvant_core::Result<MadeId, std::string> made{std::unexpected(std::string())};
        quorvant_core::Result<std::shared_ptr<DigitalId>, std::string> opened{std::unexpected(std::string())};
    };
    std::mutex mutex;
    std::optional<Answer> answer;
};

}  // namespace quorvant_ui::tools::sign_ui
