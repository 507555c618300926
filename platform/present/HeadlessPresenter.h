// The headless presenter: shows nothing, forwards nothing, and waits until it is stopped.
//
// Supports: StopPresenter(), SIGINT/SIGTERM, a duration. No pixels, no input (inject input
// through the Display instead). Sleeps in poll() the whole time: no wakeups while idle.
#pragma once

#include "present/Presenter.h"

namespace platform {

class HeadlessPresenter : public Presenter {
public:
    explicit HeadlessPresenter(const PresenterOptions& options);

    status_t InitCheck() const override { return B_OK; }
    StopReason Run() override;

private:
    PresenterOptions fOptions;
};

} // namespace platform
