#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks JSON from standard input against one of zq312ctl's schemas, with the plain validator
a user of the schemas calls (every schema is self-contained).

Usage: check_json_schema.py SCHEMA_DIR SCHEMA_FILE [--lines]
With --lines every non-empty line is a document (zq312ctl watch --json); otherwise the whole
input is one document.  Every schema of SCHEMA_DIR is checked too: a definition whose $comment
says it is a copy of another schema file must equal that file.  Exit status 0 when every
document is valid and every copy equal, 1 otherwise.
"""
import json
import pathlib
import re
import sys

import jsonschema


def copies_differ(schema_dir):
    """The copies of schema files inside other schemas that no longer equal their file."""
    found = []
    for path in sorted(schema_dir.glob("*.schema.json")):
        schema = json.loads(path.read_text())
        jsonschema.Draft7Validator.check_schema(schema)
        for name, definition in schema.get("definitions", {}).items():
            copied = re.match(r"a copy of (\S+\.schema\.json)", definition.get("$comment", ""))
            if not copied:
                continue
            original = json.loads((schema_dir / copied.group(1)).read_text())
            strip = lambda d: {k: v for k, v in d.items() if k not in ("$schema", "$id", "$comment")}
            if strip(definition) != strip(original):
                found.append(f"{path.name}: definitions/{name} is no longer equal to {copied.group(1)}")
    return found


def main():
    schema_dir = pathlib.Path(sys.argv[1])
    failed = 0
    for problem in copies_differ(schema_dir):
        print(problem)
        failed += 1
    schema = json.loads((schema_dir / sys.argv[2]).read_text())
    validator = jsonschema.Draft7Validator(schema)
    text = sys.stdin.read()
    documents = [line for line in text.splitlines() if line.strip()] if "--lines" in sys.argv else [text]
    if not documents:
        print("no JSON document to check")
        return 1
    for document in documents:
        try:
            value = json.loads(document)
        except json.JSONDecodeError as error:
            print(f"not JSON: {error}: {document[:200]}")
            failed += 1
            continue
        for error in validator.iter_errors(value):
            print(f"{sys.argv[2]}: {'/'.join(map(str, error.absolute_path))}: {error.message}")
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
