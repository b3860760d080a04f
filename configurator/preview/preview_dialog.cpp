// SPDX-License-Identifier: MIT
#include "configurator/preview/preview_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/preview/frame_view.h"
#include "video_capture/video_nodes.h"

namespace orvane {

namespace {

// Finds the chip's video node, lists its rows and streams one of them, all driven by signals on
// the window's thread. LookForCamera reads the node's offer, fills the table and passes a row to
// Stream, which starts the worker; its signals come back to the On... methods. When the camera is
// missing or leaves, a timer repeats LookForCamera until the offer can be read. The row in wanted_
// survives this, so the same size and rate resume if they are still offered. Table row i is
// rows_[i] throughout, so both are refilled together.
constexpr int kLookAgainMs = 500;
constexpr int kRateEveryMs = 250;
constexpr std::uint32_t kIntervalUnits = 10000000; // the record's frame intervals: 100 ns

QString SizeText(std::uint32_t width, std::uint32_t height) {
    return QStringLiteral("%1×%2").arg(width).arg(height);
}

QString RateText(const zqvideo::frame_interval &interval) {
    return QStringLiteral("%1 fps").arg(interval.fps(), 0, 'f', 3);
}

// Cross-multiplying compares the fractions exactly, without division: 1/25 equals 400000/10000000,
// as both products are 10000000. The 64-bit operands matter because a product such as 400000 x
// 10000000 does not fit 32 bits.
bool SameInterval(const zqvideo::frame_interval &a, const zqvideo::frame_interval &b) {
    return std::uint64_t{a.numerator} * b.denominator == std::uint64_t{b.numerator} * a.denominator;
}

} // namespace

PreviewDialog::PreviewDialog(PreviewSource source, QWidget *parent, const QString &devices_dir)
    : QDialog(parent), source_(std::move(source)), devices_dir_(devices_dir), status_(new QLabel(this)),
      table_(new QTableWidget(this)), view_(new FrameView(this)), rate_(new QLabel(this)),
      snapshot_(new QPushButton(QStringLiteral("Save &Snapshot..."), this)) {
    setObjectName(QStringLiteral("previewDialog"));
    setWindowTitle(QStringLiteral("Preview - %1").arg(source_.chip));
    status_->setObjectName(QStringLiteral("previewStatus"));
    status_->setWordWrap(true);
    rate_->setObjectName(QStringLiteral("previewRate"));
    snapshot_->setObjectName(QStringLiteral("previewSnapshot"));
    // Stays off until there is a picture to save; OnFrame turns it on.
    snapshot_->setEnabled(false);

    table_->setObjectName(QStringLiteral("previewRows"));
    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels({QStringLiteral("Record row"), QStringLiteral("Size"),
                                       QStringLiteral("Rate"), QStringLiteral("Camera")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { StreamRow(row); });

    auto *stream = new QPushButton(QStringLiteral("S&tream Row"), this);
    stream->setObjectName(QStringLiteral("previewStream"));
    // currentRow is -1 when no row is current, which StreamRow ignores.
    connect(stream, &QPushButton::clicked, this, [this] { StreamRow(table_->currentRow()); });
    connect(snapshot_, &QPushButton::clicked, this, &PreviewDialog::AskSnapshot);

    auto *side = new QVBoxLayout;
    side->addWidget(table_, 1);
    side->addWidget(stream);
    auto *middle = new QHBoxLayout;
    middle->addLayout(side);
    middle->addWidget(view_, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(snapshot_, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addLayout(middle, 1);
    layout->addWidget(rate_);
    layout->addWidget(buttons);
    resize(1040, 480);

    connect(&worker_, &CaptureWorker::started, this, &PreviewDialog::OnStarted);
    connect(&worker_, &CaptureWorker::frameReady, this, &PreviewDialog::OnFrame);
    connect(&worker_, &CaptureWorker::deviceLeft, this, &PreviewDialog::OnDeviceLeft);
    connect(&worker_, &CaptureWorker::failed, this, &PreviewDialog::OnFailed);
    look_again_.setInterval(kLookAgainMs);
    connect(&look_again_, &QTimer::timeout, this, &PreviewDialog::LookForCamera);
    // Comes last because it fills the table and may start the worker at once, so the widgets and
    // connections must already exist.
    LookForCamera();
}

PreviewDialog::~PreviewDialog() {
    // Joins the capture thread while the dialog's members still exist.
    worker_.Stop();
}

QString PreviewDialog::statusText() const {
    return status_->text();
}

QString PreviewDialog::rateText() const {
    return rate_->text();
}

void PreviewDialog::SetStatus(const QString &text) {
    status_->setText(text);
}

// Finds the chip's video node and what it offers; streams what streamed before, or the first
// row it offers.  Until the node is there, looks again every half second.
void PreviewDialog::LookForCamera() {
    // Of the nodes found below the USB device, only the first is used.
    const std::vector<std::string> nodes =
        zqvideo::video_nodes_of((devices_dir_ + QLatin1Char('/') + source_.usb_path).toStdString());
    std::string error;
    // Dropped before the new look, so a missing or unreadable node leaves no old offer behind for
    // FillTable to mark rows by.
    offer_.reset();
    if (!nodes.empty())
        offer_ = zqvideo::read_node_offer(nodes.front(), &error);
    FillTable();
    if (!offer_) {
        node_.clear();
        // The text is set only on the first look that fails. After OnDeviceLeft the timer already
        // runs, so its message that the camera left the bus stays up during the retries.
        if (!look_again_.isActive()) {
            SetStatus(nodes.empty()
                          ? QStringLiteral("The chip %1 shows no video node: its camera is off or it is not "
                                           "on the bus. The preview starts when the camera appears.")
                                .arg(source_.chip)
                          : QStringLiteral("The video node of %1 cannot be read (%2). Trying again.")
                                .arg(source_.chip, QString::fromStdString(error)));
        }
        look_again_.start();
        return;
    }
    look_again_.stop();
    node_ = QString::fromStdString(nodes.front());
    // A row equal to wanted_ wins and ends the search; otherwise the first offered row stands.
    // With offered rows 1280x720 and 640x480 at one rate, a wanted 640x480 picks the second, and
    // no wanted row picks the first.
    const Row *choice = nullptr;
    for (const Row &row : rows_) {
        if (!row.offered)
            continue;
        if (wanted_ && row.width == wanted_->width && row.height == wanted_->height &&
            SameInterval(row.interval, wanted_->interval)) {
            choice = &row;
            break;
        }
        if (choice == nullptr)
            choice = &row;
    }
    if (choice == nullptr) {
        SetStatus(QStringLiteral("%1 offers no frame size to stream.").arg(node_));
        return;
    }
    // choice points into rows_, so the subtraction gives the table row. rows_ must not be refilled
    // between the search and this use.
    table_->selectRow(static_cast<int>(choice - rows_.data()));
    Stream(*choice);
}

// The record's rows in table order, then the sizes and rates only the node offers.
void PreviewDialog::FillTable() {
    rows_.clear();
    for (const RecordFrameRow &r : source_.rows) {
        // The interval becomes a fraction of a second: 400000 over 10000000 is 0.04 s, shown as
        // 25.000 fps. The row starts as not offered and stays so while there is no offer.
        Row row{r.row, r.width, r.height, {r.interval, kIntervalUnits}, false};
        row.offered = offer_ && offer_->offers(row.width, row.height, row.interval);
        rows_.push_back(row);
    }
    if (offer_) {
        for (const auto &format : offer_->formats)
            for (const auto &size : format.sizes)
                for (const auto &interval : size.intervals) {
                    // The search covers the node's rows added so far as well as the record's, so a
                    // size and rate found under two pixel formats is listed once. The row is added
                    // after the loop over rows_ has ended, since push_back may move the elements.
                    bool listed = false;
                    for (const Row &row : rows_)
                        listed = listed || (row.width == size.width && row.height == size.height &&
                                            SameInterval(row.interval, interval));
                    if (!listed)
                        rows_.push_back({-1, size.width, size.height, interval, true});
                }
    }
    table_->setRowCount(static_cast<int>(rows_.size()));
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        const Row &row = rows_[static_cast<size_t>(i)];
        const QString camera = !offer_       ? QStringLiteral("?")
                               : row.offered ? QStringLiteral("offered")
                                             : QStringLiteral("not offered: replug");
        // Record rows count from 0 but are shown from 1: row 0 reads "1", and -1, a row of the
        // node alone, reads "-".
        const QStringList cells{row.record_row >= 0 ? QString::number(row.record_row + 1)
                                                    : QStringLiteral("-"),
                                SizeText(row.width, row.height), RateText(row.interval), camera};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Without an offer every record row has offered false, yet nothing is known about it,
            // so it is not coloured as refused.
            if (offer_ && !row.offered) {
                item->setForeground(QColor(150, 60, 0));
                item->setToolTip(
                    QStringLiteral("The camera does not offer this row. A record written to the chip "
                                   "takes effect when the chip enumerates again: unplug it and plug "
                                   "it in."));
            } else if (row.record_row < 0) {
                item->setToolTip(
                    QStringLiteral("The camera offers this, the record's frame table does not."));
            }
            // The table takes ownership of the item and deletes the one it replaces.
            table_->setItem(i, column, item);
        }
    }
    // As wide as its columns: the picture takes the rest.
    table_->resizeColumnsToContents();
    // The horizontal scroll bar is off, so a narrower table would cut off columns. Room for the
    // vertical scroll bar is reserved even while it is hidden.
    table_->setFixedWidth(table_->horizontalHeader()->length() + 2 * table_->frameWidth() +
                          table_->verticalScrollBar()->sizeHint().width());
}

void PreviewDialog::SetSource(PreviewSource source) {
    source_ = std::move(source);
    // The rows are marked against the offer from the last look; the node is not read again. A
    // running stream goes on, since wanted_ is a copy and not a reference into rows_.
    FillTable();
}

void PreviewDialog::StreamRow(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    const Row &chosen = rows_[static_cast<size_t>(row)];
    if (!chosen.offered) {
        SetStatus(
            QStringLiteral("The camera does not offer %1 at %2. The chip takes a written record when it "
                           "enumerates again: unplug it and plug it in, then choose the row again.")
                .arg(SizeText(chosen.width, chosen.height), RateText(chosen.interval)));
        return;
    }
    Stream(chosen);
}

void PreviewDialog::Stream(const Row &row) {
    // Remembered before the stream has started, so LookForCamera can return to this row even if
    // the chip leaves while starting.
    wanted_ = row;
    streaming_ = false;
    // The view keeps the previous stream's last picture, which can still be saved while the new
    // stream starts.
    snapshot_->setEnabled(!view_->frame().isNull());
    rate_->clear();
    // Lets the first frame of the new stream write the rate line at once, without waiting out the
    // interval.
    rate_shown_.invalidate();
    SetStatus(QStringLiteral("Starting %1 at %2, %3...")
                  .arg(node_, SizeText(row.width, row.height), RateText(row.interval)));
    worker_.Start(node_, zqvideo::stream_request{row.width, row.height, row.interval, 4});
}

void PreviewDialog::OnStarted(unsigned width, unsigned height, double configured_fps) {
    streaming_ = true;
    configured_fps_ = configured_fps;
    SetStatus(QStringLiteral("Streaming %1 of %2 at %3.").arg(node_, source_.chip, SizeText(width, height)));
}

void PreviewDialog::OnFrame(const QImage &image, double measured_fps, quint64 frames, quint64 dropped) {
    view_->Show(image);
    // Counts across all streams of this dialog, while frames_captured_ takes the current stream's
    // own count.
    ++frames_shown_;
    frames_captured_ = frames;
    snapshot_->setEnabled(true);
    // The figures change with every frame; a few times a second is what a reader can follow.
    if (!rate_shown_.isValid() || rate_shown_.elapsed() >= kRateEveryMs) {
        rate_shown_.start();
        // One frame spans no interval to measure, so the measured rate reads "-" until the second.
        rate_->setText(QStringLiteral("Configured %1 fps, measured %2 fps over %3 frames, %4 dropped")
                           .arg(configured_fps_, 0, 'f', 3)
                           .arg(frames >= 2 ? QString::number(measured_fps, 'f', 2) : QStringLiteral("-"))
                           .arg(frames)
                           .arg(dropped));
    }
    // Without this call the worker would hand over no further frame of this stream. It comes after
    // the view has taken the image, so at most one frame waits.
    worker_.FrameShown();
}

void PreviewDialog::OnDeviceLeft() {
    // Run returns right after emitting deviceLeft, so this only joins the finishing thread.
    worker_.Stop();
    streaming_ = false;
    SetStatus(QStringLiteral("The camera of %1 left the bus. The preview resumes when it is back.")
                  .arg(source_.chip));
    // wanted_ is kept, and the first look comes half a second from now.
    look_again_.start();
}

void PreviewDialog::OnFailed(const QString &reason) {
    worker_.Stop();
    // Unlike a lost device, a failure starts no timer: the user has to choose a row again.
    streaming_ = false;
    SetStatus(QStringLiteral("The preview stopped: %1. Choose a row to try again.").arg(reason));
}

bool PreviewDialog::SaveSnapshot(const QString &path, QString *error) const {
    // error is written without a check on each failure, so callers must pass a valid pointer.
    if (view_->frame().isNull()) {
        *error = QStringLiteral("No frame has arrived yet; wait for the picture, then save it.");
        return false;
    }
    // The format is fixed, so the file is PNG whatever extension the path has.
    QImageWriter writer(path, "png");
    if (!writer.write(view_->frame())) {
        *error = QStringLiteral("Cannot save %1: %2. Choose another folder or name.")
                     .arg(path, writer.errorString());
        return false;
    }
    return true;
}

void PreviewDialog::AskSnapshot() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Snapshot"), QStringLiteral("snapshot.png"),
                                     QStringLiteral("PNG images (*.png)"));
    // The path is empty when the user cancels; the status then stays as it was.
    if (path.isEmpty())
        return;
    QString error;
    SetStatus(SaveSnapshot(path, &error) ? QStringLiteral("Snapshot saved to %1.").arg(path) : error);
}

} // namespace orvane
