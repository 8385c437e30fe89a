/*
 * Keeps two separate tables: values of any type under an id, each stored beside its type so that a
 * read can be checked, and string pairs that Store turns into a record and back.
 */
#include "quorvant_toolkit/memory.hpp"

#include <fmt/format.h>

#include <stdexcept>

#include "quorvant_toolkit/store.hpp"

namespace quorvant_toolkit {

void Memory::put(Id id, const std::type_info& type, std::shared_ptr<void> value) {
    // Replaces the value and type already under this id.
    temp_[id.value()] = Slot{&type, std::move(value)};
}

void Memory::check_type(Id id, const Slot& slot, const std::type_info& wanted) {
    // Compares the type_info objects, not their addresses, as one type may have several across
    // shared libraries.
    if (*slot.type != wanted) {
        throw std::logic_error(fmt::format("memory: the value under id {:016x} is a {}, read as a {}",
                                           id.value(), slot.type->name(), wanted.name()));
    }
}

std::optional<std::string> Memory::persisted(std::string_view key) const {
    auto it = persisted_.find(key);
    if (it == persisted_.end()) return std::nullopt;
    return it->second;
}

void Memory::set_persisted(std::string key, std::string value) {
    persisted_[std::move(key)] = std::move(value);
}

void Memory::remove_persisted(std::string_view key) {
    auto it = persisted_.find(key);
    if (it != persisted_.end()) persisted_.erase(it);
}

// The persisted part is written in the store's own record format.
std::string Memory::serialize_persisted() const { return Store::encode(persisted_); }

void Memory::load_persisted(std::string_view record) {
    // Merges: recorded keys overwrite, other entries stay, and a failed decode changes nothing.
    if (auto entries = Store::decode(record)) {
        for (auto& [k, v] : *entries) persisted_[k] = std::move(v);
    }
}

}  // namespace quorvant_toolkit
