// SPDX-License-Identifier: MIT
#include "configurator/pages/record_transfer.h"

#include <QFile>
#include <QMetaObject>
#include <vector>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "config_record/record_checks.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/device_communication.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/child_property_page.h"
#include "configurator/pages/config_sheet.h"
#include "configurator/pages/edit_signals.h"
#include "configurator/pages/problem_report.h"

namespace {

using zq::record::ConfigRecord;

const QString kNoRecordText = QStringLiteral("No configuration has been read or loaded yet.");

// Why the last device call failed. Success does not clear it, so it has meaning only right after a
// failure.
QString g_device_problem;

QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString LayoutWords(const ConfigRecord &record) {
    return record.layout() == zq::record::Layout::kCurrent ? QStringLiteral("current layout")
                                                           : QStringLiteral("legacy layout");
}

// Without a main window the text is dropped.
void Status(const QString &text) {
    if (ConfigSheet *sheet = ConfigSheet::Main())
        sheet->ShowStatus(text);
}

// Makes `record` the active record and loads it into every page: page 0 first (which brings the
// channel pages into line with the record), then each channel page.
void AdoptAndLoad(ConfigSheet &sheet, ConfigRecord record, const char *source) {
    // Taken before the move below, after which the parameter no longer reliably holds the record.
    const std::uint16_t length = record.record_length();
    Records().Adopt(std::move(record));
    // Asked after Adopt, so it describes the new record and not the one it replaced.
    const bool current = Records().is_current_layout();
    LogLine(false, false, "App struct size: %d, size %s: %d",
            static_cast<int>(current ? zq::record::kRecordCapacity : zq::record::kLegacyRecordSize), source,
            static_cast<int>(length));
    // The pages load from the store's copy, the same one HasUnsavedEdits later compares them with.
    const ConfigRecord &active = Records().active();
    sheet.Page(0)->Load(active);
    // The page count is asked for after page 0 has loaded, so the loop covers the channel pages as
    // they stand for this record.
    for (int i = 1; i < sheet.PageCount(); ++i)
        sheet.Page(i)->Load(active);
    // Comes last: the mark is worked out from what the pages show, and until all are loaded they
    // would differ from the active record.
    UpdateModifiedMark();
}

// The allocation checks of a record about to leave the program; false after saying why.
bool AllocationAccepted(const ConfigRecord &record) {
    std::string_view text;
    switch (zq::record::CheckAllocation(record)) {
    case zq::record::AllocationCheck::kOk:
        return true;
    case zq::record::AllocationCheck::kFifoTotalNotFull:
        text = zq::record::texts::kFifoTotalNotFull;
        break;
    case zq::record::AllocationCheck::kBurstNotFull:
        text = zq::record::texts::kBurstNotFull;
        break;
    }
    Prompts().Message(
        nullptr, FromView(text), QStringLiteral("Channel"), PromptIcon::kNone,
        QStringLiteral("Pages: the FIFO Channel pages\nFields: FIFO Buffer and Burst Buffer, set together "
                       "in Buffer Settings"));
    return false;
}

// The gathered record, checked as for writing; nothing after a refusal has been shown.
std::optional<ConfigRecord> CheckedRecord(ConfigSheet &sheet) {
    // Stays empty when there is no active record, so an empty result has two causes; a message box
    // is shown here only for a refused value.
    std::optional<PageProblem> problem;
    std::optional<ConfigRecord> record = GatherRecord(sheet, &problem);
    if (!record) {
        if (problem)
            ShowProblem(*problem);
        return std::nullopt;
    }
    // The allocation is checked after all pages have stored, since it concerns the record as a
    // whole. GatherRecord leaves this check out, so HasUnsavedEdits can use it without any
    // message.
    if (!AllocationAccepted(*record))
        return std::nullopt;
    return record;
}

} // namespace

bool IsCurrentLayout() {
    return Records().is_current_layout();
}

QString LastDeviceProblem() {
    return g_device_problem;
}

// Lets the pages store into a copy, in page order, and stops at the first refusal. The half-filled
// copy is then dropped and the active record stays as it was. `problem` must not be null, as a
// refusal is written through it.
std::optional<ConfigRecord> GatherRecord(ConfigSheet &sheet, std::optional<PageProblem> *problem) {
    if (!Records().has_active())
        return std::nullopt;
    // Starting from the active record keeps the values that no page writes.
    ConfigRecord record = Records().active();
    for (int i = 0; i < sheet.PageCount(); ++i) {
        if (auto refused = sheet.Page(i)->Store(record)) {
            *problem = std::move(refused);
            return std::nullopt;
        }
    }
    // Page 0 is not a channel page, so the channel count is one less than the page count: five
    // pages leave four channels in use.
    zq::record::ClearUnusedChannels(record, sheet.PageCount() - 1);
    return record;
}

// Answers 1 when there is no main window or the device cannot be opened, and shows no message for
// either. A missing record, a refused value, a declined question and a failed write have been
// dealt with in front of the user and answer 0, so 0 does not mean that the record was written.
int WriteToDevice(QWidget *owner) {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr) {
        LogLine(false, false, " WriteToDevice: Could not get the handle to the main window");
        return 1;
    }
    // Nothing to write before a record exists: the pages' start values are no record.
    if (!Records().has_active()) {
        Prompts().Message(owner, kNoRecordText, QStringLiteral("Write Configuration"), PromptIcon::kWarning);
        return 0;
    }
    // Gathering and checking come before the device is opened, so a refused record causes no
    // device traffic.
    const std::optional<ConfigRecord> record = CheckedRecord(*sheet);
    if (!record)
        return 0;
    const QString device_name = DeviceDescription(Records());
    CDeviceCommunication device;
    if (device.Open(Records()) != 0) {
        g_device_problem = QStringLiteral("%1 could not be opened: %2.").arg(device_name, device.failure());
        LogLine(false, false, " WriteToDevice: Could not get open the device");
        return 1;
    }
    // A record of the other layout goes to the chip only when the user says so.
    std::optional<ConfigRecord> on_chip;
    // The question depends on a successful read; when the read fails, the write goes ahead without
    // it.
    if (device.Read(&on_chip) == 0 && on_chip->layout() != record->layout()) {
        const QString question =
            QStringLiteral(
                "The device holds a %1-byte record (%2), but this configuration is a %3-byte record (%4). "
                "Write it to the device anyway?")
                .arg(on_chip->record_length())
                .arg(LayoutWords(*on_chip))
                .arg(record->record_length())
                .arg(LayoutWords(*record));
        if (!Prompts().Confirm(owner, question, QStringLiteral("Write Configuration"))) {
            Status(QStringLiteral("Nothing was written."));
            return 0;
        }
    }
    // On failure the record is not adopted: the active record stays as it was, and the edits on
    // the pages still count as unsaved.
    if (device.Write(*record) != 0) {
        g_device_problem = QStringLiteral("%1 answered %2.").arg(device_name, device.failure());
        Prompts().Message(owner, QStringLiteral("The configuration could not be written to the device."),
                          QStringLiteral("Write Configuration"), PromptIcon::kWarning, g_device_problem);
        UpdateModifiedMark();
        return 0;
    }
    device.Close();
    // The written record becomes the one edits are measured against, which clears the modified
    // mark. The pages need no reload, because the record was gathered from them.
    Records().Adopt(*record);
    Status(QStringLiteral("Wrote %1 bytes to %2.").arg(record->record_length()).arg(device_name));
    UpdateModifiedMark();
    return 0;
}

// Answers 1 for any failure, with no message box and with the pages and active record untouched.
// It replaces edits without asking; MayReplaceEdits is the question to put first.
int ReadFromDevice() {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr) {
        LogLine(false, false, " ReadFromDevice: Could not get the handle to the main window");
        return 1;
    }
    // Loading may change the number of pages, so the page in front is remembered and selected
    // again afterwards.
    const int remembered = sheet->ActiveIndex();
    const QString device_name = DeviceDescription(Records());
    CDeviceCommunication device;
    if (device.Open(Records()) != 0) {
        g_device_problem = QStringLiteral("%1 could not be opened: %2.").arg(device_name, device.failure());
        LogLine(false, false, " ReadFromDevice: Could not open the device");
        return 1;
    }
    std::optional<ConfigRecord> record;
    if (device.Read(&record) != 0) {
        g_device_problem = QStringLiteral("%1 answered %2.").arg(device_name, device.failure());
        LogLine(false, false, " ReadFromDevice: Could not read from the device");
        return 1;
    }
    device.Close();
    // Composed before the record is moved away, but shown only once the pages have loaded.
    const QString what = QStringLiteral("Read %1 bytes (%2) from %3.")
                             .arg(record->record_length())
                             .arg(LayoutWords(*record), device_name);
    AdoptAndLoad(*sheet, std::move(*record), "in device");
    // With page 5 in front and only three pages left after the load, the last one, 2, is selected.
    sheet->SetActivePage(std::min(remembered, sheet->PageCount() - 1));
    Status(what);
    return 0;
}

// Answers 0 only once the file is written and the record adopted. Every failure answers 1 after
// the user has been told, so callers need not add a message.
int SaveToFile(QWidget *owner, const QString &path) {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr || !Records().has_active()) {
        Prompts().Message(owner, kNoRecordText, QStringLiteral("Save To File"), PromptIcon::kWarning);
        return 1;
    }
    const std::optional<ConfigRecord> record = CheckedRecord(*sheet);
    if (!record)
        return 1;
    QFile file(path);
    const auto image = record->Image();
    // The steps run in order and stop at the first failure. A short write counts as one, and flush
    // hands buffered bytes to the system so that an error there is noticed before the record is
    // adopted.
    const bool saved = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(reinterpret_cast<const char *>(image.data()),
                                  static_cast<qint64>(image.size())) == static_cast<qint64>(image.size()) &&
                       file.flush();
    if (!saved) {
        Prompts().Message(owner, QStringLiteral("The configuration could not be saved."),
                          QStringLiteral("Save To File"), PromptIcon::kWarning,
                          QStringLiteral("%1: %2").arg(path, file.errorString()));
        return 1;
    }
    file.close();
    // From here on the saved record is what edits are compared with, just as after a write to the
    // device.
    Records().Adopt(*record);
    Status(QStringLiteral("Saved %1 bytes to %2.").arg(record->record_length()).arg(path));
    UpdateModifiedMark();
    return 0;
}

// Like ReadFromDevice, it does not ask about unsaved edits. Unlike it, it shows a message itself
// when the file cannot be opened or is refused.
int ReadFromFile(QWidget *owner, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Prompts().Message(owner, QStringLiteral("The file could not be opened."),
                          QStringLiteral("Read From File"), PromptIcon::kWarning,
                          QStringLiteral("%1: %2").arg(path, file.errorString()));
        return 1;
    }
    // One byte more than a record can hold shows a file that is too long.
    const QByteArray bytes = file.read(static_cast<qint64>(zq::record::kRecordCapacity) + 1);
    file.close();
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr) {
        LogLine(false, false, " ReadFromFile: Could not get the handle to the main window");
        return 1;
    }
    // A file that is not exactly one record is refused as a whole: the active record, the pages
    // and their edits stay as they were.
    std::string reason;
    std::optional<ConfigRecord> record = zq::record::AcceptRecordFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())),
        &reason);
    // The reason goes both to the log and into the message's details.
    if (!record) {
        LogLine(false, false, " ReadFromFile: %s refused: %s", path.toLocal8Bit().constData(),
                reason.c_str());
        Prompts().Message(owner,
                          QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."),
                          QStringLiteral("Read From File"), PromptIcon::kWarning,
                          QStringLiteral("%1: %2.").arg(path, QString::fromStdString(reason)));
        return 1;
    }
    // The same steps as after a device read: remember the page, compose the status while the
    // record is still held, load, then select the page within the new count.
    const int remembered = sheet->ActiveIndex();
    const QString what = QStringLiteral("Loaded %1 bytes (%2) from %3.")
                             .arg(record->record_length())
                             .arg(LayoutWords(*record), path);
    AdoptAndLoad(*sheet, std::move(*record), "in file");
    sheet->SetActivePage(std::min(remembered, sheet->PageCount() - 1));
    Status(what);
    return 0;
}

// With the command-line flag set no dialog appears: the output file given there is used, and
// without one the answer is 1. A cancelled dialog also answers 1, so MayReplaceEdits takes it as
// not saved.
int SaveInteractively(QWidget *owner) {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet != nullptr && sheet->command_line_flag) {
        if (!sheet->output_file)
            return 1;
        return SaveToFile(owner, QString::fromLocal8Bit(sheet->output_file->c_str()));
    }
    const auto path = Prompts().SaveFileName(owner);
    if (!path)
        return 1;
    return SaveToFile(owner, *path);
}

// Compares what the pages would store now with the active record, so an edit that is typed back to
// its old value no longer counts. Without a main window or an active record there is nothing to
// lose, and the answer is false.
bool HasUnsavedEdits() {
    ConfigSheet *sheet = ConfigSheet::Main();
    if (sheet == nullptr || !Records().has_active())
        return false;
    // Filled on a refusal but not shown: this check runs in the background while the user is still
    // typing.
    std::optional<PageProblem> problem;
    const std::optional<ConfigRecord> shown = GatherRecord(*sheet, &problem);
    if (!shown)
        return true; // a value that cannot even be stored is an edit
    // Codes of channels beyond the record's own count are cleared by any write, edited or not.
    ConfigRecord baseline = Records().active();
    zq::record::ClearUnusedChannels(baseline, zq::record::ChannelCount(baseline));
    return *shown != baseline;
}

// Gathers the whole record from all pages each time, which is why InstallEditGuards bundles bursts
// of edits into one call.
void UpdateModifiedMark() {
    if (ConfigSheet *sheet = ConfigSheet::Main())
        sheet->setWindowModified(HasUnsavedEdits());
}

// True when the caller may go on to replace or drop what the pages show: nothing was edited, the
// edits were saved, or the user discarded them.
bool MayReplaceEdits(QWidget *owner, const QString &caption) {
    // Worked out once and used for both the mark and the decision, which spares a second
    // gathering.
    const bool edited = HasUnsavedEdits();
    if (ConfigSheet *sheet = ConfigSheet::Main())
        sheet->setWindowModified(edited);
    if (!edited)
        return true;
    switch (Prompts().AskUnsaved(
        owner,
        QStringLiteral("The configuration shown has edits that were neither written to the "
                       "device nor saved to a file."),
        caption)) {
    case UnsavedChoice::kSave:
        // A save that fails or is cancelled keeps the edits and stops the caller.
        return SaveInteractively(owner) == 0;
    case UnsavedChoice::kDiscard:
        return true;
    case UnsavedChoice::kCancel:
        break;
    }
    return false;
}

void InstallEditGuards(ConfigSheet &sheet) {
    // Edits come in bursts (a load sets every control): one update after the burst is enough.
    static const char *const kPending = "modifiedMarkPending";
    // The first edit of a burst sets the flag and queues an update; the rest see the flag and
    // return. A load that sends 40 signals thus leads to one update, run when control is back in
    // the event loop. With the sheet as context, the connection and the queued call end with it,
    // so the captured reference does not outlive it.
    QObject::connect(&EditSignals::Instance(), &EditSignals::edited, &sheet, [&sheet] {
        if (sheet.property(kPending).toBool())
            return;
        sheet.setProperty(kPending, true);
        QMetaObject::invokeMethod(
            &sheet,
            [&sheet] {
                // Cleared before the update, so that an edit arriving during it queues another
                // one.
                sheet.setProperty(kPending, false);
                UpdateModifiedMark();
            },
            Qt::QueuedConnection);
    });
    // Closing asks the same question as replacing the record, with saving, discarding and
    // cancelling as the choices.
    sheet.SetCloseGuard([&sheet] { return MayReplaceEdits(&sheet, QStringLiteral("Orvane")); });
}
