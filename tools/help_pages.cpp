// SPDX-License-Identifier: MIT
#include "tools/help_pages.h"

#include <CLI/CLI.hpp>

#include "tools/exit_codes.h"

namespace zqtools {
namespace {

// Builds the help footer from fixed strings, and a manual that adds the usage, arguments and
// options of the tool and its commands. The manual takes these from the CLI11 objects, so an
// option added there appears without a change here. The app must therefore be fully set up before
// manual_text is called.
const char *selection_help =
    "Commands that use one chip take --index N (its position in 'zq312ctl list', 0 when\n"
    "no selection is given), --serial TEXT, or --path BUS-PORT[.PORT...] (its USB port\n"
    "path, such as 1-2.3, as 'zq312ctl list' shows it).\n";
const char *values_help =
    "Numbers are decimal, or hex after 0x.  Time-outs and durations are seconds (\"0.5\").\n"
    "--debug prints the zq312 library's log on standard error.\n";

// Ends the last line with a newline even if the text had none: "a\nb" becomes "  a\n  b\n", and
// empty text stays empty.
std::string indented(const std::string &text) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        // Without a further newline end is npos, and substr cuts the oversized length down to the
        // rest of the text.
        const size_t end = text.find('\n', start);
        out += "  " + text.substr(start, end - start) + "\n";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

// "FILE: the record (...)." for each positional value.
std::string positional_lines(const CLI::App *sub) {
    std::string text;
    for (const CLI::Option *option : sub->get_options())
        if (option->get_positional())
            text += "  " + option->get_name() + ": " + option->get_description() + ".\n";
    return text;
}

// One line an option: its name, and its description at column 32.
std::string option_lines(const CLI::App *sub) {
    std::string text;
    for (const CLI::Option *option : sub->get_options()) {
        if ((option == sub->get_help_ptr() && sub->get_parent() != nullptr) || option->get_positional())
            continue; // every command has -h,--help; the tool's own options show it once
        // The second argument asks for all names of the option, short and long, instead of one.
        std::string name = option->get_name(false, true);
        if (!option->get_type_name().empty())
            name += " " + option->get_type_name();
        // Two spaces and a name padded to 30 reach column 32, so a 27-character name still gets
        // three spaces. Longer names put the description on its own line, which also keeps the
        // unsigned 30 - name.size() from wrapping.
        if (name.size() >= 28)
            text += "  " + name + "\n" + std::string(32, ' ') + option->get_description() + "\n";
        else
            text += "  " + name + std::string(30 - name.size(), ' ') + option->get_description() + "\n";
    }
    return text;
}

} // namespace

std::string footer_text() {
    return "Selecting a chip:\n" + indented(selection_help) + "\n" + values_help + "\nExit status:\n" +
           exit_code_table() + "\nRun 'zq312ctl help COMMAND' for the options of a command.";
}

std::string manual_text(const CLI::App &app,
                        const std::vector<std::pair<std::string, CLI::App *>> &commands) {
    std::string text;
    CLI::Formatter formatter;
    // CLI11's usage line would otherwise say SUBCOMMAND.
    formatter.label("SUBCOMMAND", "COMMAND");
    text = app.get_description() + "\n" + formatter.make_usage(&app, "zq312ctl") + "\nOptions:\n" +
           option_lines(&app) + "\n*Commands*\n";
    for (const auto &[name, sub] : commands) {
        std::string usage = formatter.make_usage(sub, "zq312ctl " + name);
        // Drops the "Usage:" label in front of the program name. The search must succeed, since
        // npos would erase the whole line; it does because the name passed in starts with that
        // word.
        usage.erase(0, usage.find("zq312ctl"));
        text += name + ":\n  " + usage + "\n  " + sub->get_description() + ".\n";
        if (!sub->get_footer().empty())
            text += indented(sub->get_footer());
        text += positional_lines(sub) + "\n" + option_lines(sub) + "\n";
    }
    // The same strings as in footer_text, here without indenting the selection part.
    text += std::string("*Selecting a chip*\n") + selection_help + "\n" + values_help + "\n*Exit status*\n" +
            exit_code_table();
    return text;
}

} // namespace zqtools
