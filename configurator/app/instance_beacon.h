// SPDX-License-Identifier: MIT
// How a second copy of the configurator brings the first to the front: the copy that holds the
// lock listens on the socket "orvane.socket" next to the lock file, and a later copy asks it to
// come forward before it ends.
#pragma once

#include <QObject>
#include <filesystem>

class QSocketNotifier;

namespace orvane {

class InstanceBeacon : public QObject {
    Q_OBJECT
public:
    // Listens in `directory`, the lock directory the caller holds the lock in.
    explicit InstanceBeacon(const std::filesystem::path &directory, QObject *parent = nullptr);
    ~InstanceBeacon() override;

    bool listening() const { return fd_ >= 0; }

    static constexpr const char *kSocketName = "orvane.socket";

signals:
    void raiseRequested();

private:
    void Answer();

    std::filesystem::path path_;
    int fd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
};

// Asks the copy that listens in `directory` to come to the front; true when it answered.
bool RaiseRunningCopy(const std::filesystem::path &directory);

} // namespace orvane
