// orvane: the ZQ312 configurator.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "configurator/app/banner.h"
#include "configurator/app/command_line.h"
#include "configurator/app/instance_guard.h"
#include "configurator/app/logger.h"
#include "configurator/pages/common_config.h"
#include "configurator/pages/config_sheet.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const CommandLine line = ParseCommandLine(args);
  if (line.help) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("orvane %s\n", ZQ_VERSION_TEXT);
    return 0;
  }

  // A second copy ends at once, silently.
  InstanceGuard guard;
  if (!guard.acquired()) return 0;

  QApplication app(argc, argv);
  CLogger logger;
  SetAppLogger(&logger);
  WriteBanner(logger, __DATE__, __TIME__);

  ConfigSheet sheet(QStringLiteral("Orvane"), false);
  ConfigSheet::SetMain(&sheet);
  sheet.command_line_flag = line.named;
  sheet.input_file = line.input;
  sheet.output_file = line.output;
  sheet.AddPage(new CommonConfig());
  sheet.exec();
  SetAppLogger(nullptr);
  return 0;
}
