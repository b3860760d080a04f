// The operations that move the record between the chip, files and all pages of the main sheet.
#include <QFile>
#include <optional>
#include <vector>

#include "config_record/buffer_allocation.h"
#include "config_record/display_texts.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/device_communication.h"
#include "configurator/device/record_store.h"
#include "configurator/pages/child_property_page.h"
#include "configurator/pages/config_sheet.h"

namespace {

using zq::record::ConfigRecord;

// Makes `record` the active record and loads it into every page: page 0 first (which brings the
// channel pages into line with the record), then each channel page.
void AdoptAndLoad(ConfigSheet& sheet, ConfigRecord record, const char* source) {
  const std::uint16_t length = record.record_length();
  Records().Adopt(std::move(record));
  const bool current = Records().is_current_layout();
  LogLine(false, false, "App struct size: %d, size %s: %d",
          static_cast<int>(current ? zq::record::kRecordCapacity : zq::record::kLegacyRecordSize), source,
          static_cast<int>(length));
  ConfigRecord& active = Records().active();
  CChildPropertyPage* general = sheet.Page(0);
  if (current) {
    general->LoadCurrent(active);
  } else {
    general->LoadLegacy(active);
  }
  for (int i = 1; i < sheet.PageCount(); ++i) {
    sheet.SetActivePage(i);
    CChildPropertyPage* page = sheet.Page(i);
    if (current) {
      page->LoadCurrent(active);
    } else {
      page->LoadLegacy(active);
    }
  }
}

const QString kNoRecordText = QStringLiteral("No configuration has been read or loaded yet.");

}  // namespace

bool CChildPropertyPage::IsCurrentLayout() const { return Records().is_current_layout(); }

int CChildPropertyPage::WriteToDevice() {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) {
    LogLine(false, false, " WriteToDevice: Could not get the handle to the main window");
    return 1;
  }
  // Nothing to write before a record exists: the pages' start values are no record.
  if (!Records().has_active()) {
    Prompts().Message(this, kNoRecordText, QStringLiteral("Write Configuration"), PromptIcon::kWarning);
    return 0;
  }
  const int remembered = sheet->ActiveIndex();
  const int channel_pages = sheet->PageCount() - 1;
  CDeviceCommunication device;
  if (device.Open(Records()) != 0) {
    LogLine(false, false, " WriteToDevice: Could not get open the device");
    return 1;
  }
  ConfigRecord& record = Records().active();
  sheet->Page(0)->Store(record);
  for (int i = 1; i <= channel_pages; ++i) {
    sheet->SetActivePage(i);
    sheet->Page(i)->Store(record);
  }
  zq::record::ClearUnusedChannels(record, channel_pages);
  switch (zq::record::CheckAllocation(record)) {
    case zq::record::AllocationCheck::kFifoTotalNotFull:
      Prompts().Message(nullptr, QString::fromUtf8(zq::record::texts::kFifoTotalNotFull.data(),
                                                   zq::record::texts::kFifoTotalNotFull.size()),
                        QStringLiteral("Channel"), PromptIcon::kNone);
      break;
    case zq::record::AllocationCheck::kBurstNotFull:
      Prompts().Message(nullptr, QString::fromUtf8(zq::record::texts::kBurstNotFull.data(),
                                                   zq::record::texts::kBurstNotFull.size()),
                        QStringLiteral("Channel"), PromptIcon::kNone);
      break;
    case zq::record::AllocationCheck::kOk:
      device.Write(record);
      break;
  }
  device.Close();
  sheet->SetActivePage(remembered);
  return 0;
}

int CChildPropertyPage::ReadFromDevice() {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) {
    LogLine(false, false, " ReadFromDevice: Could not get the handle to the main window");
    return 1;
  }
  const int remembered = sheet->ActiveIndex();
  CDeviceCommunication device;
  if (device.Open(Records()) != 0) {
    LogLine(false, false, " ReadFromDevice: Could not open the device");
    return 1;
  }
  std::optional<ConfigRecord> record;
  if (device.Read(&record) != 0) {
    LogLine(false, false, " ReadFromDevice: Could not read from the device");
    return 1;
  }
  AdoptAndLoad(*sheet, std::move(*record), "in device");
  device.Close();
  sheet->SetActivePage(std::min(remembered, sheet->PageCount() - 1));
  return 0;
}

int CChildPropertyPage::RefreshPages() {
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) {
    LogLine(false, false, " RefreshPages: Could not get the handle to the main window");
    return 1;
  }
  if (!Records().has_active()) return 0;
  for (int i = 1; i < sheet->PageCount(); ++i) sheet->Page(i)->Load(Records().active());
  return 0;
}

int CChildPropertyPage::SaveToFile(const QString& path) {
  if (!Records().has_active()) {
    Prompts().Message(this, kNoRecordText, QStringLiteral("Save To File"), PromptIcon::kWarning);
    return 1;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
  const auto image = Records().active().Image();
  const qint64 written = file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
  file.close();
  return written == static_cast<qint64>(image.size()) ? 0 : 1;
}

int CChildPropertyPage::ReadFromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 1;
  const QByteArray bytes = file.read(static_cast<qint64>(zq::record::kRecordCapacity));
  file.close();
  ConfigSheet* sheet = ConfigSheet::Main();
  if (sheet == nullptr) {
    LogLine(false, false, " ReadFromFile: Could not get the handle to the main window");
    return 1;
  }
  // A file shorter than its own length word, or with a length word above 4064 or below 4, is
  // refused as a whole: the active record and the pages stay as they were.
  std::string reason;
  std::optional<ConfigRecord> record =
      AcceptRecordImage(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()), &reason);
  if (!record) {
    LogLine(false, false, " ReadFromFile: %s refused: %s", path.toLocal8Bit().constData(), reason.c_str());
    Prompts().Message(this, QStringLiteral("The file is not a ZQ312 configuration record and was not loaded."),
                      QStringLiteral("Read From File"), PromptIcon::kWarning);
    return 1;
  }
  const int remembered = sheet->ActiveIndex();
  AdoptAndLoad(*sheet, std::move(*record), "in file");
  sheet->SetActivePage(std::min(remembered, sheet->PageCount() - 1));
  return 0;
}
