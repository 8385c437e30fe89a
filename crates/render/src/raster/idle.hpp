#pragma once
// What a parse keeps for later renders (objects parsed, fonts and images in the rasteriser's
// store) and can let go of while its pool has nothing to do.

namespace quorvant_render::raster {

class IdleRelease {
public:
    // Lets go of what the copies of the document no render holds keep for later renders; the
    // next render reads it again. Any thread.
    virtual void release_idle() const = 0;

protected:
    ~IdleRelease() = default;
};

}  // namespace quorvant_render::raster
