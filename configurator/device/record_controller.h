// SPDX-License-Identifier: MIT
// RecordController: the one object that moves the configuration record between the chip, files
// and the pages. It owns the record (RecordStore), knows the chips on the bus (ChipWatcher) and
// which chip the record came from, and carries out every operation the window offers: read,
// check, review and write, open and save, compare, and undo and redo of edits (it keeps their
// history as whole records). The pages only show and take back values; the window hands them to
// the controller through RecordPages.
//
// A write goes to the chip the record was read from. When that chip is not on the bus, or the
// chip picker selects another one, the user is told which and asked; when the source chip left
// and nothing else is selected, Write waits until it returns. Before anything is sent, the chip's
// current record is read (a chip that does not give it is not written) and every change is shown
// for review; the write happens only from the review.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "config_record/record.h"
#include "configurator/device/chip_identity.h"
#include "configurator/device/chip_watcher.h"
#include "configurator/device/field_problem.h"
#include "configurator/device/record_history.h"
#include "configurator/device/record_store.h"
#include "configurator/device/retry_timer.h"
#include "configurator/dialogs/review_dialog.h"

class QWidget;

namespace orvane {

class Logger;
class RecordPages;
class UserPrompts;

class RecordController : public QObject {
    Q_OBJECT
public:
    // The auxiliary interface switch reads the chip this often, this far apart, while it waits.
    static constexpr int kAuxiliaryAttempts = 10;
    static constexpr std::chrono::milliseconds kAuxiliaryInterval{1000};

    // `clock` times the auxiliary switch's retries; the event loop's timers without one.
    RecordController(UserPrompts &prompts, Logger &logger, RetryClock *clock = nullptr,
                     QObject *parent = nullptr);
    ~RecordController() override;

    // The window that shows the record; set once, before any operation.
    void AttachPages(RecordPages *pages) { pages_ = pages; }

    UserPrompts &prompts() const { return prompts_; }
    Logger &logger() const { return logger_; }
    ChipWatcher &watcher() { return watcher_; }
    const RecordStore &store() const { return store_; }
    bool IsCurrentLayout() const { return store_.is_current_layout(); }

    // Files named on the command line: "Read From File" opens the input file and "Save To File"
    // saves to the output file without a file dialog; an operation whose file was not named asks
    // for one.
    void SetCommandLineFiles(std::optional<QString> input, std::optional<QString> output);

    // --- chips -------------------------------------------------------------------------
    // The chip the picker selects (kept while it is away, selected again when it returns).
    void SelectChip(const ChipEntry &chip);
    std::optional<ChipEntry> SelectedChip() const;
    // The chip the record was read from (or last written to), when it is on the bus now.
    std::optional<ChipEntry> SourceChipOnBus() const;
    // Whether Write has a chip to go to: the source chip, or one the picker selects.
    bool CanWrite() const;
    // Where the record came from and whether that chip is here, for the window's status.
    QString SourceText() const;
    bool SourceChipMissing() const;

    // --- operations ----------------------------------------------------------------------
    enum class ReadOutcome { kRead, kNoChip, kFailed, kKept };
    // Reads the selected chip (the only chip when none is selected) and shows its record. Asks
    // nothing and reports nothing: the caller tells the user, with LastProblem().
    ReadOutcome ReadChip();
    // Read Configuration: asks before it replaces edits, reads, and tells the user why nothing was
    // read. A chip that shows only its camera offers the Auxiliary Interface switch
    // (auxiliaryOffered).
    ReadOutcome ReadInteractively(QWidget *owner);
    // The Auxiliary Interface switch. On: reads the chip, or asks it through its camera's
    // extension unit to bring its configuration interface up and reads it until it answers (at
    // most kAuxiliaryAttempts times, kAuxiliaryInterval apart; auxiliaryWaiting and
    // auxiliaryFinished tell how it goes). Off: reads the chip and shows Interrupt bInterval 0.
    // The values the switch sets are shown as set by orvane; `page_open` says whether the pages
    // were in use already (then an "on" that reads at once sets nothing).
    enum class AuxiliaryResult { kKept, kUp, kWaiting, kOff, kNoChip };
    AuxiliaryResult SwitchAuxiliary(QWidget *owner, bool on, bool page_open);
    void CancelAuxiliaryWait() { auxiliary_retry_.Cancel(); }
    bool AuxiliaryWaiting() const { return auxiliary_retry_.running(); }

    // Why the last read or write failed, naming the chip.
    const QString &LastProblem() const { return last_problem_; }

    // Checks, reviews and writes; reports every outcome itself. True when the chip now holds what
    // the pages show.
    bool Write(QWidget *owner);
    // Every problem of what the pages show, listed (or "no problems"); true when there is none.
    bool Check(QWidget *owner);
    // Checks and saves to `path`: JSON for a name ending in ".json", the raw record otherwise.
    bool Save(QWidget *owner, const QString &path);
    // Save To File with the command line's output name, or the file the user picks.
    bool SaveInteractively(QWidget *owner);
    // Checks the file whole, summarises it, asks before it replaces what is shown, and shows it.
    bool Open(QWidget *owner, const QString &path);
    // Read From File with the command line's input name, or the file the user picks.
    bool OpenInteractively(QWidget *owner);

    // True when the pages show something other than the record's source holds.
    bool HasUnsavedEdits() const;
    // Before something replaces what the pages show: true when nothing would be lost, or when the
    // user chose to save (and the save worked) or to discard.
    bool MayReplaceEdits(QWidget *owner, const QString &caption);
    // Shows the source's record again on every page.
    void RevertAll();

    // Compare: the record shown, or the chip it came from, against a file or another chip, side by
    // side in a CompareDialog. The user picks the two sides; false when nothing was compared.
    bool Compare(QWidget *owner);

    // --- undo and redo --------------------------------------------------------------------------
    // The pages were edited: what they show now is a step of the history (when it can be stored),
    // named `what` ("Revert All Changes"), or after the fields it changed.
    void NoteEdit(const QString &what = QString());
    // Shows the record before the last step (after the next one), and names the field for the
    // window to show (fieldRestored). False when there is no such step.
    bool Undo();
    bool Redo();
    const orvane::RecordHistory &history() const { return history_; }

    // Tells the status line.
    void ShowStatus(const QString &text) { emit status(text); }

    // A value the program set by itself (not the user): named in the review and marked.
    void NoteProgramChange(QWidget *field, const QString &page, const QString &label, const QString &reason);
    struct ProgramChange {
        QPointer<QWidget> field;
        QString page;
        QString label;
        QString reason;
    };
    const std::vector<ProgramChange> &program_changes() const { return program_changes_; }

signals:
    // A record was read, loaded or written, or a record that came from a file was saved.
    void recordChanged();
    // The chips on the bus changed, or the selection or the record's source did.
    void chipsChanged();
    // The outcome of an operation, for the status line.
    void status(const QString &text);
    // Read Configuration found the chip's camera but not its configuration interface.
    void auxiliaryOffered();
    // The auxiliary switch waits for the chip: before each read, numbered from 1 (0: the request
    // was sent).
    void auxiliaryWaiting(int attempt, int attempts);
    // The wait is over; on kSucceeded the record is read and the switch's values are shown.
    void auxiliaryFinished(RetryOutcome outcome);
    // A value was set by the program (see NoteProgramChange).
    void programChangeNoted(QWidget *field, const QString &reason);
    // What Undo and Redo would do changed.
    void historyChanged();
    // Undo or Redo put back the field `label` on `page`.
    void fieldRestored(const QString &page, const QString &label);

private:
    std::optional<zq::record::ConfigRecord> Gather(std::vector<FieldProblem> *problems) const;
    void ShowProblems(QWidget *owner, const std::vector<FieldProblem> &problems, const QString &intro);
    std::optional<zq::record::ConfigRecord> CheckedRecord(QWidget *owner, const QString &caption,
                                                          const QString &done);
    std::optional<ChipEntry> WriteTarget(QWidget *owner);
    QStringList ProgramCallouts(std::vector<ReviewChange> &changes) const;
    void Adopt(zq::record::ConfigRecord record);
    // What the pages show, as the record a write would send; nullopt while a value cannot be stored.
    std::optional<zq::record::ConfigRecord> Staged() const;
    // What the pages show now is where the history starts.
    void StartHistory();
    // The record of `chip` as it holds it now; nullopt with last_problem_ set when it gives none.
    std::optional<zq::record::ConfigRecord> RecordOnChip(const ChipEntry &chip);
    void OnAuxiliaryWaitFinished(RetryOutcome outcome);
    // Shows the record with `change` applied, naming the General Config fields it sets and why.
    void ShowProgramValues(const std::function<void(zq::record::ConfigRecord &)> &change,
                           const QStringList &labels, const QString &reason);
    // Every chip seen since start, with the serial number its record holds once read or written.
    void NoteSeen(const ChipIdentity &chip);
    // "Two chips would share it" for every chip seen since start (on the bus or not) other than
    // `target` that has `serial`.
    QStringList SharedSerialCallouts(const QString &serial, const ChipEntry &target) const;
    void OnChipsChanged();

    UserPrompts &prompts_;
    Logger &logger_;
    RecordPages *pages_ = nullptr;
    ChipWatcher watcher_;
    RecordStore store_;
    std::optional<ChipIdentity> selection_;
    bool selection_by_user_ = false; // picked in the list (or the chip read), not chosen for reading
    std::optional<QString> input_file_;
    std::optional<QString> output_file_;
    QString last_problem_;
    std::vector<ProgramChange> program_changes_;
    std::vector<ChipIdentity> seen_chips_;
    EventLoopClock event_loop_clock_;
    RetryTimer auxiliary_retry_;
    orvane::RecordHistory history_;
};

} // namespace orvane
