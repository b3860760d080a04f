# SPDX-License-Identifier: MIT
# Views of zq312ctl's JSON for the provision tests, read from standard input:
#   serials: `list --json --records` as "PATH SERIAL" lines, by path, the serial as the record holds it
#   report:  a provision report's chips as "PATH OLD NEW RESULT STATUS" lines
import json
import sys


def serials(doc):
    def path_key(chip):
        return [int(x) for x in chip["path"].replace("-", ".").split(".")]

    for chip in sorted(doc["chips"], key=path_key):
        serial = chip["record"]["string_table"]["serial_number"]
        print(chip["path"], serial if isinstance(serial, str) else serial["text"])


def report(doc):
    for chip in doc["chips"]:
        print(chip["path"], chip["old_serial"], chip["new_serial"], chip["result"], chip["status"])


{"serials": serials, "report": report}[sys.argv[1]](json.load(sys.stdin))
