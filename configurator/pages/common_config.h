// SPDX-License-Identifier: MIT
// CommonConfig: the "General Config" page, always the first of the main sheet. Identity, strings,
// power, FIFO, channel count, I2C and interrupt settings; the buttons that read and write the
// chip and files; the "Open By" choice; the "Auxiliary Interface" switch.
//
// The record's general section is shown by GeneralFields, through GeneralView: the page moves
// values between those controls and the record, and the record module checks and converts them.
// Every control's object name is "ctl" followed by its control id (ctl1014 is "Vendor ID").
#pragma once

#include <QString>
#include <chrono>

#include "configurator/pages/child_property_page.h"
#include "configurator/pages/retry_timer.h"

class ChannelConfig;
class GeneralFields;
struct BufferChoice;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CommonConfig : public CChildPropertyPage {
    Q_OBJECT
public:
    // The chip's factory IDs; the product ID is the one for four channels.
    static constexpr std::uint16_t kFactoryVendorId = 0x4030;
    static constexpr std::uint16_t kFactoryProductId = 0x1234;
    // The auxiliary interface switch reads the chip this often, this far apart, while it waits.
    static constexpr int kAuxiliaryAttempts = 10;
    static constexpr std::chrono::milliseconds kAuxiliaryInterval{1000};

    explicit CommonConfig(QWidget *parent = nullptr);

    std::optional<PageProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    bool controls_enabled() const { return controls_enabled_; }
    // The "Channel Config" selection: channel count - 1, or -1.
    int ChannelConfigSelection() const;

    // Handlers (public so that the program's wiring and tests reach the same code).
    void OnChannelConfigChanged();
    void OnFifoModeChanged();
    void OnReadConfiguration();
    void OnWriteConfiguration();
    void OnSaveToFile();
    void OnReadFromFile();
    void OnAuxiliaryInterfaceClicked();
    void OnOpenByIndex();
    void OnOpenBySerial();
    // A channel page asked for new buffer sizes: Buffer Settings for the current channel count.
    void OnChannelBufferChange();

private:
    void BuildControls();
    void StartState();
    void EnableAll(bool enabled);
    void EnableEverything();
    void BringChannelPagesTo(int pages);
    ChannelConfig *AppendChannelPage();
    void ApplyBufferChoice(const BufferChoice &choice);
    bool TakeOpenBy();
    void StartAuxiliaryWait();
    void OnAuxiliaryWaitAttempt(int attempt, int attempts);
    void OnAuxiliaryWaitFinished(RetryOutcome outcome);
    void RestoreEnabledState();

    int open_by_ = 0; // 0 index, 1 serial number
    bool controls_enabled_ = false;
    bool enabled_before_wait_ = false;
    QByteArray open_by_text_; // the last open-by text, at most 128 bytes
    RetryTimer auxiliary_retry_;

    GeneralFields *fields_;
    QWidget *aux_wait_;
    QLabel *aux_wait_text_;
    QRadioButton *open_by_index_;
    QRadioButton *open_by_serial_;
    QLineEdit *serial_box_;
    QLineEdit *index_box_;
    QPushButton *read_button_;
    QPushButton *write_button_;
    QPushButton *save_button_;
    QPushButton *load_button_;
};
