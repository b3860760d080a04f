// SPDX-License-Identifier: MIT
// Compare: the record shown, or the chip it came from, against a file or another chip, side by
// side and grouped by page, every differing field named by its label with both values as the pages
// show them; saved as text or JSON; reached from the File menu and used by keyboard alone.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include "configurator/dialogs/compare_dialog.h"
#include "tests/configurator/orvane_test_support.h"

namespace orvane::test {
namespace {

using zq::record::ConfigRecord;

ConfigRecord WithSerial(ConfigRecord record, const std::string &serial) {
    std::string error;
    zq::record::PutStringDescriptorUtf8(record, zq::record::StringSlot::kSerialNumber, serial, &error);
    return record;
}

// One comparison: the chips plugged (the first is read), what is typed on General Config, the
// file on disk, the choice picked, and the fields expected to differ.
struct CompareCase {
    const char *name;
    ConfigRecord first;
    std::optional<ConfigRecord> second; // a second chip, at port 2
    std::vector<std::pair<const char *, QString>> typed;
    std::optional<ConfigRecord> file;
    QString left;           // the button picked for the left side ("" when orvane asks nothing)
    QString right;          // and for the right side
    QString left_name;      // the left side as the view names it
    QString asked;          // the question for the right side
    QStringList rows;       // "page | label | left | right"
    QStringList json_names; // the differing fields' JSON names, in the same order
};

void PrintTo(const CompareCase &c, std::ostream *out) {
    *out << c.name;
}

std::vector<CompareCase> Cases() {
    ConfigRecord base = WithSerial(SampleRecord(4064, 1), "ZQ0001");
    ConfigRecord lower_power = base;
    zq::record::SetMaxPowerHs(lower_power, 50);
    ConfigRecord other = WithSerial(SampleRecord(4064, 1), "ZQ0002");
    zq::record::SetProductId(other, 0x1299);
    return {
        {"ShownWithAFile",
         base,
         std::nullopt,
         {{"vendorId", QStringLiteral("0x1D6B")}},
         lower_power,
         QStringLiteral("What Is Shown"),
         QStringLiteral("A File..."),
         QStringLiteral("What is shown (from ZQ0001 at 1-1)"),
         QStringLiteral("Compare what is shown (from ZQ0001 at 1-1) with:"),
         {"General Config | Max Power, High and Full Speed (units of 2 mA) | 100 | 50",
          "General Config | Vendor ID | 0x1D6B | 0x4030"},
         {"general.max_power_hs", "general.vendor_id"}},
        // The chip itself, not the edits on screen, against another chip.
        {"ChipWithAnotherChip",
         base,
         other,
         {{"manufacturer", QStringLiteral("Edited on screen")}},
         std::nullopt,
         QStringLiteral("ZQ0001 at 1-1"),
         QStringLiteral("ZQ0002 at 1-2"),
         QStringLiteral("ZQ0001 at 1-1"),
         QStringLiteral("Compare ZQ0001 at 1-1 with:"),
         {"General Config | Product ID | 0x1231 | 0x1299",
          "General Config | Serial Number | ZQ0001 | ZQ0002"},
         {"general.product_id", "string_table.serial_number"}},
        // What is shown against the chip it came from: the edits not written yet.
        {"ShownWithItsChip",
         base,
         other,
         {{"serialNumber", QStringLiteral("ZQ0009")}, {"description", QStringLiteral("Test Bridge")}},
         std::nullopt,
         QStringLiteral("What Is Shown"),
         QStringLiteral("ZQ0001 at 1-1"),
         QStringLiteral("What is shown (from ZQ0001 at 1-1)"),
         QStringLiteral("Compare what is shown (from ZQ0001 at 1-1) with:"),
         {"General Config | Description | Test Bridge | Acme Bridge",
          "General Config | Serial Number | ZQ0009 | ZQ0001"},
         {"string_table.product", "string_table.serial_number"}},
    };
}

class CompareViewTest : public GeneralConfigFixture, public ::testing::WithParamInterface<CompareCase> {
protected:
    void TearDown() override {
        GeneralConfigFixture::TearDown();
        bus->unplug_all();
    }
    // Rows of the compare view: "page | label | left | right".
    static QStringList Rows(const QTreeWidget *tree) {
        QStringList rows;
        for (int p = 0; p < tree->topLevelItemCount(); ++p) {
            const QTreeWidgetItem *page = tree->topLevelItem(p);
            for (int f = 0; f < page->childCount(); ++f) {
                const QTreeWidgetItem *row = page->child(f);
                rows << QStringList{page->text(0), row->text(0), row->text(1), row->text(2)}.join(
                    QStringLiteral(" | "));
            }
        }
        return rows;
    }
};

TEST_P(CompareViewTest, NamesEveryDifferingFieldWithItsPageAndValuesAndSavesThem) {
    const CompareCase &c = GetParam();
    PlugAt(1, c.first);
    if (c.second)
        PlugAt(2, *c.second);
    controller->watcher().Refresh();
    PickChip(QStringLiteral("ZQ0001"));
    ClickRead();
    ASSERT_TRUE(prompts.messages.empty());
    for (const auto &[box, text] : c.typed)
        Type(box, text);
    if (c.file) {
        WriteBytes(dir / "other.bin", ImageOf(*c.file));
        prompts.file_answers.push_back(QString::fromStdString((dir / "other.bin").string()));
    }
    const QString text_path = QString::fromStdString((dir / "comparison.txt").string());
    const QString json_path = QString::fromStdString((dir / "comparison.json").string());
    prompts.file_answers.push_back(text_path);
    prompts.file_answers.push_back(json_path);
    QStringList rows, columns;
    prompts.dialog_handler = [&](QDialog &dialog) {
        auto *compare = qobject_cast<orvane::CompareDialog *>(&dialog);
        EXPECT_NE(compare, nullptr) << dialog.windowTitle().toStdString();
        if (compare == nullptr)
            return 0;
        rows = Rows(compare->differences());
        for (int i = 0; i < compare->differences()->columnCount(); ++i)
            columns << compare->differences()->headerItem()->text(i);
        compare->save_button()->click();
        compare->save_button()->click();
        return 0;
    };
    // Each side is asked for with its own buttons: Cancel first, to learn them, then the case's.
    Child<QAction>(sheet, QStringLiteral("actionCompare"))->trigger();
    ASSERT_EQ(prompts.choice_lists.size(), 1u);
    const int left = static_cast<int>(prompts.choice_lists[0].indexOf(c.left));
    ASSERT_GE(left, 0) << prompts.choice_lists[0].join(QLatin1Char('\n')).toStdString();
    prompts.choose_answers.push_back(left);
    Child<QAction>(sheet, QStringLiteral("actionCompare"))->trigger();
    ASSERT_EQ(prompts.choice_lists.size(), 3u);
    const int right = static_cast<int>(prompts.choice_lists[2].indexOf(c.right));
    ASSERT_GE(right, 0) << prompts.choice_lists[2].join(QLatin1Char('\n')).toStdString();
    // A chip is never compared with itself.
    if (c.left.startsWith(QLatin1String("ZQ"))) {
        EXPECT_FALSE(prompts.choice_lists[2].contains(c.left));
    }
    prompts.choose_answers.push_back(left);
    prompts.choose_answers.push_back(right);
    Child<QAction>(sheet, QStringLiteral("actionCompare"))->trigger();
    ASSERT_TRUE(prompts.messages.empty()) << prompts.messages[0].text.toStdString();
    // The second question names the side chosen first, in a sentence.
    EXPECT_EQ(prompts.choices_asked.back().text, c.asked);

    EXPECT_EQ(rows, c.rows) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(columns.value(1), c.left_name);
    // The saved text: a page heading, then label, left and right in columns.
    ASSERT_EQ(prompts.save_as_filters.size(), 2u);
    EXPECT_EQ(prompts.save_as_filters[0],
              (QStringList{QStringLiteral("Text files (*.txt)"), QStringLiteral("JSON files (*.json)")}));
    const QString text = QString::fromStdString(ReadText(dir / "comparison.txt"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Left:  ") + c.left_name)) << text.toStdString();
    QStringList saved_rows;
    QString page;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("  ")))
            saved_rows << page + QStringLiteral(" | ") +
                              line.trimmed()
                                  .split(QRegularExpression(QStringLiteral(" {2,}")))
                                  .join(QStringLiteral(" | "));
        else if (!line.isEmpty() && !line.contains(QLatin1Char(':')) && !line.endsWith(QLatin1Char('.')))
            page = line;
    }
    EXPECT_EQ(saved_rows, c.rows) << text.toStdString();
    // The saved JSON names each field by its JSON name and page.
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadText(dir / "comparison.json"))).object();
    EXPECT_EQ(json.value(QLatin1String("left")).toString(), c.left_name);
    QStringList names, json_rows;
    for (const QJsonValue &entry : json.value(QLatin1String("differences")).toArray()) {
        const QJsonObject field = entry.toObject();
        names << field.value(QLatin1String("field")).toString();
        json_rows << QStringList{field.value(QLatin1String("page")).toString(),
                                 field.value(QLatin1String("label")).toString(),
                                 field.value(QLatin1String("left")).toString(),
                                 field.value(QLatin1String("right")).toString()}
                         .join(QStringLiteral(" | "));
    }
    EXPECT_EQ(names, c.json_names);
    EXPECT_EQ(json_rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(Sides, CompareViewTest, ::testing::ValuesIn(Cases()),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

class CompareKeyboardTest : public GeneralConfigFixture {};

// Ctrl+D opens Compare from any page; the view is used by keyboard alone: every widget in it has an
// accessible name, Alt+S saves, Escape closes.
TEST_F(CompareKeyboardTest, CompareIsReachedAndUsedByKeyboardAlone) {
    PlugWithRecord(SampleRecord(4064, 1));
    ClickRead();
    Type("vendorId", QStringLiteral("0x1D6B"));
    QAction *compare = Child<QAction>(sheet, QStringLiteral("actionCompare"));
    EXPECT_TRUE(compare->text().contains(QStringLiteral("&m"))) << compare->text().toStdString();
    EXPECT_EQ(compare->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    const QString saved = QString::fromStdString((dir / "keyboard.txt").string());
    prompts.file_answers.push_back(saved);
    prompts.choose_answers = {0, 1}; // what is shown, with the chip it came from
    QStringList unnamed;
    bool closed = false;
    prompts.dialog_handler = [&](QDialog &dialog) {
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        for (QWidget *w : dialog.findChildren<QWidget *>()) {
            if (w->focusPolicy() == Qt::NoFocus || !w->isVisible())
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            if (a == nullptr || a->text(QAccessible::Name).isEmpty())
                unnamed << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                               w->objectName();
        }
        EXPECT_TRUE(dialog.findChild<QTreeWidget *>()->hasFocus());
        // A mnemonic presses its button and lets it go a moment later.
        QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts.save_as_filters.empty(); }));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        closed = !dialog.isVisible();
        return dialog.result();
    };
    QTest::keyClick(sheet, Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(prompts.choice_lists.size(), 2u);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(closed);
    const QString text = QString::fromStdString(ReadText(dir / "keyboard.txt"));
    EXPECT_TRUE(text.contains(QStringLiteral("Vendor ID  0x1D6B  0x4030"))) << text.toStdString();
}

} // namespace
} // namespace orvane::test
