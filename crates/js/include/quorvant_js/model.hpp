#pragma once
// The plain records that cross between the engine and one document-script run: what the run is
// given and what it returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_js::model {

// One form field as scripts see it.
struct FieldState {
    std::string name;  // full dotted name
    // 0 text, 1 check box, 2 radio button, 3 combo box, 4 list box, 5 push button, 6 signature
    std::uint8_t kind = 0;
    std::vector<std::string> value;
    std::vector<std::string> default_value;
    std::vector<std::pair<std::string, std::string>> options;  // (export, display)
    std::optional<std::uint64_t> max_len;
    bool read_only = false;
    bool required = false;
    std::int32_t display = 0;  // 0 visible, 1 hidden, 2 noPrint, 3 noView
    // A colour space name then its components ("RGB" 1 0 0, "T" alone); none: not set by a run.
    std::optional<std::vector<std::string>> text_color;
    std::optional<std::vector<std::string>> fill_color;

    friend bool operator==(const FieldState&, const FieldState&) = default;
};

// A field list shared between the engine and a run; the run copies it before its first write.
using SharedFields = std::shared_ptr<const std::vector<FieldState>>;

// The event a script runs for.
struct Event {
    std::string name;
    std::string type;
    std::string value;
    std::string change;
    std::optional<std::string> target_name;
    bool will_commit = false;

    // A field event: type "Field", an empty change, will_commit true.
    static Event field(std::string name, std::string target, std::string value);
    friend bool operator==(const Event&, const Event&) = default;
};

// The script-side facts of the document.
struct DocInfo {
    std::string file_name;
    std::vector<std::pair<std::string, std::string>> info;
    std::uint64_t page_count = 0;
    std::uint64_t page = 0;  // current page, from 0
    bool has_xfa = false;

    friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// What a script asks the application to do; the variant's index is the request's tag.
struct ResetForm {
    std::vector<std::string> names;
    friend bool operator==(const ResetForm&, const ResetForm&) = default;
};
struct Print {
    friend bool operator==(const Print&, const Print&) = default;
};
struct GoToPage {
    std::uint64_t page = 0;
    friend bool operator==(const GoToPage&, const GoToPage&) = default;
};
struct LaunchUrl {
    std::string url;
    friend bool operator==(const LaunchUrl&, const LaunchUrl&) = default;
};
struct SubmitForm {
    std::string url;
    friend bool operator==(const SubmitForm&, const SubmitForm&) = default;
};
struct SetFocus {
    std::string name;
    friend bool operator==(const SetFocus&, const SetFocus&) = default;
};
struct Beep {
    friend bool operator==(const Beep&, const Beep&) = default;
};
struct SaveAs {
    friend bool operator==(const SaveAs&, const SaveAs&) = default;
};
// 0 bookmarks, 1 page thumbnails, 2 attachments, 3 signatures, 4 layers
struct ShowPanel {
    std::uint8_t panel = 0;
    friend bool operator==(const ShowPanel&, const ShowPanel&) = default;
};
using Request = std::variant<ResetForm, Print, GoToPage, LaunchUrl, SubmitForm, SetFocus, Beep,
                             SaveAs, ShowPanel>;

// What one run returns.
struct Outcome {
    std::string value;
    std::string change;
    bool rc = true;
    std::vector<FieldState> fields;  // changed fields, in field-list order
    std::vector<std::string> messages;
    std::vector<std::string> console;
    std::vector<Request> requests;
    std::vector<std::string> notes;
    std::optional<std::string> error;
    std::optional<std::string> result;
    // Bytecode instructions the run used of its budget, counted at the interpreter's checks.
    std::uint64_t instructions = 0;
    // The run was stopped for its time: its instruction budget spent, its deadline passed, or
    // its loop-iteration limit passed. The form's scripts are turned off after such a run.
    bool stopped = false;
};

}  // namespace quorvant_js::model
