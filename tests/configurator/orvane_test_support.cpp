// SPDX-License-Identifier: MIT
#include "tests/configurator/orvane_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <fstream>
#include <iterator>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "configurator/pages/channel_config.h"
#include "configurator/pages/channel_settings.h"
#include "testing/demo_record.h"

namespace orvane::test {

using zq::record::ConfigRecord;

// Answers the program's modal dialogs from queues a test fills, builds chip records with known
// bytes, and runs the main window in a scratch directory. A test opens the page, usually plugs a
// chip holding one of these records, works the real widgets, then checks what the prompts recorded
// or which image bytes changed. OpenPage must run before any helper that reaches the window or
// controller, and ClosePage takes those down in reverse order. No dialog is shown modally here:
// RunDialog reads its widgets, presses a button or calls a handler, and returns the result at
// once.
int RecordingPrompts::RunDialog(QDialog &dialog) {
    dialogs.push_back(dialog.windowTitle());
    // Runs before the dialog is read or answered, so the observer sees it as the program opened
    // it.
    if (dialog_observer)
        dialog_observer(dialog);
    if (auto *review = qobject_cast<ReviewDialog *>(&dialog)) {
        Review shown;
        shown.target = review->write_button()->text();
        // The tree has two levels, pages with their fields as children, and each field becomes one
        // string that starts with its page's name. A page without children adds nothing.
        for (int p = 0; p < review->changes()->topLevelItemCount(); ++p) {
            const QTreeWidgetItem *page = review->changes()->topLevelItem(p);
            for (int f = 0; f < page->childCount(); ++f) {
                const QTreeWidgetItem *row = page->child(f);
                shown.changes << QStringList{page->text(0), row->text(0), row->text(1), row->text(2),
                                             row->text(3)}
                                     .join(QStringLiteral(" | "));
            }
        }
        shown.callouts = review->callouts();
        // Recorded before any answer is given, so a handler can already find this review at the
        // back of `reviews`.
        reviews.push_back(shown);
        if (review_handler)
            return review_handler(*review);
        // An empty queue means Write, unlike the other prompts, whose default is to cancel. A
        // queued false presses nothing, and result() of a QDialog that nobody finished is
        // Rejected. With a `review_handler` set the queue is not consumed.
        const bool write = review_answers.empty() || review_answers.front();
        if (!review_answers.empty())
            review_answers.pop_front();
        if (write)
            review->write_button()->click();
        return review->result();
    }
    if (auto *problems = qobject_cast<ProblemListDialog *>(&dialog)) {
        QStringList rows;
        for (int r = 0; r < problems->list()->topLevelItemCount(); ++r) {
            const QTreeWidgetItem *row = problems->list()->topLevelItem(r);
            rows << QStringList{row->text(0), row->text(1), row->text(2)}.join(QStringLiteral(" | "));
        }
        problem_lists.push_back(rows);
        const int choice = problem_choices.empty() ? -1 : problem_choices.front();
        if (!problem_choices.empty())
            problem_choices.pop_front();
        // Row 0 is a valid choice, so only negative values leave the list alone. With 0 and -1
        // queued, the first list goes to its first row and the second is just closed.
        if (choice >= 0)
            problems->Choose(choice);
        return problems->result();
    }
    return dialog_handler ? dialog_handler(dialog) : static_cast<int>(QDialog::Rejected);
}

void EnsureApplication() {
    // QApplication keeps references to argc and argv for as long as it lives, so they must be
    // static and not locals of this call.
    static int argc = 1;
    static char name[] = "orvane-test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = nullptr;
    // Tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt allows one application object per process, so later calls keep the first one. The
    // platform variable has to be set by now, because the constructor reads it.
    if (QApplication::instance() == nullptr)
        app = new QApplication(argc, argv);
    (void)app;
}

ConfigRecord SampleRecord(std::uint16_t length, int channels) {
    std::vector<std::uint8_t> bytes(length, 0);
    // The image starts with its own length, low byte first: 4064 is 0x0FE0 and is stored as E0 0F.
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    // Bytes nobody edits, so that "left as read" can be seen.
    for (std::size_t i = 44; i < 108; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + (i & 0x0F));
    // The product is cut to 8 bits: byte 940 gets 6580 mod 256 = 180, byte 941 gets 187. As 7 is
    // odd, values repeat only after 256 bytes, so data moved by a smaller distance shows up.
    for (std::size_t i = 940; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    // The patterns go in as raw bytes first and the setters below write over them, so bytes
    // without a setter keep their pattern. The result is dereferenced unchecked: `length` must be
    // one FromImage accepts.
    ConfigRecord record = *ConfigRecord::FromImage(bytes, nullptr);
    zq::record::SetVendorId(record, 0x4030);
    // The channel count shows in the product ID: two channels give 0x1232.
    zq::record::SetProductId(record, 0x1230 + static_cast<std::uint16_t>(channels));
    zq::record::SetMaxPowerHs(record, 100);
    zq::record::SetMaxPowerSs(record, 112);
    zq::record::GeneralFlags flags;
    flags.fifo_clock = zq::record::FifoClock::k66MHz;
    flags.power_source = zq::record::PowerSource::kBusPowered;
    flags.i2c_speed = zq::record::I2cSpeed::k400KHz;
    flags.interrupt_enabled = true;
    flags.interrupt_interval = 7;
    // Has to come before the SetBits calls, as a store after them would clear bit 5 of
    // gpio2_config again.
    zq::record::StoreGeneralFlags(record, flags);
    // Bits the page leaves as read, and bit 5 of gpio2_config, which a store clears.
    zq::record::SetBits(record, zq::record::bits::kDeviceFlagsBit7, 1);
    zq::record::SetBits(record, zq::record::bits::kGpio2Bits6To7, 2);
    zq::record::SetBits(record, zq::record::bits::kGpio2Bit5, 1);
    zq::record::SetBits(record, zq::record::bits::kAuxBit2, 1);
    zq::record::SetI2cAddress(record, 0x42);
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kManufacturer, "Acme", &error);
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kProduct, "Acme Bridge", &error);
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber, "SN0042", &error);
    std::array<std::uint8_t, 16> revision{};
    const char rev[] = "ZQ-1.7.3";
    // Copies the 8 characters without the terminating NUL; the other 8 bytes of the array stay
    // zero.
    std::copy(rev, rev + sizeof rev - 1, revision.begin());
    zq::record::SetRevisionBytes(record, revision);
    for (int c = 0; c < 4; ++c) {
        const bool used = c < channels;
        // The 8 units are split by integer division: one channel gets 8, two get 4 each, four get
        // 2 each. Three would get 2 each and leave 2 units over. With no channels the division is
        // not reached.
        zq::record::SetFifoAlloc(record, c, used ? static_cast<std::uint8_t>(8 / channels) : 0);
        // Channel 0 takes the whole burst allocation whatever the channel count.
        zq::record::SetBurstAlloc(record, c, used && c == 0 ? 8 : 0);
    }
    return record;
}

ConfigRecord VideoRecord(std::uint16_t length) {
    using zq::record::Speed;
    ConfigRecord record = SampleRecord(length, 1);
    // The row count depends on the layout, so it is asked of the record and not fixed here.
    const int rows = static_cast<int>(zq::record::RowsPerFrameTable(record.layout()));
    for (int s = 0; s < 3; ++s) {
        const Speed speed = static_cast<Speed>(s);
        for (int r = 0; r < rows; ++r) {
            // The width carries the row number and the last value alternates, so a row that lands
            // in the wrong place is noticed: row 3 is 643 wide with 333333, row 4 is 644 wide with
            // 166666.
            zq::record::SetFrameRow(
                record, 0, speed, r,
                {static_cast<std::uint16_t>(640 + r), 480, 24000000, r % 2 ? 333333u : 166666u});
        }
        zq::record::SetFormatHeader(record, 0, speed,
                                    {zq::record::MakeFourcc('Y', 'U', 'Y', '2'), 16, 1, 1, 4});
    }
    zq::record::SetReadMap(record, 0, 1u << 0);
    zq::record::SetWriteMap(record, 0, 0);
    zq::record::SetCameraControls(record, 0, 1u << 1);
    zq::record::SetProcessingControls(record, 0, 0);
    zq::record::SetVideoStandards(record, 0, 0xC0);
    // The camera page writes this byte as 0 whenever it writes, so it must start as 0 for a page
    // stored without edits to leave the block unchanged.
    zq::record::SetControlReservedByte15(record, 0, 0);
    return record;
}

ConfigRecord LayoutTwin(std::uint16_t length) {
    std::vector<std::uint8_t> bytes(length, 0);
    bytes[0] = static_cast<std::uint8_t>(length & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(length >> 8);
    ConfigRecord record = *ConfigRecord::FromImage(bytes, nullptr);
    zq::record::SetVendorId(record, 0x4030);
    // The IDs and serial number match those of SampleRecord with one channel.
    zq::record::SetProductId(record, 0x1231);
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber, "SN0042", &error);
    zq::record::SetFifoAlloc(record, 0, 8);
    zq::record::SetBurstAlloc(record, 0, 8);
    // The count is that of the legacy layout whatever `length` is, so twins of both lengths get
    // the same rows. Further rows of a larger table stay zero.
    const int rows = static_cast<int>(zq::record::RowsPerFrameTable(zq::record::Layout::kLegacy));
    for (int r = 0; r < rows; ++r)
        zq::record::SetFrameRow(record, 0, zq::record::Speed::kSuper, r, {640, 480, 24000000, 333333});
    return record;
}

std::vector<NamedRecord> FixtureRecords() {
    std::vector<NamedRecord> records;
    for (std::uint16_t length : {std::uint16_t{4064}, std::uint16_t{2768}}) {
        const std::string layout = std::to_string(length);
        // Three channels of SampleRecord do not fill the FIFO pool: such a record cannot be written.
        for (int channels : {1, 2, 4}) {
            // Names combine kind, length and channel count, as in "sample_4064_2", which keeps
            // them unique across both layouts.
            records.push_back({"sample_" + layout + "_" + std::to_string(channels),
                               ImageOf(SampleRecord(length, channels))});
        }
        records.push_back({"video_" + layout, ImageOf(VideoRecord(length))});
        records.push_back({"demo_" + layout, vchip::demo_record(vchip::zq312_spec(), length)});
        records.push_back(
            {"corpus_" + layout,
             ReadBytes(std::filesystem::path(ORVANE_SOURCE_DIR) / "fuzz/corpus/configurator_file" /
                       (length == 4064 ? "current_4064.bin" : "legacy_2768.bin"))});
    }
    return records;
}

// Copies the bytes, so the result stays valid after the record is gone.
std::vector<std::uint8_t> ImageOf(const ConfigRecord &record) {
    return std::vector<std::uint8_t>(record.Image().begin(), record.Image().end());
}

std::vector<std::size_t> ChangedOffsets(const std::vector<std::uint8_t> &a,
                                        const std::vector<std::uint8_t> &b) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // Offsets past the end of the shorter image count as changed: sizes 3 and 5 with equal
        // starts report 3 and 4. The size checks come first so that neither vector is indexed
        // beyond its end.
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            changed.push_back(i);
    }
    return changed;
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string ReadText(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path &path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

void WriteBytes(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes) {
    // Replaces what the file held; the stream closes on return, so a reader that follows sees the
    // bytes.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void GeneralConfigPage::OpenPage() {
    EnsureApplication();
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orvane-test-XXXXXX";
    dir = mkdtemp(pattern);
    previous_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    // Set before the logger, controller and window exist; TracePath expects the trace below this
    // directory.
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    logger = std::make_unique<Logger>(dir, std::filesystem::path());
    // The retry clock is handed over here once, so changing `retry_clock` later does not reach
    // this controller.
    controller = std::make_unique<RecordController>(prompts, *logger, retry_clock);
    window = new OrvaneWindow(*controller);
    sheet = window;
    general = window->general();
}

void GeneralConfigPage::ClosePage() {
    // The window works on the controller, which in turn works on the logger, so each goes before
    // what it depends on.
    delete window;
    window = nullptr;
    sheet = nullptr;
    controller.reset();
    logger.reset();
    // Leaves the scratch directory before it is removed. The error_code overload below keeps a
    // failed removal from throwing during teardown.
    std::filesystem::current_path(previous_dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

bool GeneralConfigPage::Shown(const QString &text, const QString &caption) const {
    for (const ShownMessage &m : prompts.messages) {
        if (m.text == text && m.caption == caption)
            return true;
    }
    return false;
}

bool GeneralConfigPage::ShownStarting(const QString &start, const QString &caption) const {
    for (const ShownMessage &m : prompts.messages) {
        if (m.text.startsWith(start) && m.caption == caption)
            return true;
    }
    return false;
}

std::shared_ptr<vchip::virtual_chip> GeneralConfigFixture::PlugWithRecord(const ConfigRecord &record) {
    // The chip is plugged first and given its record afterwards; PlugAt is for tests where the
    // record must be there on arrival.
    auto chip = plug_chip(1);
    chip->set_record(ImageOf(record));
    return chip;
}

std::shared_ptr<vchip::virtual_chip> GeneralConfigFixture::PlugAt(std::uint8_t port,
                                                                  const ConfigRecord &record) {
    vchip::plug_options options;
    // Captures the record by value, so the hook does not depend on the caller's object.
    options.prepare = [record](vchip::virtual_chip &chip) { chip.set_record(ImageOf(record)); };
    return plug(zqtest::chip_at_port(port), options);
}

std::shared_ptr<vchip::virtual_chip>
GeneralConfigFixture::PlugWithImage(const std::vector<std::uint8_t> &image) {
    auto chip = plug_chip(1);
    chip->set_record(image);
    return chip;
}

void GeneralConfigPage::SetText(const char *name, const QString &text) {
    // setText does not emit textEdited; use Type where the page has to see a user's edit.
    ctl<QLineEdit>(name)->setText(text);
}

void GeneralConfigPage::Type(QLineEdit *box, const QString &text) {
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    // keyClicks with an empty string sends no key and would leave the selected text in place, so
    // Delete clears the box.
    if (text.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Delete);
    } else {
        QTest::keyClicks(box, text);
    }
}

void GeneralConfigPage::PickChip(const QString &serial) {
    // Refreshes first so that a chip plugged just before is already in the list.
    controller->watcher().Refresh();
    auto *list = ctl<QTreeWidget>("chipList");
    ASSERT_NE(list, nullptr);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->text(0) == serial) {
            list->setCurrentItem(list->topLevelItem(row));
            return;
        }
    }
    ADD_FAILURE() << "no chip " << serial.toStdString() << " in the chip list";
}

void GeneralConfigPage::ClickRead() {
    ctl<QPushButton>("readConfiguration")->click();
}
void GeneralConfigPage::ClickWrite() {
    ctl<QPushButton>("writeConfiguration")->click();
}

QString GeneralConfigPage::StatusText() const {
    const auto *line = sheet->findChild<QLabel *>(QStringLiteral("statusLine"));
    return line != nullptr ? line->text() : QString();
}

ChannelConfig *GeneralConfigPage::Channel(int channel) const {
    // Channel pages follow one page at index 0, so channel 0 is page 1 and channel 3 is page 4.
    // The result is null if that page is not a ChannelConfig.
    return qobject_cast<ChannelConfig *>(sheet->Page(channel + 1));
}

void GeneralConfigPage::SwitchMode(int channel) {
    ChannelConfig *page = Channel(channel);
    ASSERT_NE(page, nullptr) << "channel " << channel;
    sheet->SetActivePage(channel + 1);
    page->settings()->findChild<QPushButton *>(QStringLiteral("modeSwitch"))->click();
}

std::filesystem::path GeneralConfigPage::TracePath() const {
    return dir / "orvane" / "uvc_xu.txt";
}

} // namespace orvane::test

// The system's font configuration library keeps caches for the life of the process; they are not
// ours to free. (Used by leak checking in sanitizer builds; ignored elsewhere.)
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
