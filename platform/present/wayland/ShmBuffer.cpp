/*
 * Gives the compositor a block of shared pixels and scales drawn pixels up into it. The
 * constructor sets up the memory and the wl_buffer, or leaves fBuffer null when a step fails,
 * which IsValid() reports. The owner copies, calls Lend() and commits; the buffer is busy until
 * the release event reaches Released().
 */
#include "present/wayland/ShmBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "support/HotPath.h"

namespace platform::wayland {

namespace {

void OnRelease(void* data, wl_buffer*)
{
    static_cast<ShmBuffer*>(data)->Released();
}

const wl_buffer_listener kBufferListener = {OnRelease};

} // namespace

ShmBuffer::ShmBuffer(wl_shm* shm, int32 width, int32 height, std::function<void()> released)
    : fWidth(width), fHeight(height), fStride(width * 4), fReleased(std::move(released))
{
    if (width <= 0 || height <= 0)
        return;
    // Sized before it is mapped: touching mapped pages past a file's end would raise SIGBUS.
    fSize = static_cast<size_t>(fStride) * static_cast<size_t>(height);
    const int fd = memfd_create("lumitick-buffer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return;
    if (ftruncate(fd, static_cast<off_t>(fSize)) != 0) {
        close(fd);
        return;
    }
    void* data = mmap(NULL, fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return;
    }
    // The compositor may map it for as long as it lives: it cannot be shrunk under it.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    fData = static_cast<uint8*>(data);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32>(fSize));
    fBuffer = wl_shm_pool_create_buffer(pool, 0, width, height, fStride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    // The mapping and the compositor's own copy of the descriptor keep the memory alive, and the
    // wl_buffer outlives its pool, so both can go.
    close(fd);
    wl_buffer_add_listener(fBuffer, &kBufferListener, this);
    stale = PixelRect{0, 0, width - 1, height - 1};
}

ShmBuffer::~ShmBuffer()
{
    if (fBuffer != NULL)
        wl_buffer_destroy(fBuffer);
    if (fData != NULL)
        munmap(fData, fSize);
}

void ShmBuffer::Released()
{
    fBusy = false;
    if (fReleased)
        fReleased();
}

PLATFORM_HOT void ShmBuffer::Copy(const Surface& pixels, const PixelRect& area, int32 s)
{
    // Cut to what both sides hold, so a picture smaller or larger than the buffer is not overrun.
    const PixelRect clip = area.Intersect(PixelRect{0, 0, std::min(pixels.width, fWidth / s) - 1,
                                                    std::min(pixels.height, fHeight / s) - 1});
    if (clip.IsEmpty() || pixels.bits == NULL || fData == NULL)
        return;
    const int32 columns = clip.right - clip.left + 1;
    for (int32 y = clip.top; y <= clip.bottom; y++) {
        const uint32* row =
            reinterpret_cast<const uint32*>(pixels.bits + y * pixels.bytesPerRow) + clip.left;
        uint32* out =
            reinterpret_cast<uint32*>(fData + static_cast<size_t>(y) * s * fStride) + clip.left * s;
        if (s == 1) {
            std::memcpy(out, row, static_cast<size_t>(columns) * 4);
            continue;
        }
        uint32* first = out;
        for (int32 x = 0; x < columns; x++, out += s)
            std::fill_n(out, s, row[x]);
        // The widened row is built once and then copied down for the other s - 1 rows.
        for (int32 dy = 1; dy < s; dy++) {
            std::memcpy(reinterpret_cast<uint8*>(first) + static_cast<size_t>(dy) * fStride, first,
                        static_cast<size_t>(columns) * s * 4);
        }
    }
}

} // namespace platform::wayland
