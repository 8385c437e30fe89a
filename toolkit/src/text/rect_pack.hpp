#pragma once
// A skyline rectangle packer for one square atlas page.

#include <memory>
#include <vector>

namespace quorvant_toolkit::text::pack {

class Packer {
public:
    explicit Packer(int size);
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;
    // Finds room for a w×h rectangle; false when the page is full.
    bool place(int w, int h, int& x, int& y);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quorvant_toolkit::text::pack
