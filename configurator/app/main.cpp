// SPDX-License-Identifier: MIT
// orvane: the ZQ312 configurator.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "configurator/app/banner.h"
#include "configurator/app/command_line.h"
#include "configurator/app/instance_beacon.h"
#include "configurator/app/instance_guard.h"
#include "configurator/app/logger.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/config_sheet.h"
#include "configurator/pages/record_transfer.h"

// Exits with 2 for a refused command line, 1 when the lock is not acquired and no running copy
// answered, and 0 otherwise.
int main(int argc, char **argv) {
    // Copied before QApplication sees argv, so Qt's own options reach our parser too: "-platform"
    // is refused as unknown.
    std::vector<std::string> args(argv + 1, argv + argc);
    const CommandLine line = ParseCommandLine(args);
    // Tested before help and version, so a bad argument wins over both.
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
        // The first copy may hold the lock without answering, for instance when its beacon could
        // not listen. The lock's reason is then printed instead.
        if (guard.state() == InstanceGuard::State::kRunning && RaiseRunningCopy(guard.directory())) {
            std::fprintf(stderr, "orvane is already running; its window was brought to the front.\n");
            return 0;
        }
        std::fprintf(stderr, "orvane: %s\n", guard.reason().c_str());
        return 1;
    }

    // Created after the guard, so a second copy ends without connecting to the display.
    QApplication app(argc, argv);
    CLogger logger;
    if (!logger.is_open())
        std::fprintf(stderr, "orvane: logging to standard output only: %s\n", logger.problem().c_str());
    SetAppLogger(&logger);
    // The date and time are those at which this source file was compiled.
    WriteBanner(logger, __DATE__, __TIME__);

    ConfigSheet sheet(QStringLiteral("Orvane"), false);
    ConfigSheet::SetMain(&sheet);
    sheet.command_line_flag = line.named;
    sheet.input_file = line.input;
    sheet.output_file = line.output;
    sheet.AddPage(new CommonConfig());
    InstallEditGuards(sheet);
    // Needs the acquired lock, because it deletes any socket it finds in the directory. Declared
    // after the guard, it is destroyed, and its socket removed, before the lock is released.
    InstanceBeacon beacon(guard.directory());
    QObject::connect(&beacon, &InstanceBeacon::raiseRequested, &sheet, [&sheet] {
        // Brings back a minimised window; raise() on its own changes just the stacking order.
        sheet.showNormal();
        sheet.raise();
        sheet.activateWindow();
    });
    sheet.exec();
    // Both pointers refer to locals of main(), so they are cleared while the objects still exist.
    ConfigSheet::SetMain(nullptr);
    SetAppLogger(nullptr);
    return 0;
}
