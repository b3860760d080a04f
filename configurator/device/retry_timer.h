// SPDX-License-Identifier: MIT
// Runs an attempt again and again, a fixed interval apart, until it succeeds, the attempts run
// out or it is cancelled. Between attempts the event loop runs, so the window stays responsive;
// every attempt runs on the event loop's thread, one at a time.
//
// The waits come from a RetryClock: the event loop's timers in the program, a clock a test moves
// by hand, so that ten attempts a second apart take no ten seconds to check.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace orvane {

enum class RetryOutcome { kSucceeded, kGaveUp, kCancelled };

class RetryClock {
public:
    virtual ~RetryClock() = default;
    // Calls `due` once, `after` from now, on the event loop's thread; replaces a call not yet due.
    virtual void CallAfter(std::chrono::milliseconds after, std::function<void()> due) = 0;
    // Drops the call not yet due.
    virtual void Stop() = 0;
};

// The event loop's timers.
class EventLoopClock : public RetryClock {
public:
    EventLoopClock();
    void CallAfter(std::chrono::milliseconds after, std::function<void()> due) override;
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> due_;
};

class RetryTimer : public QObject {
    Q_OBJECT
public:
    explicit RetryTimer(RetryClock &clock, QObject *parent = nullptr);

    // The first attempt comes one interval after the start.
    void Start(int attempts, std::chrono::milliseconds interval, std::function<bool()> attempt);
    // Ends the retries before the next attempt; reported as kCancelled.
    void Cancel();
    bool running() const { return attempts_ > 0; }

signals:
    // Before each attempt, numbered from 1.
    void attempting(int attempt, int attempts);
    void finished(RetryOutcome outcome);

private:
    void Attempt();
    void Finish(RetryOutcome outcome);

    RetryClock &clock_;
    std::chrono::milliseconds interval_{0};
    std::function<bool()> attempt_;
    int attempts_ = 0;
    int done_ = 0;
};

} // namespace orvane
