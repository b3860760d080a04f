// SPDX-License-Identifier: MIT
// orvane: the ZQ312 configurator.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "configurator/app/banner.h"
#include "configurator/app/command_line.h"
#include "configurator/app/instance_beacon.h"
#include "configurator/app/instance_guard.h"
#include "configurator/app/logger.h"
#include "configurator/app/user_prompts.h"
#include "configurator/device/record_controller.h"
#include "configurator/window/orvane_window.h"

namespace orvane {
namespace {

// Runs the program from arguments to exit code: 2 for a bad command line, 1 when the guard refuses
// to start, 0 otherwise. Help, version and the check for a running copy come before QApplication,
// so those paths need no display. After that the logger and prompts feed the controller, the
// controller feeds the window, and the beacon lets a later copy raise that window. The locals are
// destroyed in reverse order, so each outlives what was built on it.
int Run(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    if (line.error) {
        std::fprintf(stderr, "orvane: %s\n%s", line.error->c_str(), CommandLineHelp().c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s\n", VersionText().c_str());
        return 0;
    }

    // A second copy brings the first to the front, or says why it cannot start.
    InstanceGuard guard;
    if (!guard.acquired()) {
        // Raising can fail even when a copy is running; the guard's reason is then printed and the
        // exit code is 1.
        if (guard.state() == InstanceGuard::State::kRunning && RaiseRunningCopy(guard.directory())) {
            std::fprintf(stderr, "orvane is already running; its window was brought to the front.\n");
            return 0;
        }
        std::fprintf(stderr, "orvane: %s\n", guard.reason().c_str());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    Logger logger;
    if (!logger.is_open())
        std::fprintf(stderr, "orvane: logging to standard output only: %s\n", logger.problem().c_str());
    WriteBanner(logger, __DATE__, __TIME__);

    QtUserPrompts prompts;
    RecordController controller(prompts, logger);
    // Arguments arrive in the local 8-bit encoding; an absent name stays absent and does not
    // become an empty string.
    auto local = [](const std::optional<std::string> &name) -> std::optional<QString> {
        if (!name)
            return std::nullopt;
        return QString::fromLocal8Bit(name->c_str());
    };
    controller.SetCommandLineFiles(local(line.input), local(line.output));
    OrvaneWindow window(controller);
    InstanceBeacon beacon(guard.directory());
    QObject::connect(&beacon, &InstanceBeacon::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (line.file) {
        const QString file = QString::fromLocal8Bit(line.file->c_str());
        // A zero timer fires only once an event loop runs, here the one in exec(), so the file
        // opens after the window has started.
        QTimer::singleShot(0, &window, [&controller, &window, file] { controller.Open(&window, file); });
    }
    window.exec();
    return 0;
}

} // namespace
} // namespace orvane

int main(int argc, char **argv) {
    return orvane::Run(argc, argv);
}
