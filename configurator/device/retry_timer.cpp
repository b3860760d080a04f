// SPDX-License-Identifier: MIT
#include "configurator/device/retry_timer.h"

namespace orvane {

// Runs a callback repeatedly on a single-shot timer: each failed attempt books the next wait, so
// attempts cannot overlap, and success, the last failure or a cancel ends the run through Finish.
EventLoopClock::EventLoopClock() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // The call may start the next wait: it is taken out first.
        const std::function<void()> due = std::move(due_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        due_ = nullptr;
        if (due)
            due();
    });
}

void EventLoopClock::CallAfter(std::chrono::milliseconds after, std::function<void()> due) {
    due_ = std::move(due);
    timer_.start(after);
}

RetryTimer::RetryTimer(RetryClock &clock, QObject *parent) : QObject(parent), clock_(clock) {}

void RetryTimer::Start(int attempts, std::chrono::milliseconds interval, std::function<bool()> attempt) {
    attempt_ = std::move(attempt);
    attempts_ = attempts;
    done_ = 0;
    interval_ = interval;
    clock_.CallAfter(interval_, [this] { Attempt(); });
}

void RetryTimer::Cancel() {
    if (running())
        Finish(RetryOutcome::kCancelled);
}

void RetryTimer::Attempt() {
    if (!running())
        return;
    ++done_;
    emit attempting(done_, attempts_);
    if (attempt_()) {
        Finish(RetryOutcome::kSucceeded);
    } else if (done_ >= attempts_) {
        // With 3 attempts one second apart, this comes right after the third failure, at about 3
        // s, without another wait.
        Finish(RetryOutcome::kGaveUp);
    } else {
        clock_.CallAfter(interval_, [this] { Attempt(); });
    }
}

void RetryTimer::Finish(RetryOutcome outcome) {
    clock_.Stop();
    // Makes running() false before the signal, so a slot can call Start again.
    attempts_ = 0;
    emit finished(outcome);
}

} // namespace orvane
