// SPDX-License-Identifier: MIT
#include "configurator/pages/field_widgets.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QValidator>
#include <cstdint>

namespace orvane {

namespace {

// Refuses any text longer than the limit, so a paste is taken whole or not at all.
class LengthValidator : public QValidator {
public:
    LengthValidator(int limit, QObject *parent) : QValidator(parent), limit_(limit) {}
    State validate(QString &input, int &) const override {
        // Invalid, not Intermediate, makes QLineEdit drop the change and emit inputRejected, which
        // LimitedText turns into its message. With a limit of 31, a text of 31 units passes and
        // one of 32 does not. A text set by code with setText() is not held back.
        return input.size() <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

} // namespace

void Fill(QComboBox *list, zq::record::texts::TextList texts) {
    for (std::string_view text : texts)
        list->addItem(Text(text));
}

QString Text(std::string_view text) {
    // The size is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit *DigitsOnly(QLineEdit *box, bool point) {
    // Both patterns also accept an empty box. With a point, "29.97", ".5" and "5." pass while
    // "1.2.3" does not. Ranges are not checked here.
    const QString pattern = point ? QStringLiteral("[0-9]*\\.?[0-9]*") : QStringLiteral("[0-9]*");
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), box));
    return box;
}

QWidget *LimitedText(QLineEdit *box, int limit) {
    // The row takes the box's place under its parent before the box moves into the row. The box
    // needs its object name by now, since the label's name is built from it.
    auto *row = new QWidget(box->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    box->setParent(row);
    box->setValidator(new LengthValidator(limit, box));
    auto *count = new QLabel(row);
    count->setObjectName(box->objectName() + QStringLiteral("Room"));
    const QString refused = QStringLiteral("Refused: at most %1").arg(limit);
    // Reserves room for the longer message, so the box does not jump when the label switches to
    // it.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance(refused) + 4);
    auto show_count = [box, count, limit] {
        count->setStyleSheet(QString());
        count->setText(QStringLiteral("%1 of %2").arg(box->text().size()).arg(limit));
    };
    // The label is the context object of both connections and of the timer, so none of these calls
    // runs once it is deleted.
    QObject::connect(box, &QLineEdit::textChanged, count, show_count);
    QObject::connect(box, &QLineEdit::inputRejected, count, [count, refused, show_count] {
        count->setText(refused);
        count->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
        // The count comes back after four seconds, or sooner if an accepted edit changes the text.
        QTimer::singleShot(4000, count, show_count);
    });
    show_count();
    const QFontMetrics metrics(box->font());
    box->setMinimumWidth(metrics.averageCharWidth() * 24);
    box->setMaximumWidth(metrics.averageCharWidth() * (limit + 8));
    layout->addWidget(box, 1);
    layout->addWidget(count);
    return row;
}

QString WidestDecimal(int bytes, bool is_signed) {
    // Four signed bytes give 32 bits and -(1 << 31), "-2147483648"; the minimum is used because
    // its minus sign makes it the longest. Two unsigned bytes give "65535". Pass fewer than 8
    // bytes, as a shift by 64 is undefined.
    const int bits = bytes * 8;
    if (is_signed)
        return QString::number(-(std::int64_t{1} << (bits - 1)));
    return QString::number((std::uint64_t{1} << bits) - 1);
}

void FitBoxTo(QLineEdit *box, const QString &widest, double wider_by) {
    // A line edit's size hint is the width of 17 'x' plus its frame and margins; what is left after
    // taking the 17 'x' away is what the box needs besides its text.
    const QFontMetrics metrics(box->font());
    const int frame = box->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    const int needed = metrics.horizontalAdvance(widest) + frame;
    box->setMinimumWidth(needed);
    // If 60 pixels are needed, wider_by is 1.5 and an average character is 7 wide, the limit is 90
    // + 28 = 118.
    box->setMaximumWidth(static_cast<int>(needed * wider_by) + metrics.averageCharWidth() * 4);
}

void FitListToEntries(QComboBox *list) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The size hint is measured from the entries present now, so fill the list before calling
    // this.
    list->setMaximumWidth(list->sizeHint().width() + list->fontMetrics().averageCharWidth() * 6);
}

} // namespace orvane
