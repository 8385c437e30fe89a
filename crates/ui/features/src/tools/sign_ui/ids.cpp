// The user's digital IDs: entries of the list, the IDs folder, new self-signed IDs written as
// password-protected PKCS #12 files, and opening an ID file with its password.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "quorvant_core/utf8.hpp"
#include "quorvant_sign/der.hpp"
#include "quorvant_sign/keychain.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_ui/persist/recovery.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/tools/sign_ui/dialog.hpp"
#include "quorvant_ui/tools/sign_ui/work.hpp"

namespace quorvant_ui::tools::sign_ui {

namespace {

using quorvant_sign::SignError;

// Compared as text with the attribute types of a certificate's names: this is the X.520 common
// name, and the next line is the PKCS #9 e-mail address.
constexpr std::string_view kCommonName = "2.5.4.3";
constexpr std::string_view kEmailAddress = "1.2.840.113549.1.9.1";
// The most an ID file may take; real ones are a few kilobytes.
constexpr std::uint64_t kMaxIdFileBytes = 16u << 20;
// Passed to self_signed as the lifetime of a new ID. The setup page tells the user "Valid for 5
// years" in fixed text, so the two have to change together.
constexpr std::uint32_t kValidYears = 5;
// Bounds the search for a free file name, so that a folder crowded with files of the same stem
// ends in an error and not in a very long loop.
constexpr unsigned kMaxCandidates = 10000;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Where the file can't be made, and the name should be passed over rather than the save failed.
bool name_taken(int error, const std::filesystem::path& path) {
    // O_EXCL gives EEXIST when anything has the name, even a dangling link. EACCES can also mean
    // that the folder refuses new files, so lstat decides: with an entry there the next name is
    // worth trying, with none the refusal is about the folder and the save has to fail.
    if (error == EEXIST) return true;
    if (error != EACCES) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Writes every byte; a zero write is an error (nothing would ever move it on).
int write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the buffer, so each turn goes on from `done`. If 1000 of
        // 3000 bytes were taken, the next call offers the 2000 that start at offset 1000.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Starts again when a signal interrupts it. It returns 0 or an errno value, as write_all does,
// which lets save_new_id_file keep one `failure` for both.
int sync_fd(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// The folder's entry of the new file reaches the disk too; a folder that can't be synced
// (some file systems refuse) leaves the file written all the same.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)sync_fd(fd);
    ::close(fd);
}

quorvant_core::Result<quorvant_sign::keys::PrivateKey, SignError> make_key(std::size_t index) {
    using quorvant_sign::keys::PrivateKey;
    // The generator is picked by the choice's name, not its index, so the choices can be reordered
    // freely. A name that isn't tested below falls through to RSA 2048, so a new choice needs its
    // own line here.
    const std::string_view name = key_choice(index).name;
    if (name == "p256") return PrivateKey::generate_p256();
    if (name == "rsa3072") return PrivateKey::generate_rsa(3072);
    if (name == "rsa4096") return PrivateKey::generate_rsa(4096);
    return PrivateKey::generate_rsa(2048);
}

}  // namespace

DigitalIdEntry entry_for(const std::string& path, const quorvant_sign::x509::Certificate& certificate) {
    DigitalIdEntry e;
    e.path = path;
    e.name = certificate.subject.display_name();
    // The first common name of the issuer wins; later ones are not looked at.
    for (const auto& [type, value] : certificate.issuer.attributes) {
        if (type == kCommonName) {
            e.issuer = value;
            break;
        }
    }
    // An empty issuer here means either that there was no common name or that its value is empty.
    // Only the first case falls back to the issuer's whole name; a common name that is present but
    // empty stays empty.
    if (e.issuer.empty()) {
        const bool has_cn = std::any_of(certificate.issuer.attributes.begin(), certificate.issuer.attributes.end(),
                                        [](const auto& a) { return a.first == kCommonName; });
        if (!has_cn) e.issuer = certificate.issuer.display();
    }
    for (const auto& [type, value] : certificate.subject.attributes) {
        if (type == kEmailAddress) {
            e.email = value;
            break;
        }
    }
    const auto& t = certificate.not_after;
    // Zero-padded, so that 7 March 2031 becomes "2031.03.07".
    e.expires = fmt::format("{:04}.{:02}.{:02}", t.year, t.month, t.day);
    return e;
}

// The folder stands beside the recovery folder: for /a/b/recovery the result is "/a/b/Digital
// IDs". Nothing is created here; make_id_file does that when the first ID is saved.
std::optional<std::filesystem::path> id_dir() {
    const auto recovery = persist::recovery::RecoveryStore::default_dir();
    if (!recovery) return std::nullopt;
    const std::filesystem::path parent = recovery->parent_path();
    if (parent.empty()) return std::nullopt;
    return parent / "Digital IDs";
}

quorvant_core::Result<std::filesystem::path, std::string> save_new_id_file(
    const std::filesystem::path& folder, std::string_view stem, std::span<const std::uint8_t> bytes) {
    // For the stem "Ann" the names tried are "Ann.p12", "Ann 2.p12", "Ann 3.p12" and so on. The
    // folder must exist already.
    for (unsigned n = 1; n <= kMaxCandidates; ++n) {
        const std::string name = n == 1 ? fmt::format("{}.p12", stem) : fmt::format("{} {}.p12", stem, n);
        const std::filesystem::path path = folder / name;
        // Exclusive creation never follows a symbolic link and never opens what exists.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Copied at once, because the lstat in name_taken may overwrite errno before the
            // message is made.
            const int e = errno;
            if (name_taken(e, path)) continue;
            return std::unexpected(system_text(e));
        }
        int failure = write_all(fd, bytes);
        if (failure == 0) failure = sync_fd(fd);
        // The exclusive open proves that this call made the file, so removing it after a failure
        // can't destroy an ID that was there before.
        if (failure != 0) {
            ::close(fd);
            (void)::unlink(path.c_str());
            return std::unexpected(system_text(failure));
        }
        // A close can still report a late write error, so the file counts as saved only after it.
        // EINTR is accepted because the fsync above has already succeeded.
        if (::close(fd) != 0 && errno != EINTR) {
            const int e = errno;
            (void)::unlink(path.c_str());
            return std::unexpected(system_text(e));
        }
        sync_folder(folder);
        return path;
    }
    return std::unexpected(std::string(texts::kNoFreeName));
}

// The time and the folder come in as arguments, so the serial and the certificate's dates are
// later worked out from one and the same instant.
NewIdRequest request_for(const NewIdDraft& draft, std::int64_t now, std::optional<std::filesystem::path> folder) {
    NewIdRequest r;
    r.name = draft.name;
    r.org_unit = draft.org_unit;
    r.organization = draft.organization;
    r.email = draft.email;
    r.country = draft.country;
    r.key = draft.key;
    r.password = SecretBytes::from_text(draft.password);
    r.now = now;
    r.folder = std::move(folder);
    return r;
}

// Makes the key, the certificate and the PKCS #12 bytes in memory first and touches the disk last,
// so a failure in the earlier steps leaves no folder or file behind.
quorvant_core::Result<MadeId, std::string> make_id_file(const NewIdRequest& request) {
    namespace x509 = quorvant_sign::x509;
    // 1.
    auto key = make_key(request.key);
    if (!key) return std::unexpected(key.error().message());
    // 3. The subject and the serial take the name as typed.
    const x509::Name subject = x509::Name::build(request.name, request.org_unit, request.organization,
                                                 request.email, request.country);
    // 4.
    const auto serial = id_serial(request.name, request.now);
    // 5.
    auto certificate = x509::Certificate::self_signed(subject, *key, quorvant_sign::der::Time::from_unix(request.now),
                                                      kValidYears, serial);
    if (!certificate) return std::unexpected(certificate.error().message());
    // 6.
    auto id = std::make_shared<DigitalId>(DigitalId{std::move(*key), std::move(*certificate), {},
                                                    std::string(trimmed(request.name))});
    // The key and the certificate were moved into `id` just above, so from here on they must be
    // reached through it.
    auto bytes = quorvant_sign::pkcs12::write(*id, request.password.text());
    if (!bytes) return std::unexpected(bytes.error().message());
    // 7.
    if (!request.folder) return std::unexpected(std::string(texts::kNoIdFolder));
    // 8.
    std::error_code ec;
    // Only the parents are made with the default mode. The last folder is left to mkdir below,
    // which gives it its narrow mode from the start.
    if (const auto parent = request.folder->parent_path(); !parent.empty()) {
        std::filesystem::create_directories(parent, ec);
        if (ec) return std::unexpected(ec.message());
    }
    // Private keys live there: only their owner may list or open the folder.
    if (::mkdir(request.folder->c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(system_text(errno));
    // An existing entry was accepted above, and it may be a file or a link. lstat doesn't follow
    // links, so a link to a folder is refused as well.
    struct stat st{};
    if (::lstat(request.folder->c_str(), &st) != 0) return std::unexpected(system_text(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(system_text(ENOTDIR));
    // A folder of mode 0755 gives 0755 & 077 = 055 and is narrowed to 0700; one of mode 0700 gives
    // 0 and is left alone.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::getuid() &&
        ::chmod(request.folder->c_str(), 0700) != 0)
        return std::unexpected(system_text(errno));
    // 9, 10.
    auto path = save_new_id_file(*request.folder, id_file_stem(request.name), *bytes);
    if (!path) return std::unexpected(std::move(path.error()));
    return MadeId{quorvant_core::utf8::lossy(path->string()), std::move(id)};
}

quorvant_core::Result<std::shared_ptr<DigitalId>, std::string> open_id_file(const std::string& path,
                                                                            const SecretBytes& password) {
    // An identity of the system key store: its key stays in the store until it signs.
    if (path.starts_with(quorvant_sign::keychain::kReferencePrefix)) {
        // Taken from the replaceable function below; an empty one means that the key store can't
        // be asked. The password plays no part on this path.
        const auto finder = dialog::key_store_finder();
        if (!finder) return std::unexpected(std::string(dialog::kKeyStoreDown));
        auto id = finder(path);
        if (!id) return std::unexpected(std::move(id.error()));
        return std::make_shared<DigitalId>(std::move(*id));
    }
    auto bytes = app::files::read_regular_file(path, kMaxIdFileBytes);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", quorvant_core::utf8::lossy(path), bytes.error()));
    auto id = quorvant_sign::pkcs12::open(*bytes, password.text());
    if (!id) {
        // Told apart from the other failures so that the user reads a fixed text about the
        // password; the rest keep the library's own message.
        if (id.error().kind == SignError::Kind::BadPassword) return std::unexpected(std::string(texts::kWrongPassword));
        return std::unexpected(id.error().message());
    }
    return std::make_shared<DigitalId>(std::move(*id));
}

namespace dialog {

// Returns a reference to a static, so assigning through it replaces the reader for later callers.
// The default asks the system key store.
KeyStoreReader& key_store_reader() {
    static KeyStoreReader reader = [] {
        auto found = quorvant_sign::keychain::identities();
        // Both returns spell out the same Result type: the lambda has no declared return type, and
        // it can't be deduced from two different ones.
        if (!found) return quorvant_core::Result<std::vector<DigitalId>, std::string>(
                std::unexpected(found.error().message()));
        return quorvant_core::Result<std::vector<DigitalId>, std::string>(std::move(*found));
    };
    return reader;
}

// Works as key_store_reader does, but for one identity by its reference. open_id_file calls
// whatever function is set here.
KeyStoreFinder& key_store_finder() {
    static KeyStoreFinder finder = [](const std::string& reference) {
        auto found = quorvant_sign::keychain::find(reference);
        if (!found) return quorvant_core::Result<DigitalId, std::string>(std::unexpected(found.error().message()));
        return quorvant_core::Result<DigitalId, std::string>(std::move(*found));
    };
    return finder;
}

}  // namespace dialog

}  // namespace quorvant_ui::tools::sign_ui
