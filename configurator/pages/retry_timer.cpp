// SPDX-License-Identifier: MIT
#include "configurator/pages/retry_timer.h"

// Runs a caller's function on a single-shot timer until it returns true or the attempts are used
// up. Start arms the timer, and each failed Attempt arms it again, so a slow attempt delays the
// next one instead of overlapping it.
RetryTimer::RetryTimer(QObject *parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Attempt(); });
}

void RetryTimer::Start(int attempts, std::chrono::milliseconds interval, std::function<bool()> attempt) {
    attempt_ = std::move(attempt);
    attempts_ = attempts;
    done_ = 0;
    timer_.setInterval(interval);
    timer_.start();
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
        Finish(RetryOutcome::kGaveUp);
    } else {
        timer_.start();
    }
}

void RetryTimer::Finish(RetryOutcome outcome) {
    timer_.stop();
    // Cleared before the signal, so a slot of finished sees running() false and can call Start
    // again.
    attempts_ = 0;
    emit finished(outcome);
}
