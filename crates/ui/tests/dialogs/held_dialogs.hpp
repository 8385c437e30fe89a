#pragma once
// The dialogs fixture with its file dialogs held by a stand-in, so that each request can be
// looked at and answered when the test chooses.

#include "dialogs_fixture.hpp"
#include "quorvant_ui/platform/pickers.hpp"

#include <string>
#include <utility>
#include <vector>

namespace dialogs_test {

struct HeldDialogs : Fixture {
    std::vector<quorvant_ui::platform::pickers::Waiting> held;

    HeldDialogs() {
        app->services().show_picker = [this](QuorvantApp&, quorvant_ui::platform::pickers::Waiting w) {
            held.push_back(std::move(w));
        };
    }

    // Answers the oldest held dialog with `paths` (none: cancelled) and runs the frames that
    // take the answer and the jobs it starts in.
    void answer(std::vector<std::string> paths) {
        namespace pk = quorvant_ui::platform::pickers;
        ASSERT_FALSE(held.empty());
        pk::Waiting w = std::move(held.front());
        held.erase(held.begin());
        app->pickers.picked->push(pk::Picked{w.guard, std::move(paths), std::move(w.then)});
        app->pickers.showing->store(false);
        settle();
    }
    void settle() {
        for (int i = 0; i < 4; ++i) {
            run(1);
            app->poll_file_jobs(nullptr);
        }
    }
    std::string toast() const { return app->toast.value_or(""); }
};

}  // namespace dialogs_test
