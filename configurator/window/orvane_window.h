// SPDX-License-Identifier: MIT
// OrvaneWindow: the main window ("Orvane"). A sheet of record pages under a menu bar (File,
// Edit, Device, Help), with the record's source above the pages and the outcome of the last
// operation below them. It holds the pages the controller shows the record on: it adds and
// removes the FIFO Channel pages as the channel count changes, opens Buffer Settings, marks
// every field that differs from the record's source, tells the controller of every edit (a
// channel count change as one) for Undo, and brings the field an Undo or Redo put back to the
// user.
#pragma once

#include <QPointer>

#include <optional>

#include "configurator/device/record_pages.h"
#include "configurator/pages/config_sheet.h"

class QAction;
class QMenuBar;

namespace orvane {

class ChannelConfig;
class CommonConfig;
class FieldMarks;
class HelpWindow;
class ElidedLabel;
class PreviewDialog;
class RecordController;
struct BufferChoice;
struct PreviewSource;

class OrvaneWindow : public ConfigSheet, public RecordPages {
    Q_OBJECT
public:
    explicit OrvaneWindow(RecordController &controller, QWidget *parent = nullptr);
    ~OrvaneWindow() override;

    CommonConfig *general() const { return general_; }
    ChannelConfig *Channel(int channel) const; // 0 to 3, or null
    FieldMarks &marks() const { return *marks_; }
    QMenuBar *menu_bar() const { return menu_bar_; }

    // RecordPages
    std::vector<FieldProblem> StorePages(zq::record::ConfigRecord &record) override;
    void LoadPages(const zq::record::ConfigRecord &record, bool as_baseline = true) override;
    int ChannelPages() const override { return PageCount() - 1; }
    QWidget *AllocationField() const override;
    QWidget *GeneralField(const QString &label) const override;
    QWidget *Window() override { return this; }

    // Opens the modal "Buffer Settings" sheet for `channels` channels; the choice when the user
    // pressed OK on valid totals.
    std::optional<BufferChoice> OpenBufferSettings(int channels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildMenus();
    // Ctrl+Z and Ctrl+Shift+Z in the boxes below `root` go to the window's Undo and Redo.
    void RouteUndoKeys(QWidget *root);
    void OnChannelCountChosen(int channels);
    void OnChannelBufferChange();
    void BringChannelPagesTo(int pages);
    ChannelConfig *AppendChannelPage();
    void ApplyBufferChoice(const BufferChoice &choice);
    void ShowSource();
    void UpdateActions();
    void ScheduleModifiedMark();
    void UpdateModifiedMark();
    void RevertFocusedField();
    void ShowHelp();
    // Undo and Redo name the step they take (back).
    void UpdateHistoryActions();
    // Brings the field `label` on `page` to the user (the page itself when no control is found).
    void GoToRecordField(const QString &page, const QString &label);
    void ShowAbout();
    void OpenPreview();
    // What the preview shows: the chip the record was read from; nullopt when it came from no chip
    // at a known place on the bus.
    std::optional<PreviewSource> ChipPreviewSource() const;

    RecordController &controller_;
    CommonConfig *general_;
    FieldMarks *marks_;
    QMenuBar *menu_bar_;
    ElidedLabel *source_;
    bool loading_ = false;
    // Inside a change of several fields at once (a channel count): it is one step of the history.
    int composing_ = 0;
    QAction *save_action_ = nullptr;
    QAction *write_action_ = nullptr;
    QAction *check_action_ = nullptr;
    QAction *revert_field_action_ = nullptr;
    QAction *revert_all_action_ = nullptr;
    QAction *undo_action_ = nullptr;
    QAction *redo_action_ = nullptr;
    QAction *compare_action_ = nullptr;
    QPointer<PreviewDialog> preview_;
    HelpWindow *help_ = nullptr;
};

} // namespace orvane
