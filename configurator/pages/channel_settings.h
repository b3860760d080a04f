// SPDX-License-Identifier: MIT
// ChannelSettings: the "Channel Settings" page inside a FIFO Channel page: the channel's name and
// its burst and FIFO buffer sizes. The sizes are changed only through the Buffer Settings dialog:
// picking an entry here puts the old one back and asks for that dialog.
#pragma once

#include <QString>

#include "config_record/channel_edit.h"
#include "configurator/pages/property_page.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orvane {

class ChannelSettings : public PropertyPage {
    Q_OBJECT
public:
    explicit ChannelSettings(int channel, QWidget *parent = nullptr);

    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    // Sets both list indices (from the Buffer Settings dialog) and shows them.
    void SetBufferIndices(int burst_index, int fifo_index);
    // Labels the mode button for the mode the channel page is now in.
    void ShowMode(bool advanced);
    bool advanced() const { return advanced_; }

signals:
    void bufferChangeRequested();
    void modeSwitchRequested();

private:
    void OnBufferPicked();
    void ShowIndices();

    int channel_;
    // The list entries shown; -1 for a code the list has no entry for (and before any record).
    int burst_index_ = -1;
    int fifo_index_ = -1;
    QLineEdit *description_;
    QComboBox *burst_;
    QComboBox *fifo_;
    QPushButton *mode_button_;
    bool advanced_ = false;
};

} // namespace orvane
