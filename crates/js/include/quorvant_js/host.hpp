#pragma once
// The per-run record in which the native functions of a run note what the script did, within
// the limits that keep a script from recording without bound.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorvant_js/model.hpp"

namespace quorvant_js::host {

inline constexpr std::size_t kMaxRequests = 10'000;
inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxConsoleLines = 1'000;
inline constexpr std::uint64_t kByteBudget = 33'554'432;  // shared by the three lists

// One per run, owned by the run's interpreter context; used only on the run's thread.
class Host {
public:
    Host(model::DocInfo doc, model::SharedFields fields);

    // Each records one item, or drops it and counts it when a limit would be passed.
    void request(model::Request request);
    void message(std::string text);
    void console_line(std::string text);
    // Empties the console; `total` and `left_out` keep counting what was cleared.
    void clear_console() { console.clear(); }

    const std::vector<model::FieldState>& field_list() const { return *fields; }
    // The field at `index` for writing: the shared list is copied on the first write, and the
    // index joins `changed`. `index` must be inside the list.
    model::FieldState& write(std::size_t index);

    std::vector<std::string> messages;
    std::vector<std::string> console;
    std::vector<model::Request> requests;
    model::DocInfo doc;
    model::SharedFields fields;
    std::set<std::size_t> changed;
    std::uint64_t total = 0;
    std::uint64_t left_out = 0;

private:
    bool fits(std::uint64_t cost) const { return cost <= kByteBudget - total; }
    void drop() {
        if (left_out < UINT64_MAX) ++left_out;
    }
    std::shared_ptr<std::vector<model::FieldState>> own_;  // the run's copy, once written
    bool borrowed_ = false;
    friend class Borrowed;
};

// The single-threaded borrow of a run's `Host` by a native function: taken after the function
// has converted its arguments, held only to read or record, never while script code runs.
class Borrowed {
public:
    explicit Borrowed(Host& host);
    ~Borrowed() { host_.borrowed_ = false; }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Host* operator->() const { return &host_; }
    Host& get() const { return host_; }

private:
    Host& host_;
};

}  // namespace quorvant_js::host
