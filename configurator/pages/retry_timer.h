// SPDX-License-Identifier: MIT
// Runs an attempt again and again, a fixed interval apart, until it succeeds, the attempts run
// out or it is cancelled. Between attempts the event loop runs, so the window stays responsive;
// every attempt runs on the event loop's thread, one at a time.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

enum class RetryOutcome { kSucceeded, kGaveUp, kCancelled };

class RetryTimer : public QObject {
    Q_OBJECT
public:
    explicit RetryTimer(QObject *parent = nullptr);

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

    QTimer timer_;
    std::function<bool()> attempt_;
    int attempts_ = 0;
    int done_ = 0;
};
