// SPDX-License-Identifier: MIT
// CommonConfig: the "General Config" page, always the first of the main sheet. Identity, strings,
// power, FIFO, channel count, I2C and interrupt settings; the chip list; the buttons that read
// and write the chip and files; the "Auxiliary Interface" switch.
//
// The record's general section is shown by GeneralFields, through GeneralView: the page moves
// values between those controls and the record, and the record module checks and converts them.
// Reading, writing and files are the controller's; a new channel count is the window's to carry
// out (it owns the channel pages).
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "configurator/pages/property_page.h"
#include "configurator/device/retry_timer.h"

class QLabel;
class QPushButton;

namespace orvane {

class ChipPicker;
class GeneralFields;
class RecordController;

class CommonConfig : public PropertyPage {
    Q_OBJECT
public:
    explicit CommonConfig(RecordController &controller, QWidget *parent = nullptr);

    std::vector<FieldProblem> Store(zq::record::ConfigRecord &record) override;
    void Load(const zq::record::ConfigRecord &record) override;

    bool controls_enabled() const { return controls_enabled_; }
    GeneralFields *fields() const { return fields_; }
    // The "Channel Config" selection: channel count - 1, or -1.
    int ChannelConfigSelection() const;
    // The product ID shown, or nothing after its message (not hex, not 16 bits).
    std::optional<unsigned> ProductIdShown();
    // Shows a product ID the program computed, and says why.
    void ShowProductId(unsigned product_id, const QString &reason);
    // Puts Channel Config back to `channels` (a new count that was not carried out).
    void ShowChannelCount(int channels);

    // Handlers (public so that the program's wiring and tests reach the same code).
    void OnChannelConfigChanged();
    void OnFifoModeChanged();
    void OnReadConfiguration();
    void OnAuxiliaryInterfaceClicked();

signals:
    // The user chose a channel count (1 to 4).
    void channelCountChosen(int channels);

private:
    void BuildControls();
    void StartState();
    void EnableAll(bool enabled);
    void EnableEverything();
    void UpdateButtons();
    void OnAuxiliaryWaitAttempt(int attempt, int attempts);
    void OnAuxiliaryWaitFinished(RetryOutcome outcome);
    void RestoreEnabledState();
    // Sets a field to a value of the program's own and tells the controller why.
    void SetByProgram(QWidget *field, const QString &label, const QString &reason);

    RecordController &controller_;
    bool controls_enabled_ = false;
    bool enabled_before_wait_ = false;

    GeneralFields *fields_;
    ChipPicker *chips_;
    QWidget *aux_wait_;
    QLabel *aux_wait_text_;
    QPushButton *read_button_;
    QPushButton *write_button_;
    QPushButton *save_button_;
    QPushButton *load_button_;
};

} // namespace orvane
