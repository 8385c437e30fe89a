#pragma once
// The edit-text tool's state in a tab's view, held behind a pointer so that the view's header
// stays free of the text model. Copies are deep: a copied view owns its own editors. The tool
// makes the state on first use and hands the slot how to copy and end it, so the view copies and
// ends its slot without knowing the state's type.

#include <memory>

namespace quorvant_ui::tools::edit_text_ui {

struct EditTextView;  // edit_text_ui.hpp

class ViewSlot {
  public:
    ViewSlot() = default;
    ~ViewSlot();
    ViewSlot(const ViewSlot& other);
    ViewSlot& operator=(const ViewSlot& other);
    ViewSlot(ViewSlot&& other) noexcept;
    ViewSlot& operator=(ViewSlot&& other) noexcept;

    // Never null: a moved-from slot makes a fresh state on first use.
    EditTextView& operator*();
    const EditTextView& operator*() const;
    EditTextView* operator->() { return &**this; }
    const EditTextView* operator->() const { return &**this; }

    // How the tool's state is copied and ended.
    struct Kind {
        EditTextView* (*copy)(const EditTextView&);
        void (*end)(EditTextView*);
    };

  private:
    mutable EditTextView* state_ = nullptr;
    mutable const Kind* kind_ = nullptr;  // set with state_
};

}  // namespace quorvant_ui::tools::edit_text_ui
