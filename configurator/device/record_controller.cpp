// SPDX-License-Identifier: MIT
#include "configurator/device/record_controller.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "config_record/bit_fields.h"
#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "config_record/field_catalogue.h"
#include "config_record/general_section.h"
#include "config_record/record_checks.h"
#include "config_record/record_file.h"
#include "config_record/strings.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/change_review.h"
#include "configurator/device/device_communication.h"
#include "configurator/device/record_pages.h"
#include "configurator/device/status_words.h"
#include "configurator/dialogs/compare_dialog.h"
#include "configurator/dialogs/field_navigation.h"
#include "configurator/dialogs/problem_list_dialog.h"
#include "configurator/xu/xu_switch.h"
#include "device_access/access_hint.h"

namespace orvane {

namespace {

using zq::record::ConfigRecord;

// Check and CheckedRecord share this text when there is no record. Compare has its own longer
// wording, because it also tells the user what to do next.
const QString kNoRecordText = QStringLiteral("No configuration has been read or loaded yet.");

// The length goes along with the pointer because a string_view need not end in a zero byte;
// building from text.data() alone could read past its end.
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString LayoutWords(const ConfigRecord &record) {
    return record.layout() == zq::record::Layout::kCurrent ? QStringLiteral("current layout")
                                                           : QStringLiteral("legacy layout");
}

// Serial and path come from the chip list, the third value from the record passed in. The two
// serials can differ: after a write the record may hold a new serial while the list still has the
// one the chip enumerated with. Pass the record the chip holds, not an edited one.
ChipIdentity IdentityOf(const ChipEntry &chip, const ConfigRecord &record) {
    return ChipIdentity{chip.serial, chip.path,
                        QString::fromStdString(zq::record::GetStringDescriptorUtf8(
                            record, zq::record::StringSlot::kSerialNumber))};
}

// Save picks the format by this test alone: "setup.JSON" is saved as JSON, "setup.bin" or a name
// without an ending as raw. Reading does not use it, since ParseRecordFile is handed the bytes
// without the name.
bool IsJsonName(const QString &path) {
    return path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
}

// A record file read whole: its record, or why not ("path: reason"), and whether the file could
// not even be opened.
struct RecordFileRead {
    // Empty after a failure of either kind. Callers that word the two failures differently look at
    // `unreadable` as well.
    std::optional<zq::record::RecordFile> loaded;
    QString problem;
    // Set by a failed open and by nothing else. When it is false and `loaded` is empty, the file
    // was opened but its content was refused.
    bool unreadable = false;
};

RecordFileRead ReadRecordFile(const QString &path) {
    RecordFileRead read;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        read.unreadable = true;
        return read;
    }
    // One byte more than a file may hold shows a file that is too long.
    const QByteArray bytes = file.read(static_cast<qint64>(zq::record::kMaxRecordFileSize) + 1);
    std::string reason;
    read.loaded = zq::record::ParseRecordFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())),
        &reason);
    // Path and reason go into a single arg call, so a path that happens to contain "%2" is not
    // taken for a placeholder.
    if (!read.loaded)
        read.problem = QStringLiteral("%1: %2.").arg(path, QString::fromStdString(reason));
    return read;
}

// "1 field", "3 fields".
QString FieldCount(std::size_t fields) {
    return fields == 1 ? QStringLiteral("1 field") : QStringLiteral("%1 fields").arg(fields);
}

} // namespace

// Wires the chip watcher and the retry timer to the controller. A clock passed in drives the
// retries, and with null the controller's own event loop clock does. The closing OnChipsChanged
// call handles the chips the watcher already lists, which would otherwise stay unselected until
// the next change. The signal it emits reaches no outside listener, as nobody can have connected
// yet.
RecordController::RecordController(UserPrompts &prompts, Logger &logger, RetryClock *clock, QObject *parent)
    : QObject(parent), prompts_(prompts), logger_(logger),
      auxiliary_retry_(clock != nullptr ? *clock : event_loop_clock_) {
    connect(&watcher_, &ChipWatcher::chipsChanged, this, &RecordController::OnChipsChanged);
    connect(&auxiliary_retry_, &RetryTimer::attempting, this, &RecordController::auxiliaryWaiting);
    connect(&auxiliary_retry_, &RetryTimer::finished, this, &RecordController::OnAuxiliaryWaitFinished);
    OnChipsChanged();
}

RecordController::~RecordController() = default;

// A file given here replaces the file dialog in OpenInteractively or SaveInteractively on each
// later call; an empty optional keeps the dialog. Compare asks for its file regardless of these
// two.
void RecordController::SetCommandLineFiles(std::optional<QString> input, std::optional<QString> output) {
    input_file_ = std::move(input);
    output_file_ = std::move(output);
}

// --- chips ---------------------------------------------------------------------------------

void RecordController::OnChipsChanged() {
    // Before any record, the first chip is the one to read, as the only one would be; a record
    // from a file goes to the only chip there is. Once a record was read, the selection stays
    // with its chip while that chip is away: another chip is only ever chosen by the user.
    const std::vector<ChipEntry> &chips = watcher_.chips();
    // Chips are remembered even after they leave the bus, so that SharedSerialCallouts can warn
    // about one that may come back. The record serial is passed empty because the chip list does
    // not know it.
    for (const ChipEntry &chip : chips)
        NoteSeen(ChipIdentity{chip.serial, chip.path, QString()});
    // With two chips listed: no record yet gives true and the first chip is taken; a record from a
    // file gives false and the user has to pick; a record from a chip gives false however many
    // chips are listed.
    const bool choose =
        !store_.has_record() ? !chips.empty() : store_.source() == RecordSource::kFile && chips.size() == 1;
    // SelectedChip looks the selection up in the current list. A selection whose chip is present
    // is therefore kept, while one whose chip has gone is replaced when `choose` allows it.
    if (choose && !SelectedChip()) {
        selection_ = ChipIdentity{chips.front().serial, chips.front().path, QString()};
        // Marks the choice as the program's own, which lets Open drop it when a file is loaded and
        // several chips are listed.
        selection_by_user_ = false;
    }
    emit chipsChanged();
}

// Keeps one entry for each pair of serial and path. The same serial at another path becomes an
// entry of its own, which is what lets two chips with equal serials be told apart.
void RecordController::NoteSeen(const ChipIdentity &chip) {
    for (ChipIdentity &seen : seen_chips_) {
        if (seen.serial == chip.serial && seen.path == chip.path) {
            // An empty record serial means "not known", not "none". OnChipsChanged passes it empty
            // each time, and without this test it would wipe the serial learned from an earlier
            // read or write.
            if (!chip.record_serial.isEmpty())
                seen.record_serial = chip.record_serial;
            return;
        }
    }
    seen_chips_.push_back(chip);
}

// Compares the serial about to be written with each chip seen so far except the target, and
// returns one sentence per clash. An empty serial gives no callouts, as chips without a serial
// would otherwise all appear to clash.
QStringList RecordController::SharedSerialCallouts(const QString &serial, const ChipEntry &target) const {
    QStringList callouts;
    if (serial.isEmpty())
        return callouts;
    for (const ChipIdentity &seen : seen_chips_) {
        if (seen.serial == target.serial && seen.path == target.path)
            continue;
        // What the chip enumerates with now, or will after a write changed its record.
        const QString &holds = seen.record_serial.isEmpty() ? seen.serial : seen.record_serial;
        // Either serial is enough for a clash. A chip that enumerated as "A1" and whose record now
        // holds "B2" is called out for "A1", which it still uses on the bus, and for "B2", which
        // it will use later.
        if (holds != serial && seen.serial != serial)
            continue;
        // Decides between the two wordings: a chip on the bus clashes now, one seen earlier
        // clashes when it returns. Serial and path must both be equal, as in NoteSeen.
        bool here = false;
        for (const ChipEntry &chip : watcher_.chips())
            here = here || (chip.serial == seen.serial && chip.path == seen.path);
        callouts << (here ? QStringLiteral(
                                "%1 already has the serial number \"%2\": two chips would share it.")
                          : QStringLiteral("%1 (seen earlier, not on the bus now) already has the serial "
                                           "number \"%2\": two chips would share it when it returns."))
                        .arg(seen.Describe(), serial);
    }
    return callouts;
}

// A choice by the user survives the loading of a file, unlike the one made in OnChipsChanged.
// Whether the chip is still on the bus is not looked at here; SelectedChip finds that out at each
// use.
void RecordController::SelectChip(const ChipEntry &chip) {
    selection_ = ChipIdentity{chip.serial, chip.path, QString()};
    selection_by_user_ = true;
    emit chipsChanged();
}

// The selection is a remembered identity and outlives the chip's presence, so selection_ can be
// set while this returns nothing. ReadChip relies on that difference to tell "nothing picked" from
// "the picked chip is away".
std::optional<ChipEntry> RecordController::SelectedChip() const {
    if (!selection_)
        return std::nullopt;
    for (const ChipEntry &chip : watcher_.chips()) {
        if (selection_->Matches(chip))
            return chip;
    }
    return std::nullopt;
}

// Looks up the chip the record came from, which need not be the selected one. A record from a file
// has no such chip and gives nothing.
std::optional<ChipEntry> RecordController::SourceChipOnBus() const {
    if (store_.source() != RecordSource::kChip)
        return std::nullopt;
    for (const ChipEntry &chip : watcher_.chips()) {
        if (store_.chip().Matches(chip))
            return chip;
    }
    return std::nullopt;
}

// False for a record from a file and when there is no record from a chip, so a true result means
// that a known chip is absent.
bool RecordController::SourceChipMissing() const {
    return store_.source() == RecordSource::kChip && !SourceChipOnBus();
}

// True also when the source chip is away but another chip is selected. WriteTarget then asks
// before the record goes to that other chip, so this is a test of whether Write has somewhere to
// go, not of where.
bool RecordController::CanWrite() const {
    if (!store_.has_record())
        return false;
    return SourceChipOnBus().has_value() || SelectedChip().has_value();
}

QString RecordController::SourceText() const {
    if (!store_.has_record())
        return QString();
    const QString layout = QString::fromStdString(zq::record::LayoutDescription(store_.baseline()));
    if (store_.source() == RecordSource::kFile) {
        QString text =
            QStringLiteral("Opened from %1 (%2).").arg(QFileInfo(store_.file()).fileName(), layout);
        // With a single chip on the bus OnChipsChanged selects it for a file's record, so the hint
        // is needed only from two chips on.
        if (!SelectedChip() && watcher_.chips().size() > 1)
            text += QStringLiteral(" Select the chip to write it to in the chip list.");
        return text;
    }
    QString text =
        (store_.chip_written() ? QStringLiteral("Written to %1 (%2).") : QStringLiteral("Read from %1 (%2)."))
            .arg(store_.chip().Describe(), layout);
    // Having been saved is not enough for this sentence: once the pages match the baseline again,
    // nothing is left that the chip lacks.
    if (!store_.saved_to().isEmpty() && HasUnsavedEdits())
        text += QStringLiteral(" Saved to %1, not written to the chip.")
                    .arg(QFileInfo(store_.saved_to()).fileName());
    // The warning comes first, so that a narrow window still shows it.
    if (SourceChipMissing()) {
        text.prepend(SelectedChip()
                         ? QStringLiteral("%1 is not on the bus: Write asks before it writes to the "
                                          "selected chip. ")
                               .arg(store_.chip().Describe())
                         : QStringLiteral("%1 is not on the bus: Write waits until it returns. ")
                               .arg(store_.chip().Describe()));
    }
    return text;
}

// --- reading ------------------------------------------------------------------------------

RecordController::ReadOutcome RecordController::ReadChip() {
    watcher_.Refresh(); // chips may have come or gone since the last look
    std::optional<ChipEntry> chip = SelectedChip();
    // With a record loaded, an absent selection ends the read here. Without a record the code goes
    // on, and the first chip listed takes the place of the absent one.
    if (!chip && selection_) {
        if (store_.has_record()) {
            // The chip the record came from (or the one picked) is away: another chip is read only
            // when the user picks it.
            last_problem_ = QStringLiteral("%1 is not on the bus.").arg(selection_->Describe());
            if (!watcher_.chips().empty())
                last_problem_ += QStringLiteral(" Pick another chip in the chip list to read it.");
            logger_.Log(false, false, " ReadFromDevice: Could not open the device");
            return ReadOutcome::kFailed;
        }
    }
    if (!chip && watcher_.chips().size() == 1)
        chip = watcher_.chips().front();
    if (!chip && !watcher_.chips().empty())
        chip = watcher_.chips().front();
    // The chip list is empty here, for one of two reasons: the listing itself failed, which
    // failure() reports, or it worked and found no chip. The access hint below is added in both
    // cases when there is one.
    if (!chip) {
        last_problem_ =
            watcher_.failure()
                ? QStringLiteral("The chips could not be listed: %1.").arg(StatusWords(*watcher_.failure()))
                : QStringLiteral("No ZQ312 chip is on the bus.");
        const std::string hint = device_access::access_hint(device_access::find_inaccessible_chips());
        if (!hint.empty()) {
            last_problem_ += QStringLiteral("\n") + QString::fromStdString(hint).trimmed();
            // The hint is passed as an argument and not as the format, so a percent sign in it is
            // printed as it stands.
            logger_.Log(false, false, "%s", hint.c_str());
        }
        logger_.Log(false, false, " ReadFromDevice: Could not open the device");
        return ReadOutcome::kNoChip;
    }
    // Until both Open and Read have succeeded, the store, the selection and the pages stay as they
    // were. A failed read costs the user nothing but the text in last_problem_, which callers
    // show.
    DeviceCommunication device(logger_);
    if (device.Open(*chip) != 0) {
        last_problem_ =
            QStringLiteral("%1 could not be opened: %2.").arg(DescribeChip(*chip), device.failure());
        logger_.Log(false, false, " ReadFromDevice: Could not open the device");
        return ReadOutcome::kFailed;
    }
    std::optional<ConfigRecord> record;
    if (device.Read(&record) != 0) {
        last_problem_ =
            QStringLiteral("%1 did not give its record: %2.").arg(DescribeChip(*chip), device.failure());
        logger_.Log(false, false, " ReadFromDevice: Could not read from the device");
        return ReadOutcome::kFailed;
    }
    device.Close();
    const std::uint16_t length = record->record_length();
    // The first number is the size that belongs to the record's layout, the second the length the
    // record itself states, so the log shows when the two differ.
    logger_.Log(false, false, "App struct size: %d, size in device: %d",
                static_cast<int>(record->layout() == zq::record::Layout::kCurrent
                                     ? zq::record::kRecordCapacity
                                     : zq::record::kLegacyRecordSize),
                static_cast<int>(length));
    // Composed now because the record is moved into Adopt below and must not be read after that.
    const QString what = QStringLiteral("Read %1 bytes (%2) from %3.")
                             .arg(length)
                             .arg(LayoutWords(*record), DescribeChip(*chip));
    // The store has to take the record before Adopt runs: Adopt restarts the history, which stores
    // the pages over the store's baseline, and the chip refresh in it can lead to OnChipsChanged,
    // which looks at the store's source.
    store_.AdoptFromChip(*record, IdentityOf(*chip, *record), ChipRecordOrigin::kRead);
    NoteSeen(store_.chip());
    selection_ = store_.chip();
    // A chip that was read counts as chosen from here on, even if ReadChip fell back to the first
    // one listed. A file opened later keeps it as the selection.
    selection_by_user_ = true;
    Adopt(std::move(*record));
    emit status(what);
    return ReadOutcome::kRead;
}

// Asks about unsaved edits before the chip is touched, because a successful ReadChip replaces the
// pages at once. kKept means that the user chose to stay with the edits or that saving them did
// not work.
RecordController::ReadOutcome RecordController::ReadInteractively(QWidget *owner) {
    const QString caption = QStringLiteral("Read Configuration");
    if (!MayReplaceEdits(owner, caption))
        return ReadOutcome::kKept;
    const ReadOutcome outcome = ReadChip();
    if (outcome == ReadOutcome::kRead)
        return outcome;
    // Looked at only after a failed read. When it is true, plugging the chip in again is not the
    // advice to give: the camera is there and the configuration interface is off, so the switch is
    // offered instead.
    if (probe_xu()) {
        emit auxiliaryOffered();
        prompts_.Message(
            owner,
            QStringLiteral("Nothing was read: the chip shows only its camera, its configuration interface "
                           "is switched off. Turn on Auxiliary Interface to bring it up and read the chip."),
            caption, PromptIcon::kNone, last_problem_);
    } else {
        prompts_.Message(owner,
                         QStringLiteral("Nothing was read. %1 Check that the chip is plugged in and that no "
                                        "other program holds it, then read again.")
                             .arg(last_problem_),
                         caption, PromptIcon::kWarning, last_problem_);
    }
    return outcome;
}

// --- the auxiliary interface switch ----------------------------------------------------------

namespace {
// Shared by both ways the switch can succeed, the read at once and the read after waiting. It ends
// up in the write review as "set by orvane: ..." beside the field.
const QString kAuxiliaryReason = QStringLiteral("the Auxiliary Interface switch brought the interface up");
// The General Config fields the switch sets, by their catalogue labels.
QString LabelOf(std::string_view path) {
    // ProgramCallouts pairs program changes with review rows by comparing page and label as text.
    // A label spelled differently from the row's field name would lose its note without an error.
    return FromView(zq::record::CatalogueFieldOf(path).label);
}
// Shown only after the interface had to be requested and came up. A chip that answers the first
// read keeps the address from its own record.
constexpr std::uint8_t kAuxiliaryI2cAddress = 0x0D;
// Used on both paths that switch on. Switching off shows 0 in the same field.
constexpr std::uint8_t kAuxiliaryBInterval = 9;
} // namespace

// Applies `change` to a copy of the baseline, shows the result and notes each named field as set
// by the program. Nothing is sent to the chip. Edits on the pages are not carried over, since the
// copy starts from the baseline, so callers first settle unsaved edits and adopt a fresh record.
void RecordController::ShowProgramValues(const std::function<void(ConfigRecord &)> &change,
                                         const QStringList &labels, const QString &reason) {
    if (!store_.has_record() || pages_ == nullptr)
        return;
    ConfigRecord shown = store_.baseline();
    change(shown);
    // The false keeps the pages marked against the record loaded before, so the values set by the
    // program stand out as changes that are still to be written.
    pages_->LoadPages(shown, false);
    StartHistory(); // the values the program set are where edits start
    for (const QString &label : labels) {
        // A label for which the pages have no field is skipped: its value is still in the record
        // shown, but no note is made for it.
        if (QWidget *field = pages_->GeneralField(label))
            NoteProgramChange(field, QStringLiteral("General Config"), label, reason);
    }
}

// Switching on first tries a plain read, and only if that fails requests the interface and retries
// on a timer. In that case kWaiting is returned and the outcome arrives later in
// OnAuxiliaryWaitFinished. Switching off reads the record and shows bInterval 0, which the chip
// gets with the next write.
RecordController::AuxiliaryResult RecordController::SwitchAuxiliary(QWidget *owner, bool on, bool page_open) {
    // A second call during a wait must neither request the interface again nor restart the count
    // of attempts, so it returns before the question about edits.
    if (auxiliary_retry_.running())
        return AuxiliaryResult::kWaiting;
    if (!MayReplaceEdits(owner, QStringLiteral("Auxiliary Interface")))
        return AuxiliaryResult::kKept;
    if (on) {
        if (ReadChip() == ReadOutcome::kRead) {
            // With `page_open` true the record is read and shown as it is, and no program value is
            // set. The result is kUp either way.
            if (!page_open) {
                ShowProgramValues(
                    [](ConfigRecord &r) { zq::record::SetInterruptInterval(r, kAuxiliaryBInterval); },
                    {LabelOf("aux_config.interrupt_interval")}, kAuxiliaryReason);
            }
            return AuxiliaryResult::kUp;
        }
        request_aux_interface();
        // Announces the wait with attempt 0 before the timer starts. Later counts come through the
        // same signal, which the constructor connects to the timer's `attempting`.
        emit auxiliaryWaiting(0, kAuxiliaryAttempts);
        // An attempt succeeds only when ReadChip has read and adopted a whole record. By the time
        // the success handler runs, the store and the pages therefore hold the chip's record,
        // which ShowProgramValues needs as its base.
        auxiliary_retry_.Start(kAuxiliaryAttempts, kAuxiliaryInterval, [this] {
            watcher_.Refresh();
            return ReadChip() == ReadOutcome::kRead;
        });
        return AuxiliaryResult::kWaiting;
    }
    // kNoChip stands for any failed read here, also when a chip is listed but could not be opened
    // or read. last_problem_ holds the exact reason.
    if (ReadChip() != ReadOutcome::kRead)
        return AuxiliaryResult::kNoChip;
    ShowProgramValues([](ConfigRecord &r) { zq::record::SetInterruptInterval(r, 0); },
                      {LabelOf("aux_config.interrupt_interval")},
                      QStringLiteral("the Auxiliary Interface switch was turned off"));
    emit status(QStringLiteral("The Auxiliary Interface switch is off: Interrupt bInterval shows 0, "
                               "which the next write sends."));
    return AuxiliaryResult::kOff;
}

void RecordController::OnAuxiliaryWaitFinished(RetryOutcome outcome) {
    switch (outcome) {
    case RetryOutcome::kSucceeded:
        // Sets three fields where the immediate path in SwitchAuxiliary sets one. The values are
        // on the pages before auxiliaryFinished goes out, so a listener already finds them there.
        ShowProgramValues(
            [](ConfigRecord &r) {
                zq::record::SetI2cAddress(r, kAuxiliaryI2cAddress);
                zq::record::SetInterruptInterval(r, kAuxiliaryBInterval);
                zq::record::SetI2cSpeed(r, zq::record::I2cSpeed::k1MHz);
            },
            {LabelOf("i2c_address"), LabelOf("aux_config.interrupt_interval"),
             LabelOf("aux_config.i2c_speed")},
            kAuxiliaryReason);
        emit auxiliaryFinished(outcome);
        emit status(QStringLiteral("The chip's configuration interface is up. The switch set I2C Speed "
                                   "1 MHz, I2C Address 0x0D and Interrupt bInterval 9 (marked); the next "
                                   "write sends them."));
        return;
    case RetryOutcome::kGaveUp:
        emit auxiliaryFinished(outcome);
        // last_problem_ is the reason left by the last attempt's ReadChip. Without pages there is
        // no window to attach the message to, and null is passed.
        prompts_.Message(
            pages_ != nullptr ? pages_->Window() : nullptr,
            QStringLiteral("The chip's configuration interface did not come up after %1 attempts. "
                           "Unplug the chip, plug it in again and turn on Auxiliary Interface again.")
                .arg(kAuxiliaryAttempts),
            QStringLiteral("Auxiliary Interface"), PromptIcon::kWarning, last_problem_);
        return;
    case RetryOutcome::kCancelled:
        emit auxiliaryFinished(outcome);
        emit status(QStringLiteral("Waiting for the chip's configuration interface was cancelled."));
        return;
    }
}

// Makes the pages, the history and the listeners follow a record that the store already holds;
// callers update store_ first. Notes on program changes are dropped because they described the
// values being replaced.
void RecordController::Adopt(ConfigRecord record) {
    program_changes_.clear();
    watcher_.Refresh();
    if (pages_ != nullptr)
        pages_->LoadPages(record);
    // Has to follow LoadPages, because the history's first entry is read back from the pages. Run
    // earlier, it would start from the previous record.
    StartHistory();
    emit recordChanged();
    emit chipsChanged();
}

// --- checks -----------------------------------------------------------------------------------

std::optional<ConfigRecord> RecordController::Gather(std::vector<FieldProblem> *problems) const {
    // Returns without adding a problem, so an empty result alone does not say that a check failed.
    // Callers test for a record first in order to have something to tell the user.
    if (!store_.has_record() || pages_ == nullptr)
        return std::nullopt;
    // The pages are stored over a copy of the baseline and not into an empty record, so whatever
    // no page writes keeps the value it was read with.
    ConfigRecord record = store_.baseline();
    *problems = pages_->StorePages(record);
    // Channels without a page are cleared before the allocation check, so leftovers of a channel
    // the user has removed do not take part in it. The min keeps the count within what a record
    // can hold.
    zq::record::ClearUnusedChannels(record, std::min(pages_->ChannelPages(), zq::record::kChannelCount));
    std::string_view allocation;
    switch (zq::record::CheckAllocation(record)) {
    case zq::record::AllocationCheck::kOk:
        break;
    case zq::record::AllocationCheck::kFifoTotalNotFull:
        allocation = zq::record::texts::kFifoTotalNotFull;
        break;
    case zq::record::AllocationCheck::kBurstNotFull:
        allocation = zq::record::texts::kBurstNotFull;
        break;
    }
    const int shown_channels = std::min(pages_->ChannelPages(), zq::record::kChannelCount);
    // Reached only when the allocation itself is in order, so the user gets at most one problem
    // about the buffers. Example: Channel Config shows 3 channels but the FIFO buffers reach only
    // 2 of them, and the text says "shows 3 channel(s)" and "allocated to 2".
    if (allocation.empty() && zq::record::ChannelCount(record) != shown_channels) {
        FieldProblem problem;
        problem.field = pages_->AllocationField();
        problem.field_label = QStringLiteral("Channel Config and the FIFO Buffer of every channel");
        problem.text =
            QStringLiteral("Channel Config shows %1 channel(s), but the FIFO buffers are allocated "
                           "to %2. Choose the channel count again in Channel Config and set the "
                           "buffers of every channel in Buffer Settings.")
                .arg(shown_channels)
                .arg(zq::record::ChannelCount(record));
        problem.caption = QStringLiteral("Channel Config");
        problem.whole_record = true;
        problems->push_back(problem);
    }
    if (!allocation.empty()) {
        FieldProblem problem;
        problem.field = pages_->AllocationField();
        problem.field_label = QStringLiteral("FIFO Buffer and Burst Buffer of every channel");
        problem.text = FromView(allocation);
        problem.caption = QStringLiteral("Channel");
        problem.whole_record = true;
        problems->push_back(problem);
    }
    // One problem of either kind withholds the whole record. A record returned from here has
    // therefore passed the field checks and the allocation checks.
    if (!problems->empty())
        return std::nullopt;
    return record;
}

// A single problem takes the user straight to its field with its own message; several open a list
// to choose from. `intro` must contain %1, which is replaced by the number of problems in the list
// case.
void RecordController::ShowProblems(QWidget *owner, const std::vector<FieldProblem> &problems,
                                    const QString &intro) {
    if (problems.size() == 1) {
        const FieldProblem &problem = problems.front();
        // A problem of the record as a whole has no single page or cell to name, so the detail
        // names the group of pages and fields that are set together.
        if (problem.whole_record) {
            GoToField(problem.field);
            prompts_.Message(
                nullptr, problem.text, problem.caption, PromptIcon::kNone,
                QStringLiteral("Pages: the FIFO Channel pages\nFields: FIFO Buffer and Burst Buffer, set "
                               "together in Buffer Settings"));
            return;
        }
        GoToField(problem.field, problem.row, problem.column);
        const QString detail =
            QStringLiteral("Page: %1\nField: %2").arg(PagePathOf(problem.field), problem.field_label);
        prompts_.Message(problem.field, problem.text, problem.caption, PromptIcon::kWarning, detail);
        return;
    }
    std::vector<ProblemItem> items;
    for (const FieldProblem &problem : problems) {
        items.push_back(
            {problem.whole_record ? QStringLiteral("FIFO Channel pages") : PagePathOf(problem.field),
             problem.field_label, problem.text});
    }
    ProblemListDialog dialog(intro.arg(problems.size()), items, owner);
    // The items were added in the order of `problems`, so the chosen index fits both lists. A
    // negative index means that nothing was picked, and the user then stays where they were.
    if (prompts_.RunDialog(dialog) == QDialog::Accepted && dialog.chosen() >= 0) {
        const FieldProblem &problem = problems[static_cast<std::size_t>(dialog.chosen())];
        GoToField(problem.field, problem.row, problem.column);
    }
}

// Runs the same checks as Write and Save but changes neither the record nor the chip. It returns
// true only when Gather hands out a record.
bool RecordController::Check(QWidget *owner) {
    if (!store_.has_record()) {
        prompts_.Message(owner, kNoRecordText, QStringLiteral("Check Configuration"), PromptIcon::kWarning);
        return false;
    }
    std::vector<FieldProblem> problems;
    if (Gather(&problems)) {
        emit status(QStringLiteral("The configuration shown has no problems."));
        prompts_.Message(owner, QStringLiteral("The configuration shown has no problems."),
                         QStringLiteral("Check Configuration"), PromptIcon::kNone);
        return true;
    }
    ShowProblems(owner, problems, QStringLiteral("The configuration shown has %1 problems."));
    return false;
}

// --- writing ----------------------------------------------------------------------------------

std::optional<ChipEntry> RecordController::WriteTarget(QWidget *owner) {
    const QString caption = QStringLiteral("Write Configuration");
    const std::optional<ChipEntry> selected = SelectedChip();
    // Prefers the chip the record came from. Any other chip needs the user's answer, and an empty
    // result means that the user declined or has been told why there is no target, so Write adds
    // no further message box.
    if (store_.source() == RecordSource::kChip) {
        const std::optional<ChipEntry> source = SourceChipOnBus();
        if (source) {
            // No question is needed when nothing present is selected or when the selection is the
            // source chip itself.
            if (!selected || store_.chip().Matches(*selected))
                return source;
            const int choice = prompts_.Choose(
                owner,
                QStringLiteral(
                    "This configuration was read from %1, but the chip list selects %2. Which chip "
                    "should it be written to?")
                    .arg(DescribeChip(*source), DescribeChip(*selected)),
                caption,
                {QStringLiteral("Write to %1 (read from)").arg(DescribeChip(*source)),
                 QStringLiteral("Write to %1 (selected)").arg(DescribeChip(*selected))});
            if (choice == 0)
                return source;
            if (choice == 1)
                return selected;
            // A dismissed question picks neither button. It must not fall back to the source chip,
            // because that would write where the user did not agree to.
            return std::nullopt;
        }
        if (selected) {
            if (prompts_.Confirm(
                    owner,
                    QStringLiteral("%1, which this configuration was read from, is not on the bus. "
                                   "Write it to %2, the chip selected in the chip list, instead?")
                        .arg(store_.chip().Describe(), DescribeChip(*selected)),
                    caption))
                return selected;
            return std::nullopt;
        }
        prompts_.Message(
            owner,
            QStringLiteral("%1, which this configuration was read from, is not on the bus. Plug it "
                           "in again, or select another chip in the chip list to write to it.")
                .arg(store_.chip().Describe()),
            caption, PromptIcon::kWarning);
        return std::nullopt;
    }
    if (selected)
        return selected;
    // A record from a file may go to the only chip on the bus without a selection. With two or
    // more the user has to pick one.
    if (watcher_.chips().size() == 1)
        return watcher_.chips().front();
    prompts_.Message(
        owner,
        watcher_.chips().empty()
            ? QStringLiteral("No ZQ312 chip is on the bus to write to.")
            : QStringLiteral("Select the chip to write to in the chip list on the General Config page."),
        caption, PromptIcon::kWarning);
    return std::nullopt;
}

// Adds a note to the matching rows of `changes` and returns one sentence for each program change
// that has a row. A value that makes no difference stays unmentioned: if the program set bInterval
// to 9 and the chip already holds 9, there is no row and no callout.
QStringList RecordController::ProgramCallouts(std::vector<ReviewChange> &changes) const {
    QStringList callouts;
    for (const ProgramChange &change : program_changes_) {
        bool named = false;
        for (ReviewChange &row : changes) {
            if (row.page == change.page && row.field == change.label) {
                row.note = QStringLiteral("set by orvane: %1").arg(change.reason);
                named = true;
            }
        }
        if (named)
            callouts << QStringLiteral("Set by orvane, not typed by you: %1 (%2).")
                            .arg(change.label, change.reason);
    }
    return callouts;
}

// The record the pages show, when there is one and it passes every check; otherwise the user
// is told why and that nothing was `done` ("written", "saved").
std::optional<ConfigRecord> RecordController::CheckedRecord(QWidget *owner, const QString &caption,
                                                            const QString &done) {
    if (!store_.has_record()) {
        prompts_.Message(owner, kNoRecordText, caption, PromptIcon::kWarning);
        return std::nullopt;
    }
    std::vector<FieldProblem> problems;
    std::optional<ConfigRecord> record = Gather(&problems);
    // The %1 is left in place for ShowProblems to fill. With `done` as "written" and three
    // problems the user reads "The configuration shown has 3 problems; nothing was written."
    if (!record)
        ShowProblems(owner, problems,
                     QStringLiteral("The configuration shown has %1 problems; nothing was ") + done + u'.');
    return record;
}

// Checks the pages, settles the target, reads the chip, has the user accept the differences,
// writes, reads back and compares. True means that the chip holds the record, including the case
// where it already did and nothing was sent. False after the write step does not mean that the
// chip is unchanged.
bool RecordController::Write(QWidget *owner) {
    const QString caption = QStringLiteral("Write Configuration");
    const std::optional<ConfigRecord> record = CheckedRecord(owner, caption, QStringLiteral("written"));
    if (!record)
        return false;
    // The target is chosen from the chips on the bus at this moment, not from those listed when
    // the pages were last loaded.
    watcher_.Refresh();
    const std::optional<ChipEntry> target = WriteTarget(owner);
    if (!target) {
        emit status(QStringLiteral("Nothing was written."));
        return false;
    }
    const QString chip_name = DescribeChip(*target);
    DeviceCommunication device(logger_);
    if (device.Open(*target) != 0) {
        last_problem_ = QStringLiteral("%1 could not be opened: %2.").arg(chip_name, device.failure());
        logger_.Log(false, false, " WriteToDevice: Could not get open the device");
        prompts_.Message(
            owner,
            QStringLiteral("Nothing was written. %1 Check that the chip is plugged in and that no "
                           "other program holds it, then write again.")
                .arg(last_problem_),
            caption, PromptIcon::kWarning, last_problem_);
        return false;
    }
    // The chip's record now: what the review compares with, and proof that the chip answers.
    std::optional<ConfigRecord> on_chip;
    if (device.Read(&on_chip) != 0) {
        last_problem_ =
            QStringLiteral("%1 did not give its current record for the check before the write: %2.")
                .arg(chip_name, device.failure());
        prompts_.Message(owner, QStringLiteral("Nothing was written to the chip."), caption,
                         PromptIcon::kWarning, last_problem_);
        emit status(
            QStringLiteral("Nothing was written: %1 did not give its current record.").arg(chip_name));
        return false;
    }
    WriteReview review;
    review.target = chip_name;
    // Compared with what the chip holds now and not with the baseline, which may be old or come
    // from another chip or a file. An empty list therefore means that there is nothing to send.
    review.changes = ReviewChanges(*on_chip, *record);
    if (review.changes.empty()) {
        emit status(QStringLiteral("Nothing to write: %1 already holds this configuration.").arg(chip_name));
        // Nothing was sent, but the record now belongs to the target and no longer to the chip it
        // was read from. The store, the selection and the pages move over to it, and the origin is
        // kRead because no write took place.
        if (store_.source() == RecordSource::kChip && !store_.chip().Matches(*target)) {
            store_.AdoptFromChip(*record, IdentityOf(*target, *record), ChipRecordOrigin::kRead);
            selection_ = store_.chip();
            Adopt(*record);
        }
        return true;
    }
    // The two callouts exclude each other. On another chip a record that differs from the baseline
    // is to be expected; on the source chip it means that something changed there after the read.
    if (store_.source() == RecordSource::kChip && !store_.chip().Matches(*target)) {
        review.callouts << QStringLiteral("This configuration was read from %1; it is written to %2.")
                               .arg(store_.chip().Describe(), chip_name);
    } else if (store_.source() == RecordSource::kChip && !(*on_chip == store_.baseline())) {
        review.callouts << QStringLiteral(
            "The chip's record changed since it was read: \"On the chip now\" shows "
            "what it holds now.");
    }
    review.callouts << KeyCallouts(*on_chip, *record);
    const QString serial = QString::fromStdString(
        zq::record::GetStringDescriptorUtf8(*record, zq::record::StringSlot::kSerialNumber));
    // This is the serial in the record to be written, which the user may have edited, so a clash
    // is shown before it comes about.
    review.callouts << SharedSerialCallouts(serial, *target);
    // Has to run before the dialog is built from `review`, because it also writes notes into the
    // rows of review.changes.
    review.callouts << ProgramCallouts(review.changes);
    ReviewDialog dialog(review, owner);
    if (prompts_.RunDialog(dialog) != QDialog::Accepted) {
        emit status(QStringLiteral("Nothing was written."));
        return false;
    }
    // On failure the store is left alone, so the baseline is still the old one and the edits stay
    // marked for another try.
    if (device.Write(*record) != 0) {
        last_problem_ = QStringLiteral("%1 answered: %2.").arg(chip_name, device.failure());
        prompts_.Message(owner,
                         QStringLiteral("The configuration could not be written to %1. Check the chip's "
                                        "cable and write again; the pages keep your edits.")
                             .arg(chip_name),
                         caption, PromptIcon::kWarning, last_problem_);
        emit status(QStringLiteral("Writing to %1 failed.").arg(chip_name));
        return false;
    }
    // What the chip holds now, read back: the pages are marked against it, not against what was
    // sent.
    std::optional<ConfigRecord> read_back;
    // The bytes were sent, but what the chip holds is unknown. The store keeps its old baseline
    // and the result is false, so the write is not reported as verified.
    if (device.Read(&read_back) != 0) {
        last_problem_ = QStringLiteral("%1 did not give its record back after the write: %2.")
                            .arg(chip_name, device.failure());
        prompts_.Message(owner,
                         QStringLiteral("The configuration was sent to %1, but the chip did not give it back "
                                        "for the check. Read the chip again to see what it holds.")
                             .arg(chip_name),
                         caption, PromptIcon::kWarning, last_problem_);
        emit status(
            QStringLiteral("Sent %1 bytes to %2; not verified: the chip did not give its record back.")
                .arg(record->record_length())
                .arg(chip_name));
        return false;
    }
    device.Close();
    // In these rows `before` is the value sent and `after` the value read back. The messages below
    // rely on that direction.
    const std::vector<ReviewChange> differ = ReviewChanges(*record, *read_back);
    // The baseline becomes what the chip returned, even where that differs from what was sent, so
    // later checks for edits compare with the chip's real content.
    store_.AdoptFromChip(*read_back, IdentityOf(*target, *read_back), ChipRecordOrigin::kWritten);
    NoteSeen(store_.chip());
    selection_ = store_.chip();
    if (differ.empty()) {
        Adopt(*read_back);
        emit status(QStringLiteral("%1 bytes written and verified on %2.")
                        .arg(record->record_length())
                        .arg(chip_name));
        return true;
    }
    // The pages keep what was meant to be written; the fields the chip holds otherwise stay marked.
    program_changes_.clear();
    if (pages_ != nullptr) {
        // The order matters: the first load makes the chip's values the ones to mark against, the
        // second puts the sent values on top. Swapped, the pages would end up showing the chip's
        // values.
        pages_->LoadPages(*read_back);
        pages_->LoadPages(*record, false);
    }
    // Adopt cannot be used here because it would leave the read-back record on the pages. The
    // history restart and the two signals it would have sent are therefore repeated by hand.
    StartHistory();
    emit recordChanged();
    emit chipsChanged();
    QStringList names;
    for (const ReviewChange &change : differ)
        names << QStringLiteral("%1: %2 (holds %3)").arg(change.field, change.before, change.after);
    last_problem_ = names.join(QLatin1Char('\n'));
    prompts_.Message(owner,
                     QStringLiteral("%1 holds other values than were written in %2. The fields stay "
                                    "marked; check them and write again.")
                         .arg(chip_name, FieldCount(differ.size())),
                     caption, PromptIcon::kWarning, last_problem_);
    emit status(QStringLiteral("Written to %1, but %2 read back %3: %4.")
                    .arg(chip_name, FieldCount(differ.size()),
                         differ.size() == 1 ? QStringLiteral("differs") : QStringLiteral("differ"),
                         differ.front().field));
    return false;
}

// --- files ------------------------------------------------------------------------------------

bool RecordController::Save(QWidget *owner, const QString &path) {
    const QString caption = QStringLiteral("Save To File");
    const std::optional<ConfigRecord> record = CheckedRecord(owner, caption, QStringLiteral("saved"));
    if (!record)
        return false;
    const zq::record::FileFormat format =
        IsJsonName(path) ? zq::record::FileFormat::kJson : zq::record::FileFormat::kRaw;
    const std::string bytes = zq::record::RecordFileBytes(*record, format);
    // QSaveFile writes to a temporary file and puts it in place of the target at commit, so a
    // failed save leaves an existing file as it was.
    QSaveFile file(path);
    // The order of the conditions matters: commit is reached only after the file opened and the
    // full number of bytes was accepted. A short write counts as a failure.
    const bool saved =
        file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit();
    if (!saved) {
        prompts_.Message(owner, QStringLiteral("The configuration could not be saved."), caption,
                         PromptIcon::kWarning, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    // Taken before NoteSaved changes the store, so the decision below rests on the source the
    // record had before the save.
    const bool from_file = store_.source() == RecordSource::kFile;
    store_.NoteSaved(*record, path);
    // For a record from a file, the saved file is now what the pages are compared with, so they
    // are loaded again and the history restarts. A record from a chip keeps its marks, since
    // saving has not brought the edits to the chip.
    if (from_file)
        Adopt(*record);
    emit chipsChanged();
    emit status(
        format == zq::record::FileFormat::kJson
            ? QStringLiteral("Saved the %1-byte record as JSON to %2.").arg(record->record_length()).arg(path)
            : QStringLiteral("Saved %1 bytes to %2.").arg(record->record_length()).arg(path));
    return true;
}

bool RecordController::SaveInteractively(QWidget *owner) {
    // With an output file from the command line no dialog appears, and repeated saves go to the
    // same path.
    if (output_file_)
        return Save(owner, *output_file_);
    const auto path = prompts_.SaveFileName(owner);
    if (!path)
        return false;
    return Save(owner, *path);
}

// Reads and checks the file before asking about edits, so a file that cannot be used does not make
// the user save or give up anything. The store changes only after the last question is answered.
bool RecordController::Open(QWidget *owner, const QString &path) {
    const QString caption = QStringLiteral("Read From File");
    RecordFileRead read = ReadRecordFile(path);
    if (read.unreadable) {
        prompts_.Message(owner, QStringLiteral("The file could not be opened."), caption,
                         PromptIcon::kWarning, read.problem);
        return false;
    }
    // A file that is not a whole record is refused: the record, the pages and their edits stay.
    std::optional<zq::record::RecordFile> &loaded = read.loaded;
    if (!loaded) {
        logger_.Log(false, false, " ReadFromFile: %s refused: %s", path.toLocal8Bit().constData(),
                    read.problem.toLocal8Bit().constData());
        prompts_.Message(owner,
                         QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."),
                         caption, PromptIcon::kWarning, read.problem);
        return false;
    }
    // A file can parse as a whole record and still allocate no channel. It is refused because
    // there would be no channel to show pages for.
    if (zq::record::ChannelCount(loaded->record) == 0) {
        prompts_.Message(
            owner,
            QStringLiteral("The file was not loaded: its record gives no channel a FIFO buffer, "
                           "so it configures no channel. Open a record with one to four channels."),
            caption, PromptIcon::kWarning,
            QStringLiteral("%1: FIFO Buffer of channel 1 is DISABLE.").arg(path));
        return false;
    }
    const QString summary =
        QStringLiteral("%1 holds a %2 record: %3.")
            .arg(QFileInfo(path).fileName(), QLatin1String(zq::record::FileFormatName(loaded->format)),
                 QString::fromStdString(zq::record::RecordSummary(loaded->record)));
    // Unsaved edits lead to the question with a save option, a record without edits to a plain
    // confirmation, and with no record yet the file is shown without asking.
    if (HasUnsavedEdits()) {
        switch (prompts_.AskUnsaved(owner,
                                    summary +
                                        QStringLiteral("\n\nThe configuration shown has edits that were "
                                                       "neither written to the device nor saved to a file."),
                                    caption)) {
        case UnsavedChoice::kSave:
            // A cancelled or failed save stops the load. Going on would discard the very edits the
            // user asked to keep.
            if (!SaveInteractively(owner))
                return false;
            break;
        case UnsavedChoice::kDiscard:
            break;
        case UnsavedChoice::kCancel:
            return false;
        }
    } else if (store_.has_record() &&
               !prompts_.Confirm(
                   owner, summary + QStringLiteral("\n\nShow it instead of the configuration shown now?"),
                   caption)) {
        return false;
    }
    const ConfigRecord &record = loaded->record;
    logger_.Log(false, false, "App struct size: %d, size in file: %d",
                static_cast<int>(record.layout() == zq::record::Layout::kCurrent
                                     ? zq::record::kRecordCapacity
                                     : zq::record::kLegacyRecordSize),
                static_cast<int>(record.record_length()));
    const QString what = QStringLiteral("Loaded %1 bytes (%2) from %3.")
                             .arg(record.record_length())
                             .arg(LayoutWords(record), path);
    store_.AdoptFromFile(record, path);
    // A chip the program chose for reading is no choice of where a file goes: with several chips,
    // the user picks one.
    if (!selection_by_user_ && watcher_.chips().size() > 1)
        selection_.reset();
    // The refresh in Adopt can reach OnChipsChanged, which selects a chip for a file's record when
    // exactly one is listed. With several, a selection dropped above stays empty until the user
    // picks.
    Adopt(record);
    emit status(what);
    return true;
}

bool RecordController::OpenInteractively(QWidget *owner) {
    const std::optional<QString> path = input_file_ ? input_file_ : prompts_.OpenFileName(owner);
    if (!path)
        return false;
    return Open(owner, *path);
}

// --- edits ------------------------------------------------------------------------------------

bool RecordController::HasUnsavedEdits() const {
    if (!store_.has_record() || pages_ == nullptr)
        return false;
    // Edits are found by comparing records, not by remembering keystrokes, so a field changed and
    // then set back to its old value does not count.
    ConfigRecord shown = store_.baseline();
    if (!pages_->StorePages(shown).empty())
        return true; // a value that cannot even be stored is an edit
    zq::record::ClearUnusedChannels(shown, std::min(pages_->ChannelPages(), zq::record::kChannelCount));
    // Codes of channels beyond the record's own count are cleared by any write, edited or not.
    ConfigRecord baseline = store_.baseline();
    // The shown record is cleared by the number of channel pages, the baseline by its own channel
    // count. Channels the baseline does use are kept in it, so going from 4 channels to 2 still
    // shows up as an edit.
    zq::record::ClearUnusedChannels(baseline, zq::record::ChannelCount(baseline));
    return shown != baseline;
}

// True means that the caller may replace what is shown: there are no edits, the user discards
// them, or they were saved. Choosing to save and then cancelling or failing gives false.
bool RecordController::MayReplaceEdits(QWidget *owner, const QString &caption) {
    if (!HasUnsavedEdits())
        return true;
    QString text =
        QStringLiteral("The configuration shown has edits that were neither written to the device nor "
                       "saved to a file.");
    // A record from a chip still counts as edited after it was saved to a file, because the chip
    // does not hold it. The general text would then wrongly say that it was not saved.
    if (store_.source() == RecordSource::kChip && !store_.saved_to().isEmpty()) {
        text = QStringLiteral(
                   "The configuration shown differs from what %1 holds: it was not written to the chip. "
                   "It was last saved to %2.")
                   .arg(store_.chip().Describe(), store_.saved_to());
    }
    switch (prompts_.AskUnsaved(owner, text, caption)) {
    case UnsavedChoice::kSave:
        return SaveInteractively(owner);
    case UnsavedChoice::kDiscard:
        return true;
    case UnsavedChoice::kCancel:
        break;
    }
    return false;
}

void RecordController::RevertAll() {
    if (!store_.has_record())
        return;
    // A step of the history like any edit: Undo brings the edits back.
    program_changes_.clear();
    if (pages_ != nullptr)
        pages_->LoadPages(store_.baseline());
    // Has to follow LoadPages: NoteEdit takes the record from the pages, and called earlier it
    // would note the state before the revert.
    NoteEdit(QStringLiteral("Revert All Changes"));
    emit recordChanged();
    emit chipsChanged();
    emit status(QStringLiteral("Every field shows what %1 holds again.")
                    .arg(store_.source() == RecordSource::kFile ? QFileInfo(store_.file()).fileName()
                                                                : store_.chip().Describe()));
}

// Keeps one note per field: a later change by the program replaces the earlier one together with
// its reason. `page` and `label` must read as they do in the review rows, or ProgramCallouts finds
// no match.
void RecordController::NoteProgramChange(QWidget *field, const QString &page, const QString &label,
                                         const QString &reason) {
    program_changes_.erase(std::remove_if(program_changes_.begin(), program_changes_.end(),
                                          [field](const ProgramChange &c) { return c.field == field; }),
                           program_changes_.end());
    program_changes_.push_back({field, page, label, reason});
    emit programChangeNoted(field, reason);
}

// --- undo and redo ----------------------------------------------------------------------------

std::optional<ConfigRecord> RecordController::Staged() const {
    if (!store_.has_record() || pages_ == nullptr)
        return std::nullopt;
    ConfigRecord shown = store_.baseline();
    // Checks only that each value can be stored, not the buffer allocation as Gather does. Steps
    // on the way to a valid allocation can therefore still be undone.
    if (!pages_->StorePages(shown).empty())
        return std::nullopt;
    zq::record::ClearUnusedChannels(shown, std::min(pages_->ChannelPages(), zq::record::kChannelCount));
    return shown;
}

// Makes the current pages the state that edits are counted from. If there is no record, or the
// pages hold a value that cannot be stored, the history is emptied so that no step of an earlier
// record can be brought back.
void RecordController::StartHistory() {
    if (const std::optional<ConfigRecord> shown = Staged())
        history_.Start(*shown);
    else
        history_.Clear();
    emit historyChanged();
}

// Call it after the pages changed, as the step is taken from them. While a field holds a value
// that cannot be stored, no step is noted, and the next valid state takes in what changed
// meanwhile.
void RecordController::NoteEdit(const QString &what) {
    const std::optional<ConfigRecord> shown = Staged();
    if (shown && history_.Record(*shown, what))
        emit historyChanged();
}

bool RecordController::Undo() {
    if (history_.UndoStep() == nullptr || pages_ == nullptr)
        return false;
    // Copied before history_.Undo() moves the position, because UndoStep describes the step at the
    // current position and the signal and status below still need this one.
    const orvane::EditStep step = *history_.UndoStep();
    // The false keeps the marks against the baseline, so a field undone to a value the chip or
    // file does not hold is still shown as changed.
    pages_->LoadPages(*history_.Undo(), false);
    emit historyChanged();
    emit fieldRestored(step.page, step.field);
    emit status(QStringLiteral("Undone: %1 (%2).").arg(step.what, step.page));
    return true;
}

bool RecordController::Redo() {
    if (history_.RedoStep() == nullptr || pages_ == nullptr)
        return false;
    // Copied for the same reason as in Undo: after history_.Redo() the next step to redo is a
    // different one.
    const orvane::EditStep step = *history_.RedoStep();
    pages_->LoadPages(*history_.Redo(), false);
    emit historyChanged();
    emit fieldRestored(step.page, step.field);
    emit status(QStringLiteral("Redone: %1 (%2).").arg(step.what, step.page));
    return true;
}

// --- compare ----------------------------------------------------------------------------------

std::optional<ConfigRecord> RecordController::RecordOnChip(const ChipEntry &chip) {
    // Reads the chip for comparison only: store, selection, pages and history stay untouched,
    // unlike in ReadChip. The caller has to show last_problem_ when nothing is returned.
    DeviceCommunication device(logger_);
    if (device.Open(chip) != 0) {
        last_problem_ =
            QStringLiteral("%1 could not be opened: %2.").arg(DescribeChip(chip), device.failure());
        return std::nullopt;
    }
    std::optional<ConfigRecord> record;
    if (device.Read(&record) != 0) {
        last_problem_ =
            QStringLiteral("%1 did not give its record: %2.").arg(DescribeChip(chip), device.failure());
        return std::nullopt;
    }
    device.Close();
    return record;
}

// Asks for both sides and then reads them, and changes neither the store nor the pages. True means
// that the comparison was shown, whether or not the records differ.
bool RecordController::Compare(QWidget *owner) {
    const QString caption = QStringLiteral("Compare Records");
    if (!store_.has_record()) {
        prompts_.Message(owner,
                         QStringLiteral("Nothing was compared: no configuration has been read or loaded yet. "
                                        "Read a chip or open a file, then compare again."),
                         caption, PromptIcon::kWarning);
        return false;
    }
    watcher_.Refresh();
    // The left side: what is shown, or the chip it came from; the right side: a file or a chip.
    // Each is asked for on its own, with short buttons.
    struct Side {
        QString name;
        QString button;
        std::optional<ChipEntry> chip; // none: what is shown (left) or a file (right)
    };
    const QString from = store_.source() == RecordSource::kFile ? QFileInfo(store_.file()).fileName()
                                                                : store_.chip().Describe();
    std::vector<Side> lefts{
        {QStringLiteral("What is shown (from %1)").arg(from), QStringLiteral("What Is Shown"), std::nullopt}};
    // The chip is offered only while it is on the bus. For a record from a file, or with the chip
    // away, the list keeps one entry and the first question is skipped.
    if (const std::optional<ChipEntry> source = SourceChipOnBus())
        lefts.push_back({DescribeChip(*source), DescribeChip(*source), source});
    std::size_t left_index = 0;
    if (lefts.size() > 1) {
        const int picked = prompts_.Choose(
            owner,
            QStringLiteral("Compare what is shown (with your edits), or the record %1 holds now?")
                .arg(lefts[1].name),
            caption, {lefts[0].button, lefts[1].button});
        if (picked < 0)
            return false;
        left_index = static_cast<std::size_t>(picked);
    }
    const Side left = lefts[left_index];
    std::vector<Side> rights{{QStringLiteral("a file"), QStringLiteral("A File..."), std::nullopt}};
    for (const ChipEntry &chip : watcher_.chips()) {
        // Leaves out the chip already on the left, which would be compared with itself. When the
        // left side is what is shown, the source chip stays on offer, so edits can be compared
        // with what it holds now.
        if (!left.chip || chip.serial != left.chip->serial || chip.path != left.chip->path)
            rights.push_back({DescribeChip(chip), DescribeChip(chip), chip});
    }
    QStringList buttons;
    for (const Side &right : rights)
        buttons << right.button;
    const int picked =
        prompts_.Choose(owner,
                        QStringLiteral("Compare %1 with:")
                            .arg(left.chip ? left.name : QStringLiteral("what is shown (from %1)").arg(from)),
                        caption, buttons);
    if (picked < 0 || static_cast<std::size_t>(picked) >= rights.size())
        return false;
    const Side right = rights[static_cast<std::size_t>(picked)];

    std::optional<ConfigRecord> left_record;
    if (left.chip)
        left_record = RecordOnChip(*left.chip);
    else
        left_record = CheckedRecord(owner, caption, QStringLiteral("compared"));
    if (left.chip && !left_record) {
        prompts_.Message(
            owner,
            QStringLiteral("Nothing was compared. %1 Check the chip, then compare again.").arg(last_problem_),
            caption, PromptIcon::kWarning, last_problem_);
        return false;
    }
    // CheckedRecord has already told the user what is wrong, so this return is silent.
    // RecordOnChip shows nothing itself, which is why the chip case above has a message of its
    // own.
    if (!left_record)
        return false;

    orvane::RecordComparison comparison;
    comparison.left = left.name;
    std::optional<ConfigRecord> right_record;
    if (right.chip) {
        comparison.right = right.name;
        right_record = RecordOnChip(*right.chip);
        if (!right_record) {
            prompts_.Message(owner,
                             QStringLiteral("Nothing was compared. %1 Check the chip, then compare again.")
                                 .arg(last_problem_),
                             caption, PromptIcon::kWarning, last_problem_);
            return false;
        }
    } else {
        const std::optional<QString> path = prompts_.OpenFileName(owner);
        if (!path)
            return false;
        RecordFileRead read = ReadRecordFile(*path);
        // Covers both kinds of failure, and `unreadable` merely picks the wording. A record that
        // gives no channel a buffer is accepted here, although Open refuses it, because it is
        // compared and not loaded.
        if (!read.loaded) {
            prompts_.Message(owner,
                             read.unreadable
                                 ? QStringLiteral("Nothing was compared: the file could not be opened.")
                                 : QStringLiteral("Nothing was compared: the file is not a ZQ312 "
                                                  "configuration record. Choose a raw or JSON record file."),
                             caption, PromptIcon::kWarning, read.problem);
            return false;
        }
        comparison.right = QFileInfo(*path).fileName();
        right_record = std::move(read.loaded->record);
    }
    // Left is passed first, so in the rows `before` is the left side's value and `after` the right
    // side's.
    comparison.differences = ReviewChanges(*left_record, *right_record);
    // Counted before the comparison is moved into the dialog below, after which it must not be
    // read.
    const std::size_t differ = comparison.differences.size();
    emit status(
        differ == 0
            ? QStringLiteral("%1 and %2 hold the same configuration.").arg(comparison.left, comparison.right)
            : QStringLiteral("%1 and %2 differ in %3.")
                  .arg(comparison.left, comparison.right, FieldCount(differ)));
    orvane::CompareDialog dialog(std::move(comparison), prompts_, owner);
    prompts_.RunDialog(dialog);
    return true;
}

} // namespace orvane
