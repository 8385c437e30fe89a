#pragma once
// The Preferences row that says whether this program opens PDF files and offers to make it so.

#include "quorvant_platform/desktop_entry.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::theme {
struct Tokens;
}

namespace quorvant_ui::workflows::js_ui {

// The check and the change run xdg-mime, a script that may take a while on a loaded desktop, so
// both run on a thread of their own; the page reads the last answer. Shared with that thread.
class PdfDefault {
public:
    using Query = std::function<quorvant_platform::desktop_entry::Association(const std::string&)>;
    using Make = std::function<std::optional<std::string>(const std::string&)>;

    // `entry`: the installed desktop entry, none when run from a build tree; `portable`: the
    // settings live beside the program, which then never changes the desktop's choices.
    PdfDefault(std::optional<std::string> entry, bool portable, Query query, Make make);

    enum class Shown { NotInstalled, Portable, Checking, Ours, Other, Unknown };
    struct View {
        Shown shown = Shown::Checking;
        std::string text;      // what the row says
        bool offer = false;    // whether "Make default" is offered
    };
    // Starts the first check when none ran yet. Main thread.
    View view();
    // Runs the change, then checks again. Ignored while a check or change runs.
    void make_default();
    // Reads the desktop's choice again (it may have changed since, in another program); the
    // last answer shows until the new one comes. Ignored while a check or change runs.
    void check_again();
    bool busy() const;

private:
    void start(bool change);

    const std::optional<std::string> entry_;
    const bool portable_;
    Query query_;
    Make make_;
    struct Shared {
        mutable std::mutex m;
        bool busy = false;
        bool checked = false;
        quorvant_platform::desktop_entry::Association answer;
        std::string failure;  // of the last change, empty when it worked
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Draws the row into the Preferences page, keeping its PdfDefault in the context's memory.
void pdf_default_row(quorvant_toolkit::Ui& ui, const theme::Tokens& t);

}  // namespace quorvant_ui::workflows::js_ui
