// SPDX-License-Identifier: MIT
// Every record page stands alone: built without a main window (with a controller that shows its
// record on no pages), it shows a record and stores it back unchanged, and an edit of one of its
// controls changes only that control's field.
#include <QLineEdit>
#include <functional>
#include <memory>
#include <ostream>

#include "configurator/pages/channel_settings.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/frame_info.h"
#include "configurator/pages/channel_controls.h"
#include "configurator/pages/range_settings_pages.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

struct PageCase {
    const char *name;
    std::function<std::unique_ptr<PropertyPage>(RecordController &)> make;
    std::function<QLineEdit *(PropertyPage &)> box; // a box of the page
    const char *text;                               // typed into it
    std::size_t offset; // where that lands in a current record (channel 2 for channel pages)
    std::size_t width;
    std::uint32_t stored;
    std::size_t also = 0; // a second place a write of the field changes, if any
};

std::function<QLineEdit *(PropertyPage &)> Box(const char *id) {
    return [id](PropertyPage &page) { return page.findChild<QLineEdit *>(QString::fromLatin1(id)); };
}

void PrintTo(const PageCase &c, std::ostream *out) {
    *out << c.name;
}

class PagesAloneTest : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override {
        EnsureApplication();
        char pattern[] = "/tmp/orvane-pages-XXXXXX";
        dir_ = mkdtemp(pattern);
        logger_ = std::make_unique<Logger>(dir_, std::filesystem::path());
        controller_ = std::make_unique<RecordController>(prompts_, *logger_);
    }
    void TearDown() override {
        controller_.reset();
        logger_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    RecordingPrompts prompts_;
    std::unique_ptr<Logger> logger_;
    std::unique_ptr<RecordController> controller_;
};

TEST_P(PagesAloneTest, ShowsAndStoresARecordWithoutMainWindow) {
    const ConfigRecord original = VideoRecord(4064);
    std::unique_ptr<PropertyPage> page = GetParam().make(*controller_);
    page->Load(original);
    ConfigRecord stored = original;
    EXPECT_TRUE(page->Store(stored).empty());
    EXPECT_EQ(ChangedOffsets(ImageOf(original), ImageOf(stored)), std::vector<std::size_t>{});

    QLineEdit *box = GetParam().box(*page);
    ASSERT_NE(box, nullptr);
    box->setText(QString::fromLatin1(GetParam().text));
    EXPECT_TRUE(page->Store(stored).empty());
    EXPECT_EQ(stored.ReadLe(GetParam().offset, GetParam().width), GetParam().stored);
    auto within = [](std::size_t offset, std::size_t start, std::size_t width) {
        return start != 0 && offset >= start && offset < start + width;
    };
    for (std::size_t offset : ChangedOffsets(ImageOf(original), ImageOf(stored))) {
        EXPECT_TRUE(within(offset, GetParam().offset, GetParam().width) ||
                    within(offset, GetParam().also, GetParam().width))
            << "byte " << offset;
    }
}

constexpr std::size_t kChannel2Block = 3052 + 252;

INSTANTIATE_TEST_SUITE_P(
    Pages, PagesAloneTest,
    ::testing::Values(
        PageCase{"general_config", [](RecordController &c) { return std::make_unique<CommonConfig>(c); },
                 Box("vendorId"), "0x1D6B", 4, 2, 0x1D6B},
        PageCase{"channel_settings", [](RecordController &) { return std::make_unique<ChannelSettings>(1); },
                 Box("channelDescription"), "A", 300, 4, 0x00410304, 748}, // and its copy
        PageCase{"controls", [](RecordController &c) { return std::make_unique<ChannelControls>(c, 1); },
                 [](PropertyPage &page) {
                     return static_cast<ChannelControls &>(page)
                         .frames(static_cast<int>(zq::record::Speed::kSuper))
                         ->findChild<QLineEdit *>(QStringLiteral("bitsPerPixel"));
                 },
                 "8", 940 + 528 + 520 + 4, 1, 8},
        // The camera page writes byte 15 of the block as 0 whenever it writes.
        PageCase{"camera_settings", [](RecordController &) { return std::make_unique<CameraSettings>(1); },
                 Box("focusAbsoluteMax"), "100", kChannel2Block + 38, 2, 100, kChannel2Block + 15},
        PageCase{"processing_unit", [](RecordController &) { return std::make_unique<VideoSettings>(1); },
                 Box("gainMax"), "200", kChannel2Block + 170, 2, 200}),
    [](const auto &test_case) { return std::string(test_case.param.name); });

} // namespace
} // namespace orvane::test
