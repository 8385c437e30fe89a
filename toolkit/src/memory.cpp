#include "quorvant_toolkit/memory.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace quorvant_toolkit {

void Memory::put(Id id, const std::type_info& type, std::shared_ptr<void> value) {
    temp_[id.value()] = Slot{&type, std::move(value)};
}

void Memory::check_type(Id id, const Slot& slot, const std::type_info& wanted) {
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

namespace {

// Entries as "key\tvalue\n" with \\, \t and \n escaped, so any text survives.
void escape_into(std::string& out, std::string_view s) {
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::string Memory::serialize_persisted() const {
    std::string out;
    for (const auto& [k, v] : persisted_) {
        escape_into(out, k);
        out += '\t';
        escape_into(out, v);
        out += '\n';
    }
    return out;
}

void Memory::load_persisted(std::string_view record) {
    while (!record.empty()) {
        auto nl = record.find('\n');
        std::string_view line = record.substr(0, nl);
        record = nl == std::string_view::npos ? std::string_view{} : record.substr(nl + 1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        persisted_[unescape(line.substr(0, tab))] = unescape(line.substr(tab + 1));
    }
}

}  // namespace quorvant_toolkit
