/*
 * Turns the chosen rights into a permission bit mask and decides whether the chosen passwords can
 * be used at the chosen level. Validation looks at the passwords as entered first, then derives
 * their effective form for the level's encryption method and repeats the comparisons on that. The
 * first check that fails supplies the message, so the order of the checks decides what the user
 * reads.
 */
#include "quorvant_engine/protection.hpp"

#include "quorvant_crypt/handler.hpp"

namespace quorvant_engine::protection {

// Without a permissions password nothing is restricted, and -1 has every bit set. Otherwise the
// bits are gathered by OR: printing 2, changes 3 and copy give 0x804 | 0x120 | 0x210 = 0xB34.
std::int32_t Protection::permission_bits() const {
    if (!permissions_password) return -1;
    static constexpr std::uint32_t kPrinting[] = {0, 0x4, 0x804};
    static constexpr std::uint32_t kChanges[] = {0, 0x400, 0x100, 0x120, 0x128};
    std::uint32_t p = 0;
    // The bound keeps the table index in range; a larger value adds no bits and so grants nothing.
    if (printing < 3) p |= kPrinting[printing];
    if (changes < 5) p |= kChanges[changes];
    if (copy) p |= 0x210;
    if (accessibility) p |= 0x200;
    return static_cast<std::int32_t>(p);
}

namespace {

quorvant_crypt::EncryptionMethod method_of(std::uint8_t level) {
    switch (level) {
    case 0: return quorvant_crypt::EncryptionMethod::Rc4_40;
    case 1: return quorvant_crypt::EncryptionMethod::Rc4_128;
    case 2: return quorvant_crypt::EncryptionMethod::Aes128;
    default: return quorvant_crypt::EncryptionMethod::Aes256;
    }
}

bool plain_ascii(const quorvant_crypt::SecretBytes& password) {
    for (std::uint8_t b : password.bytes())
        if (b < 0x20 || b > 0x7E) return false;
    return true;
}

std::unexpected<EditError> refuse(const char* message) {
    return std::unexpected(EditError::security(message));
}

}  // namespace

quorvant_core::Result<void, EditError> Protection::validate() const {
    const auto& open = open_password;
    const auto& perms = permissions_password;
    if (!open && !perms)
        return refuse("enter a password to open the document, a permissions password, or both");
    if (open && perms && *open == *perms)
        return refuse("the open password and the permissions password must be different");
    if ((open && open->empty()) || (perms && perms->empty()))
        return refuse("passwords can't be empty");
    if (level != 3) {
        // A byte outside U+0020–U+007E in UTF-8 is a character outside that range.
        if ((open && !plain_ascii(*open)) || (perms && !plain_ascii(*perms)))
            return refuse(
                "this compatibility level supports only plain ASCII passwords; use AES-256");
    }
    // Two different entries can reduce to the same effective password, and a non-empty entry can
    // reduce to the empty one, so the raw checks above are not enough.
    const auto method = method_of(level);
    const auto empty = quorvant_crypt::effective_password(method, "");
    std::optional<quorvant_crypt::SecretBytes> open_eff, perms_eff;
    if (open) open_eff = quorvant_crypt::effective_password(method, open->text());
    if (perms) perms_eff = quorvant_crypt::effective_password(method, perms->text());
    const char* ignored =
        "passwords can't be empty or made only of characters that passwords ignore, such as soft "
        "hyphens";
    if (open_eff && *open_eff == empty) return refuse(ignored);
    if (perms_eff && *perms_eff == empty) return refuse(ignored);
    if (open_eff && perms_eff && *open_eff == *perms_eff)
        return refuse(
            "the open password and the permissions password must be different (PDF readers treat "
            "these two as the same password)");
    return {};
}

}  // namespace quorvant_engine::protection
