#include "quorvant_toolkit/texture.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_toolkit {

ImageData ImageData::from_straight(int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (width < 0 || height < 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        throw std::logic_error("ImageData::from_straight: pixel count does not match the size");
    }
    auto out = std::make_shared<std::vector<std::uint8_t>>(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            (*out)[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
        }
        (*out)[i + 3] = static_cast<std::uint8_t>(a);
    }
    return {width, height, std::move(out)};
}

ImageData ImageData::from_premultiplied(int width, int height, std::vector<std::uint8_t> rgba) {
    return {width, height, std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba))};
}

bool ImageData::valid() const {
    return width > 0 && height > 0 && rgba &&
           rgba->size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

struct TextureManager::State {
    std::mutex mutex;
    std::uint64_t next_id = 2;  // 1 is the white pixel
    int max_side = 2048;
    std::size_t live = 0;
    std::uint64_t freed = 0;
    TexturesDelta delta;
};

struct TextureHandle::Entry {
    std::weak_ptr<TextureManager::State> owner;
    TextureId id;
    std::string name;
    int width = 0;
    int height = 0;
    ~Entry() {
        if (auto s = owner.lock()) {
            std::lock_guard lock(s->mutex);
            s->delta.freed.push_back(id);
            --s->live;
            ++s->freed;
        }
    }
};

TextureManager::TextureManager() : state_(std::make_shared<State>()) {}
TextureManager::~TextureManager() = default;

TextureHandle TextureManager::load(std::string name, ImageData image, TextureFilter filter) {
    return load_top_rows(std::move(name), std::move(image), -1, filter);
}

TextureHandle TextureManager::load_top_rows(std::string name, ImageData image, int rows_in_use,
                                            TextureFilter filter) {
    // Outside the image (or all of it) the hint says nothing: a whole upload.
    std::optional<int> rows;
    if (rows_in_use >= 0 && rows_in_use < image.height) rows = rows_in_use;
    auto e = std::make_shared<TextureHandle::Entry>();
    e->owner = state_;
    e->name = std::move(name);
    e->width = image.width;
    e->height = image.height;
    std::lock_guard lock(state_->mutex);
    e->id = TextureId{state_->next_id++};
    ++state_->live;
    state_->delta.set.push_back({e->id, std::move(image), filter, std::nullopt, rows});
    return TextureHandle(std::move(e));
}

int TextureManager::max_side() const {
    std::lock_guard lock(state_->mutex);
    return state_->max_side;
}

void TextureManager::set_max_side(int side) {
    std::lock_guard lock(state_->mutex);
    state_->max_side = side;
}

std::size_t TextureManager::live_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->live;
}

std::uint64_t TextureManager::freed_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->freed;
}

TexturesDelta TextureManager::take_delta() {
    std::lock_guard lock(state_->mutex);
    TexturesDelta d = std::move(state_->delta);
    state_->delta = {};
    // An upload of a texture freed in the same pass is pointless, and so is one that a later
    // upload of the same texture replaces before anything is drawn: a glyph atlas page is set
    // again for each label that adds a glyph to it, which on a first frame came to dozens of
    // full-page uploads of the same page. The upload kept is the last; the part it changes
    // covers what all of them changed (the whole texture when any changed all of it).
    std::unordered_map<std::uint64_t, std::optional<TexelRect>> changed;
    // Rows still transparent stay so only while every later upload changes a part above
    // them or moves them down (a part below them reaches down to its end).
    std::unordered_map<std::uint64_t, std::optional<int>> rows;
    for (const auto& u : d.set) {
        auto [r, first_rows] = rows.try_emplace(u.id.value, u.rows_in_use);
        if (!first_rows && r->second) {
            if (u.rows_in_use) r->second = std::max(*r->second, *u.rows_in_use);
            else if (u.changed) r->second = std::max(*r->second, u.changed->y + u.changed->h);
            else r->second.reset();
        }
        auto [it, first] = changed.try_emplace(u.id.value, u.changed);
        if (first) continue;
        if (!it->second || !u.changed) {
            it->second.reset();
            continue;
        }
        const TexelRect a = *it->second, b = *u.changed;
        const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
        it->second = TexelRect{x0, y0, x1 - x0, y1 - y0};
    }
    std::unordered_set<std::uint64_t> later;
    std::vector<TexturesDelta::Upload> kept;
    kept.reserve(d.set.size());
    for (auto it = d.set.rbegin(); it != d.set.rend(); ++it) {
        if (!later.insert(it->id.value).second) continue;
        if (std::find(d.freed.begin(), d.freed.end(), it->id) != d.freed.end()) continue;
        it->changed = changed[it->id.value];
        it->rows_in_use = rows[it->id.value];
        if (it->rows_in_use && *it->rows_in_use >= it->image.height) it->rows_in_use.reset();
        kept.push_back(std::move(*it));
    }
    std::reverse(kept.begin(), kept.end());
    d.set = std::move(kept);
    return d;
}

TextureId TextureHandle::id() const { return entry_ ? entry_->id : TextureId{}; }
int TextureHandle::width() const { return entry_ ? entry_->width : 0; }
int TextureHandle::height() const { return entry_ ? entry_->height : 0; }
const std::string& TextureHandle::name() const {
    static const std::string empty;
    return entry_ ? entry_->name : empty;
}

void TextureHandle::set(ImageData image, TextureFilter filter) {
    if (!entry_) return;
    auto s = entry_->owner.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    entry_->width = image.width;
    entry_->height = image.height;
    s->delta.set.push_back({entry_->id, std::move(image), filter, std::nullopt});
}

void TextureHandle::set_changed(ImageData image, TexelRect changed, TextureFilter filter) {
    if (!entry_) return;
    auto s = entry_->owner.lock();
    if (!s) return;
    std::lock_guard lock(s->mutex);
    // A part outside the image, or pixels of another size, make it a whole upload.
    const bool part = image.width == entry_->width && image.height == entry_->height &&
                      changed.x >= 0 && changed.y >= 0 && changed.w >= 0 && changed.h >= 0 &&
                      changed.x <= image.width - changed.w && changed.y <= image.height - changed.h;
    entry_->width = image.width;
    entry_->height = image.height;
    s->delta.set.push_back({entry_->id, std::move(image), filter,
                            part ? std::optional<TexelRect>(changed) : std::nullopt});
}

}  // namespace quorvant_toolkit
