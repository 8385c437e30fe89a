#pragma once
// Per-id values that outlive a pass. Temporary values are typed and checked on read; the
// persisted part is text saved in the key/value store with the window.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

#include "quorvant_toolkit/id.hpp"

namespace quorvant_toolkit {

class Memory {
public:
    // The value under `id`, or null when there is none. Reading a value as another type than
    // it was stored with is a programming error: it throws std::logic_error naming both.
    template <class T>
    T* get_temp(Id id) {
        Slot* s = find(id);
        if (!s) return nullptr;
        check_type(id, *s, typeid(T));
        return static_cast<T*>(s->value.get());
    }
    template <class T>
    T get_temp_or(Id id, T fallback) {
        T* v = get_temp<T>(id);
        return v ? *v : fallback;
    }
    template <class T>
    void insert_temp(Id id, T value) {
        put(id, typeid(T), std::make_shared<T>(std::move(value)));
    }
    // The stored value, first inserting `fallback` when there is none.
    template <class T>
    T& get_temp_mut_or_insert(Id id, T fallback) {
        if (T* v = get_temp<T>(id)) return *v;
        insert_temp(id, std::move(fallback));
        return *get_temp<T>(id);
    }
    void remove(Id id) { temp_.erase(id.value()); }
    bool contains(Id id) const { return temp_.contains(id.value()); }
    std::size_t temp_count() const { return temp_.size(); }
    void clear_temp() { temp_.clear(); }

    // Persisted values: text under text keys, written to the store at each save.
    std::optional<std::string> persisted(std::string_view key) const;
    void set_persisted(std::string key, std::string value);
    void remove_persisted(std::string_view key);
    const std::map<std::string, std::string, std::less<>>& persisted_all() const { return persisted_; }
    // Reads and writes the whole persisted part as one text record (a line per entry).
    std::string serialize_persisted() const;
    void load_persisted(std::string_view record);

private:
    struct Slot {
        const std::type_info* type = nullptr;
        std::shared_ptr<void> value;
    };
    Slot* find(Id id) {
        auto it = temp_.find(id.value());
        return it == temp_.end() ? nullptr : &it->second;
    }
    void put(Id id, const std::type_info& type, std::shared_ptr<void> value);
    static void check_type(Id id, const Slot& slot, const std::type_info& wanted);

    std::unordered_map<std::uint64_t, Slot> temp_;
    std::map<std::string, std::string, std::less<>> persisted_;
};

}  // namespace quorvant_toolkit
