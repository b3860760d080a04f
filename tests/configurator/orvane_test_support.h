// Support for configurator tests: prompts that record instead of showing windows, a running
// QApplication, records built field by field, and a fixture with the main sheet and its General
// Config page in a scratch working directory.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QString>
#include <functional>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config_record/config_record.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/config_sheet.h"
#include "tests/library/virtual_chip_fixture.h"

namespace orvanetest {

struct ShownMessage {
  QString text;
  QString caption;
  PromptIcon icon;
  bool owned;
};

class RecordingPrompts : public UserPrompts {
 public:
  void Message(QWidget* owner, const QString& text, const QString& caption, PromptIcon icon) override {
    messages.push_back({text, caption, icon, owner != nullptr});
  }
  std::optional<QString> SaveFileName(QWidget*) override { return Next(); }
  std::optional<QString> OpenFileName(QWidget*) override { return Next(); }
  // Modal dialogs: recorded by title and handed to `dialog_handler` (rejected without one).
  int RunDialog(QDialog& dialog) override {
    dialogs.push_back(dialog.windowTitle());
    return dialog_handler ? dialog_handler(dialog) : 0;
  }

  std::vector<ShownMessage> messages;
  std::deque<std::optional<QString>> file_answers;   // answers of the next file dialogs
  int file_dialogs = 0;
  std::vector<QString> dialogs;
  std::function<int(QDialog&)> dialog_handler;

 private:
  std::optional<QString> Next() {
    ++file_dialogs;
    if (file_answers.empty()) return std::nullopt;
    const bool answered = file_answers.front().has_value();
    const QString text = answered ? *file_answers.front() : QString();
    file_answers.pop_front();
    if (!answered) return std::nullopt;
    return text;
  }
};

void EnsureApplication();

// A plausible chip record: identity, strings, flags, `channels` channels sharing the FIFO and
// burst pools, and non-zero bytes in the parts the General Config page never touches.
zq::record::ConfigRecord SampleRecord(std::uint16_t length, int channels);
std::vector<std::uint8_t> ImageOf(const zq::record::ConfigRecord& record);
std::vector<std::size_t> ChangedOffsets(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
std::string ReadText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

class GeneralConfigFixture : public zqtest::VirtualChipTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename W>
  W* ctl(int id) {
    W* widget = general->findChild<W*>(QStringLiteral("ctl%1").arg(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }
  std::string LogText() const { return ReadText(dir / "orvane.log"); }
  bool Shown(const QString& text, const QString& caption) const;
  std::shared_ptr<vchip::virtual_chip> PlugWithRecord(const zq::record::ConfigRecord& record);
  void SetText(int id, const QString& text);

  std::filesystem::path dir;
  std::filesystem::path previous_dir;
  std::unique_ptr<CLogger> logger;
  RecordingPrompts prompts;
  ConfigSheet* sheet = nullptr;
  CommonConfig* general = nullptr;
};

}  // namespace orvanetest
