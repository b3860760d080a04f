// SPDX-License-Identifier: MIT
#include "configurator/window/orvane_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "configurator/app/command_line.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/dialogs/field_navigation.h"
#include "configurator/dialogs/help_window.h"
#include "configurator/pages/buffer_settings.h"
#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/elided_label.h"
#include "configurator/pages/general_fields.h"
#include "configurator/pages/record_field.h"
#include "configurator/preview/preview_dialog.h"
#include "configurator/window/field_marks.h"

namespace orvane {

namespace {

// A field that differs from the record's source.
const char *const kMarkStyle = "*[differs=\"true\"] { background-color: #ffe699; }";

} // namespace

// Joins the configuration pages, the marks on their fields and the menus to one RecordController.
// LoadPages shows a record on the pages and StorePages gathers it from them; page 0 is the general
// page and each channel has a page after it. A change in a watched field comes in through
// FieldMarks::edited, updates the modified mark and is noted as an edit, except while loading_ is
// set or composing_ is above zero. Signals from the controller bring the banner, the actions and
// an open preview up to date. BuildMenus has to run before UpdateActions, which uses the actions
// it makes.
OrvaneWindow::OrvaneWindow(RecordController &controller, QWidget *parent)
    : ConfigSheet(QStringLiteral("Orvane"), false, parent), controller_(controller),
      general_(new CommonConfig(controller)), marks_(new FieldMarks(this)), menu_bar_(new QMenuBar(this)),
      source_(new ElidedLabel(this)) {
    setObjectName(QStringLiteral("orvaneWindow"));
    setStyleSheet(QLatin1String(kMarkStyle));
    sheet_layout()->setMenuBar(menu_bar_);
    source_->setObjectName(QStringLiteral("sourceBanner"));
    sheet_layout()->insertWidget(0, source_);
    AddPage(general_);
    marks_->Watch(general_);
    RouteUndoKeys(general_);
    controller_.AttachPages(this);
    BuildMenus();

    connect(general_, &CommonConfig::channelCountChosen, this, &OrvaneWindow::OnChannelCountChosen);
    // Every outcome (a refused write too) may change what the title's mark says.
    connect(&controller_, &RecordController::status, this, [this](const QString &text) {
        ShowStatus(text);
        UpdateModifiedMark();
    });
    connect(&controller_, &RecordController::chipsChanged, this, [this] {
        ShowSource();
        UpdateActions();
    });
    connect(&controller_, &RecordController::recordChanged, this, [this] {
        if (preview_) {
            // When the new record has no chip to show, such as one opened from a file, an open
            // preview keeps the source it had.
            if (const std::optional<PreviewSource> source = ChipPreviewSource())
                preview_->SetSource(*source);
        }
        ShowSource();
        UpdateActions();
        ScheduleModifiedMark();
    });
    connect(&controller_, &RecordController::programChangeNoted, marks_, &FieldMarks::SetProgramReason);
    connect(marks_, &FieldMarks::edited, this, &OrvaneWindow::ScheduleModifiedMark);
    connect(marks_, &FieldMarks::edited, this, [this] {
        // Controls also report changes when LoadPages fills them, which are no edits. During a
        // composed change the single NoteEdit comes from its scope guard instead, so that one
        // choice does not become a step for each control.
        if (!loading_ && composing_ == 0)
            controller_.NoteEdit();
    });
    connect(&controller_, &RecordController::historyChanged, this, &OrvaneWindow::UpdateHistoryActions);
    connect(&controller_, &RecordController::fieldRestored, this, &OrvaneWindow::GoToRecordField);
    connect(marks_, &FieldMarks::revertAllRequested, &controller_, &RecordController::RevertAll);
    SetCloseGuard([this] { return controller_.MayReplaceEdits(this, QStringLiteral("Orvane")); });
    ShowSource();
    UpdateActions();
}

// The controller is only referenced here, so it has to let go of the pages before they are
// destroyed.
OrvaneWindow::~OrvaneWindow() {
    controller_.AttachPages(nullptr);
}

void OrvaneWindow::BuildMenus() {
    QMenu *file = menu_bar_->addMenu(QStringLiteral("&File"));
    QAction *open =
        file->addAction(QStringLiteral("&Open..."), this, [this] { controller_.OpenInteractively(this); });
    open->setObjectName(QStringLiteral("actionOpen"));
    open->setShortcut(QKeySequence::Open);
    open->setStatusTip(QStringLiteral("Open a raw or JSON configuration file"));
    save_action_ =
        file->addAction(QStringLiteral("&Save As..."), this, [this] { controller_.SaveInteractively(this); });
    save_action_->setObjectName(QStringLiteral("actionSave"));
    save_action_->setShortcuts({QKeySequence(QKeySequence::Save), QKeySequence(QKeySequence::SaveAs)});
    compare_action_ =
        file->addAction(QStringLiteral("Co&mpare..."), this, [this] { controller_.Compare(this); });
    compare_action_->setObjectName(QStringLiteral("actionCompare"));
    compare_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    compare_action_->setStatusTip(
        QStringLiteral("Compare the configuration shown, or its chip, with a file or another chip"));
    file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("&Quit"), this, [this] { reject(); });
    quit->setObjectName(QStringLiteral("actionQuit"));
    // Platforms without a binding for Quit get the common one.
    quit->setShortcuts(QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()
                           ? QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)}
                           : QKeySequence::keyBindings(QKeySequence::Quit));

    QMenu *edit = menu_bar_->addMenu(QStringLiteral("&Edit"));
    undo_action_ = edit->addAction(QStringLiteral("&Undo"), this, [this] { controller_.Undo(); });
    undo_action_->setObjectName(QStringLiteral("actionUndo"));
    undo_action_->setShortcut(QKeySequence::Undo);
    redo_action_ = edit->addAction(QStringLiteral("Re&do"), this, [this] { controller_.Redo(); });
    redo_action_->setObjectName(QStringLiteral("actionRedo"));
    // Ctrl+Shift+Z is listed beside the platform's own Redo key, so both work where they differ.
    // The event filter compares with this same list.
    redo_action_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(QKeySequence::Redo)});
    edit->addSeparator();
    revert_field_action_ =
        edit->addAction(QStringLiteral("&Revert Field"), this, [this] { RevertFocusedField(); });
    revert_field_action_->setObjectName(QStringLiteral("actionRevertField"));
    revert_all_action_ = edit->addAction(QStringLiteral("Revert &All Changes"), &controller_,
                                         [this] { controller_.RevertAll(); });
    revert_all_action_->setObjectName(QStringLiteral("actionRevertAll"));
    edit->addSeparator();
    check_action_ =
        edit->addAction(QStringLiteral("&Check Configuration"), this, [this] { controller_.Check(this); });
    check_action_->setObjectName(QStringLiteral("actionCheck"));
    check_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));

    QMenu *device = menu_bar_->addMenu(QStringLiteral("&Device"));
    QAction *read = device->addAction(QStringLiteral("&Read Configuration"), this, [this] {
        SetActivePage(0);
        general_->OnReadConfiguration();
    });
    read->setObjectName(QStringLiteral("actionRead"));
    read->setShortcut(QKeySequence::Refresh);
    write_action_ = device->addAction(QStringLiteral("&Write Configuration..."), this,
                                      [this] { controller_.Write(this); });
    write_action_->setObjectName(QStringLiteral("actionWrite"));
    write_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    device->addSeparator();
    QAction *chips = device->addAction(QStringLiteral("&Look for Chips"), this, [this] {
        controller_.watcher().Refresh();
        ShowStatus(QStringLiteral("%1 ZQ312 chip(s) on the bus.").arg(controller_.watcher().chips().size()));
    });
    chips->setObjectName(QStringLiteral("actionRefreshChips"));
    QAction *preview = device->addAction(QStringLiteral("&Preview..."), this, [this] { OpenPreview(); });
    preview->setObjectName(QStringLiteral("actionPreview"));
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    preview->setStatusTip(QStringLiteral("Watch the video of the chip the record was read from"));

    QMenu *help = menu_bar_->addMenu(QStringLiteral("&Help"));
    QAction *guide = help->addAction(QStringLiteral("Orvane &Help"), this, [this] { ShowHelp(); });
    guide->setObjectName(QStringLiteral("actionHelp"));
    guide->setShortcut(QKeySequence::HelpContents);
    QAction *about = help->addAction(QStringLiteral("&About Orvane"), this, [this] { ShowAbout(); });
    about->setObjectName(QStringLiteral("actionAbout"));
    help->addAction(QStringLiteral("About &Qt"), qApp, &QApplication::aboutQt);
    // The shortcuts work from every page, whatever has the focus.
    for (QAction *action : menu_bar_->findChildren<QAction *>())
        addAction(action);
}

// Runs for a page when it is added and again on pagesChanged, when there may be line edits that do
// not have the filter yet.
void OrvaneWindow::RouteUndoKeys(QWidget *root) {
    for (QLineEdit *box : root->findChildren<QLineEdit *>()) {
        box->removeEventFilter(this); // once per box
        box->installEventFilter(this);
    }
}

// A box takes Ctrl+Z for its own text; the window's Undo takes back whole steps of the record,
// across pages, so the keys are left to it.
bool OrvaneWindow::eventFilter(QObject *watched, QEvent *event) {
    // Qt sends ShortcutOverride to the focused widget before it looks for a shortcut, and a line
    // edit accepts it for its own undo keys, which would turn the shortcut into a plain key press.
    // Ending the event here keeps it from the box. Other keys pass on unchanged.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction *action : {undo_action_, redo_action_}) {
            if (action->shortcuts().contains(pressed))
                return true; // not taken by the box: the shortcut goes to the action
        }
    }
    return ConfigSheet::eventFilter(watched, event);
}

// Channels count from 0 and page 0 is the general page, so channel 0 is on page 1. The result is
// null when that page is not a ChannelConfig, and callers test for it.
ChannelConfig *OrvaneWindow::Channel(int channel) const {
    return qobject_cast<ChannelConfig *>(Page(channel + 1));
}

// Every page is stored even after one reported a problem, so the caller gets all problems at once,
// in page order, and the record holds what the other pages stored.
std::vector<FieldProblem> OrvaneWindow::StorePages(zq::record::ConfigRecord &record) {
    std::vector<FieldProblem> problems;
    for (int i = 0; i < PageCount(); ++i) {
        for (FieldProblem &problem : Page(i)->Store(record))
            problems.push_back(std::move(problem));
    }
    return problems;
}

// With as_baseline the values loaded become the source values and no mark is left. Without it the
// old source values stay, so fields in which the record differs from them come out marked.
void OrvaneWindow::LoadPages(const zq::record::ConfigRecord &record, bool as_baseline) {
    loading_ = true;
    const int remembered = ActiveIndex();
    // The general page is loaded first because the number of channel pages is read from it.
    general_->Load(record);
    // The channel pages follow the record's channel count, without touching the product ID.
    const int selection = general_->ChannelConfigSelection();
    // The selection is the channel count less one: selection 1 means 2 channels, so 3 pages with
    // the general one. Without a selection only the general page stays.
    BringChannelPagesTo(selection >= 0 ? selection + 2 : 1);
    for (int i = 1; i < PageCount(); ++i)
        Page(i)->Load(record);
    // The page shown before may be gone: with page 4 remembered and 3 pages left, page 2 is shown.
    SetActivePage(std::min(remembered, PageCount() - 1));
    marks_->SetSourceName(controller_.store().source() == RecordSource::kFile
                              ? QFileInfo(controller_.store().file()).fileName()
                              : controller_.store().chip().Describe());
    if (as_baseline)
        marks_->CaptureBaseline();
    loading_ = false;
    // This has to come after loading_ is cleared, as ScheduleModifiedMark does nothing while it is
    // set.
    if (!as_baseline)
        ScheduleModifiedMark();
}

// Without a channel page there is no buffer list to point at, so the field that sets the channel
// count stands in.
QWidget *OrvaneWindow::AllocationField() const {
    if (ChannelConfig *first = Channel(0))
        return first->settings()->findChild<QComboBox *>(QStringLiteral("fifoBuffer"));
    return general_->fields()->channel_config();
}

QWidget *OrvaneWindow::GeneralField(const QString &label) const {
    for (QWidget *field : general_->findChildren<QWidget *>()) {
        if (IsRecordField(field) && FieldLabel(field) == label)
            return field;
    }
    return nullptr;
}

ChannelConfig *OrvaneWindow::AppendChannelPage() {
    // The channel number is taken before AddPage: with only the general page present, PageCount()
    // - 1 is 0, the first channel.
    auto *page = new ChannelConfig(controller_, PageCount() - 1);
    connect(page, &ChannelConfig::bufferChangeRequested, this, &OrvaneWindow::OnChannelBufferChange);
    connect(page, &ChannelConfig::pagesChanged, this, [this, page] {
        marks_->Watch(page);
        RouteUndoKeys(page);
        ScheduleModifiedMark();
    });
    AddPage(page);
    // A new page shows what the record holds for its channel; that is what its edits differ from.
    if (controller_.store().has_record())
        page->Load(controller_.store().baseline());
    // Watch takes what the page shows as its source values, so it must follow the load of the
    // baseline. LoadPages loads the current record afterwards, and what differs is then marked.
    marks_->Watch(page);
    RouteUndoKeys(page);
    return page;
}

// The count includes the general page, so 1 leaves no channel page. Pages come and go at the end
// only, which keeps the channel numbers of the others.
void OrvaneWindow::BringChannelPagesTo(int pages) {
    while (PageCount() > pages)
        RemoveLastPage();
    while (PageCount() < pages)
        AppendChannelPage();
}

// Channel Config, the channel pages, the buffer allocation and the product ID change together:
// the buffers are chosen first, and a cancelled or refused choice leaves all of them as they were.
void OrvaneWindow::OnChannelCountChosen(int channels) {
    const int shown = PageCount() - 1;
    if (shown == channels)
        return;
    // While composing_ is above zero the edits made below are not noted one by one. The guard runs
    // on every way out, a cancelled choice too, and notes the whole change as one step.
    ++composing_;
    const auto one_step = qScopeGuard([this] {
        --composing_;
        controller_.NoteEdit();
    });
    const std::optional<unsigned> product = general_->ProductIdShown();
    // Without a readable product ID there is nothing to derive the new one from, so the dialog is
    // not opened and the change ends like a cancelled one.
    const std::optional<BufferChoice> choice =
        product ? OpenBufferSettings(channels) : std::optional<BufferChoice>();
    if (!choice) {
        general_->ShowChannelCount(shown);
        ShowStatus(QStringLiteral("Channel Config stays at %1: no buffers were chosen for %2 channels. "
                                  "Choose the count again and press OK in Buffer Settings to change it.")
                       .arg(shown)
                       .arg(channels));
        return;
    }
    // The product ID moves by the difference in channels: going from 2 to 4 channels turns 100
    // into 102, and going from 2 to 1 turns it into 99.
    const unsigned value = *product + static_cast<unsigned>(channels) - static_cast<unsigned>(shown);
    while (PageCount() > channels + 1)
        RemoveLastPage();
    while (PageCount() < channels + 1)
        AppendChannelPage();
    SetActivePage(0);
    // The buffers go in only now because ApplyBufferChoice reaches just the channel pages that
    // exist.
    ApplyBufferChoice(*choice);
    general_->ShowProductId(value,
                            QStringLiteral("the product ID follows Channel Config (%1 %2)")
                                .arg(channels)
                                .arg(channels == 1 ? QStringLiteral("channel") : QStringLiteral("channels")));
    ScheduleModifiedMark();
}

void OrvaneWindow::OnChannelBufferChange() {
    ++composing_;
    const auto one_step = qScopeGuard([this] {
        --composing_;
        controller_.NoteEdit();
    });
    const int remembered = ActiveIndex();
    SetActivePage(0);
    // The selection starts at 0 for one channel, hence the + 1. After a cancelled dialog the
    // buffers stay as they are, and the page shown before comes back either way.
    if (const auto choice = OpenBufferSettings(general_->ChannelConfigSelection() + 1))
        ApplyBufferChoice(*choice);
    SetActivePage(remembered);
}

// An empty result means that the dialog was cancelled or that Apply() refused the choice; only the
// second case shows a message. The dialog does not open again by itself. Nothing outside the
// dialog changes here, as the caller applies the choice.
std::optional<BufferChoice> OrvaneWindow::OpenBufferSettings(int channels) {
    ConfigSheet dialog(QStringLiteral("Buffer Settings"), true, this);
    auto *page = new BufferSettings(channels);
    dialog.AddPage(page);
    if (controller_.prompts().RunDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    const std::optional<BufferChoice> choice = page->Apply();
    if (!choice) {
        controller_.prompts().Message(
            page,
            QStringLiteral("The buffers chosen do not fill the FIFO and burst pools (16 KB each), so "
                           "nothing was changed. Choose the buffers again."),
            QStringLiteral("Buffer Settings"), PromptIcon::kNone);
    }
    return choice;
}

void OrvaneWindow::ApplyBufferChoice(const BufferChoice &choice) {
    // Page i belongs to channel i - 1, which is also its place in the choice. The limit of 4 keeps
    // that index between 0 and 3.
    for (int i = 1; i < PageCount() && i <= 4; ++i) {
        if (ChannelConfig *channel = Channel(i - 1)) {
            const auto c = static_cast<std::size_t>(i - 1);
            channel->settings()->SetBufferIndices(choice.burst_index[c], choice.fifo_index[c]);
        }
    }
}

void OrvaneWindow::ShowSource() {
    const QString text = controller_.SourceText();
    source_->setText(text);
    source_->setVisible(!text.isEmpty());
    // The plain style is set again in the other case, so the highlight goes once the chip is no
    // longer missing.
    source_->setStyleSheet(
        controller_.SourceChipMissing()
            ? QStringLiteral("QLabel { background-color: #f8d7a0; font-weight: bold; padding: 4px; }")
            : QStringLiteral("QLabel { padding: 2px; }"));
}

// Open, Read, Look for Chips and Preview are left out because they can be chosen without a record;
// OpenPreview then says what is needed. Writing needs the controller's consent besides a record.
void OrvaneWindow::UpdateActions() {
    const bool record = controller_.store().has_record();
    save_action_->setEnabled(record);
    write_action_->setEnabled(record && controller_.CanWrite());
    check_action_->setEnabled(record);
    revert_field_action_->setEnabled(record);
    revert_all_action_->setEnabled(record);
    compare_action_->setEnabled(record);
    UpdateHistoryActions();
}

void OrvaneWindow::UpdateHistoryActions() {
    const orvane::EditStep *undo = controller_.history().UndoStep();
    const orvane::EditStep *redo = controller_.history().RedoStep();
    undo_action_->setEnabled(undo != nullptr);
    undo_action_->setText(undo != nullptr ? QStringLiteral("&Undo %1").arg(undo->what)
                                          : QStringLiteral("&Undo"));
    redo_action_->setEnabled(redo != nullptr);
    redo_action_->setText(redo != nullptr ? QStringLiteral("Re&do %1").arg(redo->what)
                                          : QStringLiteral("Re&do"));
}

// If no field on the page has the label, the first record field found there is used, so the user
// still lands on the right page.
void OrvaneWindow::GoToRecordField(const QString &page, const QString &label) {
    QWidget *on_page = nullptr;
    for (QWidget *field : findChildren<QWidget *>()) {
        if (!IsRecordField(field) || PagePathOf(field) != page)
            continue;
        if (FieldLabel(field) == label) {
            GoToField(field);
            return;
        }
        if (on_page == nullptr)
            on_page = field;
    }
    GoToField(on_page);
}

// A load sets every control: the mark follows once, when it is done.
void OrvaneWindow::ScheduleModifiedMark() {
    if (!loading_)
        UpdateModifiedMark();
}

void OrvaneWindow::UpdateModifiedMark() {
    setWindowModified(controller_.HasUnsavedEdits());
    // The banner says whether the record was saved but not written, which edits change.
    ShowSource();
}

// The focus is often on an inner widget, so this climbs to the nearest marked field or table and
// stops at the window. A table ends the climb even when unmarked; Revert then returns false and
// the status message appears, as it does when nothing has the focus.
void OrvaneWindow::RevertFocusedField() {
    QWidget *field = QApplication::focusWidget();
    // A table cell's editor belongs to its table.
    while (field != nullptr && field != this && !marks_->IsMarked(field) &&
           qobject_cast<QTableWidget *>(field) == nullptr)
        field = field->parentWidget();
    if (field == nullptr || field == this || !marks_->Revert(field))
        ShowStatus(QStringLiteral("The field with the focus shows what the record's source holds."));
}

void OrvaneWindow::ShowHelp() {
    const std::optional<QString> guide = InstalledGuide();
    if (!guide) {
        controller_.prompts().Message(
            this,
            QStringLiteral("The user guide is not installed (it belongs at %1). Install the orvane package "
                           "again to get it; orvane --help lists the command line.")
                .arg(InstalledGuidePlace()),
            QStringLiteral("Orvane Help"), PromptIcon::kWarning);
        return;
    }
    // The help window is made once and then reused, so a later call only brings it to the front.
    if (help_ == nullptr)
        help_ = new HelpWindow(*guide, this);
    help_->show();
    help_->raise();
    help_->activateWindow();
}

std::optional<PreviewSource> OrvaneWindow::ChipPreviewSource() const {
    const RecordStore &store = controller_.store();
    if (!store.has_record() || store.source() != RecordSource::kChip || store.chip().path.isEmpty())
        return std::nullopt;
    // The baseline is used instead of what the pages show, because edits that were not written
    // have not reached the chip and do not change its video.
    return PreviewSourceFor(store.baseline(), store.chip().Describe(), store.chip().path);
}

void OrvaneWindow::OpenPreview() {
    const std::optional<PreviewSource> source = ChipPreviewSource();
    if (!source) {
        ShowStatus(
            QStringLiteral("Read a chip first: the preview shows the video of the chip the record came "
                           "from."));
        return;
    }
    // The dialog deletes itself when it is closed, so this test tells a new preview from one still
    // open. An open one is only brought to the front, since recordChanged already hands it new
    // sources.
    if (!preview_) {
        preview_ = new PreviewDialog(*source, this);
        preview_->setAttribute(Qt::WA_DeleteOnClose);
    }
    preview_->show();
    preview_->raise();
}

void OrvaneWindow::ShowAbout() {
    controller_.prompts().Message(this,
                                  QString::fromStdString(VersionText()) +
                                      QStringLiteral("\nThe configurator of the ZQ312 USB 3 bridge."),
                                  QStringLiteral("About Orvane"), PromptIcon::kNone);
}

} // namespace orvane
