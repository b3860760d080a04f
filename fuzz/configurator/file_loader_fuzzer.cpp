// SPDX-License-Identifier: MIT
// The configurator's file loader fed arbitrary files: the whole-file check and, for a record it
// accepts, every property page loading from it.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/window/orvane_window.h"

using namespace orvane;

namespace {

// Answers nothing: no window ever opens while fuzzing.
class SilentPrompts : public UserPrompts {
public:
    // Dropped at once: a modal box would stop the fuzzing loop at the first file the loader
    // complains about.
    void Message(QWidget *, const QString &, const QString &, PromptIcon, const QString &) override {}
    UnsavedChoice AskUnsaved(QWidget *, const QString &, const QString &) override {
        return UnsavedChoice::kCancel;
    }
    bool Confirm(QWidget *, const QString &, const QString &) override { return false; }
    int Choose(QWidget *, const QString &, const QString &, const QStringList &) override { return -1; }
    std::optional<QString> SaveFileName(QWidget *) override { return std::nullopt; }
    std::optional<QString> OpenFileName(QWidget *) override { return std::nullopt; }
    std::optional<QString> SaveAsName(QWidget *, const QString &, const QStringList &) override {
        return std::nullopt;
    }
    int RunDialog(QDialog &) override { return 0; }
};

std::string scratch_file() {
    // mkstemp fills in the six X in place, so this must be a writable array, and it creates the
    // file. Only the name is needed afterwards, hence the close.
    char name[] = "/tmp/orvane-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        close(fd);
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static so that it outlives this call: the widgets of each later run need it.
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Made on the first input and reused, so a process has one scratch file however many inputs it
    // gets.
    static const std::string path = scratch_file();
    static SilentPrompts prompts;
    static Logger logger{std::filesystem::path(), std::filesystem::path()};
    {
        // The enclosing block closes and flushes the file before the loader opens it; Truncate
        // drops the rest of a longer previous input.
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    // New for each input, so no record carries over. The window is declared after the controller
    // it refers to and is therefore destroyed first.
    RecordController controller(prompts, logger);
    auto window = std::make_unique<OrvaneWindow>(controller);
    controller.Open(window.get(), QString::fromStdString(path));
    return 0;
}
