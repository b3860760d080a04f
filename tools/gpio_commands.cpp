// SPDX-License-Identifier: MIT
// zq312ctl gpio get and gpio set: the chip's three GPIO pins.
#include "tools/chip_access.h"
#include "tools/chip_json.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/request_status_text.h"
#include "tools/status_text.h"
#include "tools/tool_messages.h"

namespace zqtools {
namespace {

// Both commands open the selected chip and finish by reading the pin levels and printing them, so
// a set reports what the chip answers, not what was asked for. A set sends the pulls one pin at a
// time, then gathers the other settings into bit masks and sends levels, output directions and
// input directions in that order. The first request that fails ends the command with
// exit_device_error, and nothing sent before it is undone.
constexpr int pin_count = 3;

int print_levels(const open_chip &chip, bool as_json, output_stream &out, FILE *err) {
    uint32_t levels = 0; // the chip answers one byte: bit n is pin n
    const ZQ_STATUS status = ZQ_ReadGPIO(chip.handle(), &levels);
    if (status != ZQ_SUCCESS) {
        complain(err, "cannot read the GPIO pins of %s: %s", describe_chip(chip.chip()).c_str(),
                 request_status_text(status).c_str());
        return exit_device_error;
    }
    if (as_json) {
        json doc = json::object();
        doc["levels"] = json::array();
        // Pin 0 comes first: levels of 5 (binary 101) give [1,0,1].
        for (int pin = 0; pin < pin_count; ++pin)
            doc["levels"].push_back((levels >> pin) & 1);
        out.put(doc.dump() + "\n");
    } else {
        for (int pin = 0; pin < pin_count; ++pin)
            out.print("gpio%d: %s\n", pin, (levels >> pin) & 1 ? "high" : "low");
    }
    return exit_ok;
}

// Prints the message itself, so callers only pick the exit code; `what` has to read well between
// "cannot" and "of".
bool check(ZQ_STATUS status, const char *what, const open_chip &chip, FILE *err) {
    if (status == ZQ_SUCCESS)
        return true;
    complain(err, "cannot %s of %s: %s", what, describe_chip(chip.chip()).c_str(),
             request_status_text(status).c_str());
    return false;
}

} // namespace

int run_gpio_get(const invocation &run, output_stream &out, FILE *err) {
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    return print_levels(*chip, run.json, out, err);
}

int run_gpio_set(const invocation &run, output_stream &out, FILE *err) {
    int result = exit_ok;
    auto chip = open_selected_chip(run.chip, false, err, &result);
    if (!chip)
        return result;
    const ZQ_HANDLE handle = chip->handle();
    for (const auto &pull : run.pulls) {
        // The mask has one bit a pin but the pull value has two: for pin 2 the mask is 4 and the
        // code moves left by 4 bits.
        const uint32_t mask = 1u << pull.pin;
        if (!check(ZQ_SetGPIOPull(handle, mask, static_cast<uint32_t>(pull.code) << (2 * pull.pin)),
                   "set the pull resistor of a GPIO pin", *chip, err))
            return exit_device_error;
    }
    // Pins that no setting names stay out of the masks and are left alone. Pin 0 high, pin 1 low
    // and pin 2 input give outputs 3, levels 1 and inputs 4.
    uint32_t outputs = 0, levels = 0, inputs = 0;
    for (const auto &setting : run.gpio) {
        const uint32_t bit = 1u << setting.pin;
        if (setting.action == gpio_action::input)
            inputs |= bit;
        else
            outputs |= bit;
        if (setting.action == gpio_action::high)
            levels |= bit;
    }
    // The level first, then the direction: an output never shows a stale level.
    if (outputs != 0 &&
        !(check(ZQ_WriteGPIO(handle, outputs, levels), "set GPIO levels", *chip, err) &&
          check(ZQ_EnableGPIO(handle, outputs, outputs), "make GPIO pins outputs", *chip, err)))
        return exit_device_error;
    // The zero value clears the direction bit of each pin in the mask; with no input pins the
    // request is skipped.
    if (inputs != 0 && !check(ZQ_EnableGPIO(handle, inputs, 0), "make GPIO pins inputs", *chip, err))
        return exit_device_error;
    // Prints plain text even when run.json is set.
    return print_levels(*chip, false, out, err);
}

} // namespace zqtools
