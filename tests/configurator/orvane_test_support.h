// SPDX-License-Identifier: MIT
// Support for configurator tests: prompts that record instead of showing windows, a running
// QApplication, records built field by field, and a fixture with the main sheet and its General
// Config page in a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include <QDialog>
#include <QString>
#include <functional>
#include <QWidget>
#include <QLineEdit>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_record/config_record.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/dialogs/problem_list_dialog.h"
#include "configurator/dialogs/review_dialog.h"
#include "configurator/pages/common_config.h"
#include "configurator/window/orvane_window.h"
#include "tests/library/virtual_chip_fixture.h"

class ChannelConfig;

// Readable QStrings in test failures.
inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace orvane::test {

struct ShownMessage {
    QString text;
    QString caption;
    PromptIcon icon;
    bool owned;
    QString detail;
};

// A question the program asked: its text and caption, and how it was answered.
struct AskedQuestion {
    QString text;
    QString caption;
};

class RecordingPrompts : public UserPrompts {
public:
    void Message(QWidget *owner, const QString &text, const QString &caption, PromptIcon icon,
                 const QString &detail = QString()) override {
        messages.push_back({text, caption, icon, owner != nullptr, detail});
    }
    // Answered from `unsaved_answers` (Cancel when it is empty).
    UnsavedChoice AskUnsaved(QWidget *, const QString &text, const QString &caption) override {
        unsaved_questions.push_back({text, caption});
        if (unsaved_answers.empty())
            return UnsavedChoice::kCancel;
        const UnsavedChoice answer = unsaved_answers.front();
        unsaved_answers.pop_front();
        return answer;
    }
    // Answered from `confirm_answers` (No when it is empty).
    bool Confirm(QWidget *, const QString &text, const QString &caption) override {
        confirmations.push_back({text, caption});
        if (confirm_answers.empty())
            return false;
        const bool answer = confirm_answers.front();
        confirm_answers.pop_front();
        return answer;
    }
    // Answered from `choose_answers` (Cancel, -1, when it is empty).
    int Choose(QWidget *, const QString &text, const QString &caption, const QStringList &choices) override {
        choices_asked.push_back({text, caption});
        choice_lists.push_back(choices);
        if (choose_answers.empty())
            return -1;
        const int answer = choose_answers.front();
        choose_answers.pop_front();
        return answer;
    }
    std::optional<QString> SaveFileName(QWidget *) override { return Next(); }
    std::optional<QString> OpenFileName(QWidget *) override { return Next(); }
    // Answered from `file_answers` too; the filters offered are kept.
    std::optional<QString> SaveAsName(QWidget *, const QString &, const QStringList &filters) override {
        save_as_filters.push_back(filters);
        return Next();
    }
    // Modal dialogs, recorded by title. A write's review is recorded and handed to
    // `review_handler`, or answered from `review_answers` (its Write button when empty); a
    // problem list is recorded and answered from `problem_choices` (closed when empty); any other
    // dialog goes to `dialog_handler` (rejected without one).
    int RunDialog(QDialog &dialog) override;

    // What a review showed: its changes as "page | field | before | after | note", and its callouts.
    struct Review {
        QStringList changes;
        QStringList callouts;
        QString target;
    };

    std::vector<ShownMessage> messages;
    std::vector<AskedQuestion> unsaved_questions;
    std::deque<UnsavedChoice> unsaved_answers;
    std::vector<AskedQuestion> confirmations;
    std::deque<bool> confirm_answers;
    std::deque<std::optional<QString>> file_answers; // answers of the next file dialogs
    int file_dialogs = 0;
    std::vector<QStringList> save_as_filters;
    std::vector<QString> dialogs;
    std::function<int(QDialog &)> dialog_handler;
    std::vector<AskedQuestion> choices_asked;
    std::vector<QStringList> choice_lists;
    std::deque<int> choose_answers;
    std::vector<Review> reviews;
    std::deque<bool> review_answers;
    std::function<int(ReviewDialog &)> review_handler;
    // Sees every dialog first, as it opens (to take a picture of it).
    std::function<void(QDialog &)> dialog_observer;
    std::vector<QStringList> problem_lists; // each: "page | field | reason"
    std::deque<int> problem_choices;        // the row to go to (-1: close)

private:
    std::optional<QString> Next() {
        ++file_dialogs;
        if (file_answers.empty())
            return std::nullopt;
        const bool answered = file_answers.front().has_value();
        const QString text = answered ? *file_answers.front() : QString();
        file_answers.pop_front();
        if (!answered)
            return std::nullopt;
        return text;
    }
};

void EnsureApplication();

// A plausible chip record: identity, strings, flags, `channels` channels sharing the FIFO and
// burst pools, and non-zero bytes in the parts the General Config page never touches.
zq::record::ConfigRecord SampleRecord(std::uint16_t length, int channels);
// SampleRecord with video blocks a chip would hold: frame rows at exact rates, a known format,
// a consistent control block with bits 6 and 7 of video_standards set.
zq::record::ConfigRecord VideoRecord(std::uint16_t length);
// Every record the configurator tests use, by name: the sample records of both layouts and the
// channel counts that fill the buffer pools, the video records, the launcher's demo records (their
// frame sections are blank: FourCC 0) and the file corpus of the fuzzer.
struct NamedRecord {
    std::string name;
    std::vector<std::uint8_t> image;
};
std::vector<NamedRecord> FixtureRecords();
// The same record in either layout: identity, serial number, one channel and the frame rows both
// layouts have; everything else zero. Written across layouts, only the layout differs.
zq::record::ConfigRecord LayoutTwin(std::uint16_t length);
std::vector<std::uint8_t> ImageOf(const zq::record::ConfigRecord &record);
std::vector<std::size_t> ChangedOffsets(const std::vector<std::uint8_t> &a,
                                        const std::vector<std::uint8_t> &b);
std::string ReadText(const std::filesystem::path &path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path &path);
void WriteBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes);

// A retry clock the test moves: a wait runs out only when the test says so.
class ManualClock : public RetryClock {
public:
    void CallAfter(std::chrono::milliseconds after, std::function<void()> due) override {
        pending_ = std::move(due);
        pending_after_ = after;
    }
    void Stop() override { pending_ = nullptr; }
    bool waiting() const { return static_cast<bool>(pending_); }
    // Lets the pending wait run out and makes its call; false when nothing waits.
    bool Elapse() {
        if (!pending_)
            return false;
        const std::function<void()> due = std::move(pending_);
        pending_ = nullptr;
        elapsed += pending_after_;
        due();
        return true;
    }
    std::chrono::milliseconds elapsed{0}; // the waits that ran out, added up

private:
    std::function<void()> pending_;
    std::chrono::milliseconds pending_after_{0};
};

// The main window with its controller in a scratch working directory, with recording prompts and a
// log; it plugs no chip, so it also serves programs run under zq312-virtual.
class GeneralConfigPage {
public:
    void OpenPage();
    void ClosePage();

    // The General Config page's control of that object name.
    template <typename W>
    W *ctl(const char *name) {
        W *widget = general->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "control " << name;
        return widget;
    }
    const RecordStore &store() const { return controller->store(); }
    std::string LogText() const { return ReadText(dir / "orvane.log"); }
    bool Shown(const QString &text, const QString &caption) const;
    // Whether a message that starts with `start` was shown under `caption`.
    bool ShownStarting(const QString &start, const QString &caption) const;
    void SetText(const char *name, const QString &text);
    // Types into a box as a person would: focus, select what is there, keys.
    static void Type(QLineEdit *box, const QString &text);
    void Type(const char *name, const QString &text) { Type(ctl<QLineEdit>(name), text); }
    // Selects the chip with this serial number in the chip list, as a click on its row does.
    void PickChip(const QString &serial);
    void ClickRead();  // General Config "Read Configuration"
    void ClickWrite(); // General Config "Write Configuration"
    // The main window's status line; empty when it has none.
    QString StatusText() const;
    ChannelConfig *Channel(int channel) const; // channel 0 to 3
    // Switches a channel page to advanced mode through its button.
    void SwitchMode(int channel);
    // The widget of `name` below `root`, or a failure.
    template <typename W>
    static W *Child(QWidget *root, const QString &name) {
        W *widget = root != nullptr ? root->findChild<W *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }
    std::filesystem::path TracePath() const; // uvc_xu.txt

    std::filesystem::path dir;
    std::filesystem::path previous_dir;
    std::unique_ptr<Logger> logger;
    RecordingPrompts prompts;
    RetryClock *retry_clock = nullptr; // set before OpenPage; the event loop's timers without one
    std::unique_ptr<RecordController> controller;
    OrvaneWindow *window = nullptr;
    ConfigSheet *sheet = nullptr; // the window
    CommonConfig *general = nullptr;
};

// The page with chips plugged into the process's own virtual bus.
class GeneralConfigFixture : public zqtest::VirtualChipTest, public GeneralConfigPage {
public:
    void SetUp() override { OpenPage(); }
    void TearDown() override { ClosePage(); }
    std::shared_ptr<vchip::virtual_chip> PlugWithRecord(const zq::record::ConfigRecord &record);
    std::shared_ptr<vchip::virtual_chip> PlugWithImage(const std::vector<std::uint8_t> &image);
    // A chip at `port` (serial ZQ000<port>) that holds `record` from the moment it is on the bus.
    std::shared_ptr<vchip::virtual_chip> PlugAt(std::uint8_t port, const zq::record::ConfigRecord &record);
};

} // namespace orvane::test
