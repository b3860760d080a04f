// SPDX-License-Identifier: MIT
// BufferSettings: the "Buffer Settings" dialog, where the burst and FIFO buffers of all channels
// are chosen together. Each pool holds 16384 bytes; OK gives the choice only when both totals
// are exactly 16384.
#pragma once

#include <array>
#include <optional>

#include "configurator/pages/property_page.h"

class QComboBox;
class QLineEdit;

namespace orvane {

// List indices of the four channels' burst and FIFO buffers.
struct BufferChoice {
    std::array<int, 4> burst_index{};
    std::array<int, 4> fifo_index{};
};

class BufferSettings : public PropertyPage {
    Q_OBJECT
public:
    // Starts with the proposed allocation for `channels` channels (1 to 4).
    explicit BufferSettings(int channels, QWidget *parent = nullptr);

    int burst_total() const { return burst_total_; }
    int fifo_total() const { return fifo_total_; }
    int burst_index(int channel) const;
    int fifo_index(int channel) const;

    void OnBurstChanged();
    void OnFifoChanged();
    // OK: the choice, or nothing when a total is not 16384.
    std::optional<BufferChoice> Apply() const;

private:
    std::array<QComboBox *, 4> burst_{};
    std::array<QComboBox *, 4> fifo_{};
    QLineEdit *burst_total_box_;
    QLineEdit *fifo_total_box_;
    int burst_total_ = 16384;
    int fifo_total_ = 16384;
};

} // namespace orvane
