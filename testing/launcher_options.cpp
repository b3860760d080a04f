// SPDX-License-Identifier: MIT
#include "testing/launcher_options.h"

#include "testing/virtual_hub.h"

#ifndef ZQ_VERSION
// Turns the command line into a launcher_options value and supplies the usage, help and version
// texts. Parsing first resets the result, then either takes the control form whole or walks the
// words once, handing numbers to a range check and switches to small helpers that share the loop's
// position and error text. The rule that weighs chips against buses and ports waits until the walk
// is over. The first failure ends parsing with false and a message, and the options may then be
// partly filled. The version falls back to "0" when the build defines none.
#define ZQ_VERSION "0"
#endif

namespace vchip {
namespace {

// A whole decimal number from `low` to `high`, nothing else (no sign, blanks or suffix).
bool parse_count(const std::string &text, int low, int high, int *value) {
    // Six digits give at most 999999, so the sum below cannot overflow an int. Leading zeros count
    // towards the length: "000008" is read as 8, "0000008" is refused.
    if (text.empty() || text.size() > 6)
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // For "32" n goes from 0 to 3 and then to 3 * 10 + 2 = 32.
        n = n * 10 + (c - '0');
    }
    // The range is checked before *value is written, so a refused text leaves the caller's number
    // as it was.
    if (n < low || n > high)
        return false;
    *value = n;
    return true;
}

} // namespace

int chip_ports_per_bus(bool hub) {
    return hub ? external_hub_ports : root_hub_ports;
}

bool parse_launcher_options(const std::vector<std::string> &args, launcher_options *o, std::string *error) {
    *o = launcher_options{};
    // Only the first word selects this form. Everything after it is kept as command words without
    // option parsing, so even "--hub" would be passed on as it stands.
    if (!args.empty() && args[0] == "control") {
        o->what = launcher_options::mode::control;
        o->command.assign(args.begin() + 1, args.end());
        if (o->command.empty()) {
            *error = "control: a command is missing (try 'zq312-virtual control help')";
            return false;
        }
        return true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
        bool has_value = false;
        if (arg == "--") {
            // Words after "--" belong to the program and are copied unparsed, even if they look
            // like options. When "--" is the last word the range is empty, and the check after the
            // loop refuses it.
            o->program.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            // Split at the first '=', so a value may contain more of them:
            // "--control-socket=/tmp/a=b" gives "/tmp/a=b". The value has to be cut out before arg
            // is shortened on the next line.
            value = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
            has_value = true;
        }
        // Takes the text after '=' if there was one, even an empty one, and otherwise the next
        // word. It captures i by reference and moves it on, so the loop does not read that word
        // again as an option. The next word is taken whatever it looks like: in "--chips -- prog"
        // the value is "--", which the number check then refuses.
        auto take_value = [&](std::string *out) {
            if (has_value) {
                *out = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        // Switches refuse an attached value, so "--hub=1" is an error and not a way to turn the
        // switch on or off.
        auto flag = [&](bool *target) {
            if (has_value) {
                *error = "option " + arg + " takes no value";
                return false;
            }
            *target = true;
            return true;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            // Returns at once: the words after it are not looked at and no program is required,
            // but an error in an earlier word has already ended parsing.
            o->what = launcher_options::mode::help;
            return true;
        } else if (arg == "-V" || arg == "--version") {
            o->what = launcher_options::mode::version;
            return true;
        } else if (arg == "--chips") {
            if (!take_value(&text))
                return false;
            // 0 is allowed here, unlike for buses; chips can still be plugged in through the
            // control socket later.
            if (!parse_count(text, 0, max_chips, &o->chips)) {
                *error = "--chips wants a whole number from 0 to " + std::to_string(max_chips) + ", not '" +
                         text + "'";
                return false;
            }
        } else if (arg == "--buses") {
            if (!take_value(&text))
                return false;
            if (!parse_count(text, 1, max_buses, &o->buses)) {
                *error = "--buses wants a whole number from 1 to " + std::to_string(max_buses) + ", not '" +
                         text + "'";
                return false;
            }
        } else if (arg == "--control-socket") {
            if (!take_value(&o->control_path))
                return false;
            // An empty path must not get through, because an empty control_path stands for the
            // default place. Linux keeps a socket address path in 108 bytes, so 100 characters and
            // the terminating null fit.
            if (o->control_path.empty() || o->control_path.size() > 100) {
                *error = "--control-socket wants a path of 1 to 100 characters";
                return false;
            }
        } else if (arg == "--hub") {
            if (!flag(&o->hub))
                return false;
        } else if (arg == "--high-speed") {
            if (!flag(&o->high_speed))
                return false;
        } else if (arg == "--legacy") {
            if (!flag(&o->legacy))
                return false;
        } else if (arg == "--pattern") {
            if (!flag(&o->pattern))
                return false;
        } else if (arg == "--camera") {
            if (!flag(&o->camera))
                return false;
        } else if (arg == "--camera-aux") {
            if (!flag(&o->camera_configuration))
                return false;
            // Implies --camera, so code that tests only the camera flag also covers this option,
            // whichever order the two are given in.
            o->camera = true;
        } else {
            *error = arg.rfind("-", 0) == 0 ? "unknown option " + arg
                                            : "'" + arg + "' is not an option; put the program after --";
            return false;
        }
    }
    if (o->program.empty()) {
        *error = "no program to run: give it after --";
        return false;
    }
    // Checked after the loop because --buses and --hub may follow --chips. With 15 root hub ports,
    // 32 chips do not fit on 2 buses (30) but do on 3 (45); with 7-port hubs they need 5 buses
    // (35).
    const int capacity = o->buses * chip_ports_per_bus(o->hub);
    if (o->chips > capacity) {
        *error = std::to_string(o->chips) + " chips do not fit on " + std::to_string(o->buses) +
                 " bus(es) with " + std::to_string(chip_ports_per_bus(o->hub)) + " ports each";
        return false;
    }
    return true;
}

// The text ends with a newline because launcher_help() appends its own text directly behind it.
std::string launcher_usage() {
    return "Usage: zq312-virtual [OPTION]... -- PROGRAM [ARGUMENT]...\n"
           "  or:  zq312-virtual control COMMAND [ARGUMENT]...\n";
}

// The limits and port counts (32, 8, 7 and 15) are written out in this text, so a change to the
// constants or to a default must be repeated here. The raw string keeps line breaks and
// indentation exactly, and the column layout depends on them.
std::string launcher_help() {
    return launcher_usage() + R"(Run PROGRAM against virtual ZQ312 USB bridge chips, no hardware needed.

The chips are emulated at the kernel interface (sysfs, usbfs and video4linux, through umockdev's
preload library), so PROGRAM and every program it starts see them as real USB devices: the zq312
library, libusb, lsusb, usb-devices, udevadm and v4l2-ctl work unchanged.  The chips have the
serial numbers ZQ0001, ZQ0002, ... and a configuration record with sample settings.

Options:
      --chips=N           plug N chips (0 to 32, default 1)
      --buses=N           spread the chips over N USB buses, one host controller each
                          (1 to 8, default 1); chip N goes on bus ((N-1) mod buses) + 1
      --hub               put the chips behind a 7-port hub on each bus instead of the
                          15 ports of the root hub
      --high-speed        run at high speed (480 Mbit/s) instead of SuperSpeed
      --legacy            the chips hold a 2768-byte (legacy layout) record
      --pattern           the FIFO channel's IN endpoint streams a counting byte pattern
                          instead of looping back what its OUT endpoint receives
      --camera            the chips start with their configuration interface switched off and
                          show their UVC function as /dev/videoN, a camera that streams
                          colour bars in the sizes and rates of the record's frame table;
                          writing 131 to control 1 of the extension unit brings the interface
                          up (as orvane's Auxiliary Interface switch does); a replugged chip
                          starts over as a camera with the record it holds
      --camera-aux        as --camera, but the chips keep their configuration interface on
                          beside /dev/videoN (the chip with its auxiliary interface switched
                          on), also after a replug: read, write, replug and watch one chip
      --control-socket=PATH
                          put the control socket at PATH instead of in the emulation's
                          temporary directory
  -h, --help              show this help and exit
  -V, --version           show the version and exit

Control:
While PROGRAM runs, the control socket (its path is in ZQ312_VIRTUAL_CONTROL) takes one
command a line and answers with lines that end with "ok" or "error: REASON".
'zq312-virtual control COMMAND' sends one command and prints the answer.  CHIP is a chip
number or serial number.
  list                    the chips: number, bus, port path, address, serial, state
  plug CHIP               plug the chip in (a new one when CHIP is a number not used yet)
  unplug CHIP             take the chip off the bus
  replug CHIP             unplug (when plugged) and plug again; it gets a new address
  stall CHIP ENDPOINT [COUNT]
                          the next COUNT (default 1) transfers on ENDPOINT stall; the
                          endpoint stays halted until the host clears the halt
  drop CHIP BYTES         the chip falls off the bus once BYTES more bytes have crossed its
                          bulk endpoints
  nak CHIP REQUEST [COUNT|all] [in|out] [after N]
                          vendor request REQUEST is never answered (NAKed until the host
                          gives up) COUNT times (default 1); only in one direction with in
                          or out, and only once N such requests went through with after N
  notify CHIP             the chip sends its notification on interrupt endpoint 0x86
  clear CHIP              end every injected fault
  aux CHIP                (--camera) ask the camera for its configuration interface as the
                          host's extension-unit request does; answers once it is up
  help                    the list of commands

Exit status:
PROGRAM's exit status; 128+N when PROGRAM was ended by signal N; 2 on wrong usage;
1 when the emulation cannot be set up; 126 when PROGRAM cannot be run, 127 when it is not
found.  The control form exits 0 on "ok", 1 otherwise.  SIGINT, SIGTERM, SIGHUP, SIGQUIT,
SIGUSR1 and SIGUSR2 sent to zq312-virtual are passed on to PROGRAM; the temporary files are
removed however PROGRAM ends.

Environment:
  ZQ312_VIRTUAL_CONTROL   set for PROGRAM: the path of the control socket
  TMPDIR                  where the emulation's temporary directory (umockdev.*) is made

Examples:
  $ zq312-virtual --chips 2 -- zq312ctl list --records
  $ zq312-virtual -- sh -c 'lsusb -d 1209:3124; zq312-virtual control unplug 1; lsusb -d 1209:3124'
  $ zq312-virtual --camera -- v4l2-ctl --list-formats-ext
  $ zq312-virtual --camera -- ffmpeg -f v4l2 -i /dev/video0 -frames:v 10 out.mkv
)";
}

std::string launcher_version() {
    return std::string("zq312-virtual (zq312) ") + ZQ_VERSION + "\n";
}

} // namespace vchip
