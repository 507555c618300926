// One wl_shm buffer of 32-bit XRGB pixels in a memory file of its own, and whether the
// compositor still reads it (from the commit that attached it to its release).
#pragma once

#include <functional>

#include <SupportDefs.h>

#include "graphics/Painter.h"

struct wl_buffer;
struct wl_shm;

namespace platform::wayland {

class ShmBuffer {
public:
    // `released` runs when the compositor gives it back.
    ShmBuffer(wl_shm* shm, int32 width, int32 height, std::function<void()> released);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    bool IsValid() const { return fBuffer != NULL; }
    wl_buffer* Buffer() const { return fBuffer; }
    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    bool Busy() const { return fBusy; }
    // Attached and committed: the compositor reads it until it releases it.
    void Lend() { fBusy = true; }
    void Released();
    // `area` of `pixels` (our pixels) into it, each as scale x scale of its own.
    void Copy(const Surface& pixels, const PixelRect& area, int32 scale);

    // What changed since it was last shown, in our pixels; all of it while it was never shown.
    PixelRect stale;
    bool fresh = true;

private:
    wl_buffer* fBuffer = NULL;
    uint8* fData = NULL;
    size_t fSize = 0;
    int32 fWidth = 0, fHeight = 0, fStride = 0;
    bool fBusy = false;
    std::function<void()> fReleased;
};

} // namespace platform::wayland
