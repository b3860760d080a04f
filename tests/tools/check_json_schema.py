#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks JSON from standard input against one of zq312ctl's schemas.

Usage: check_json_schema.py SCHEMA_DIR SCHEMA_FILE [--lines]
With --lines every non-empty line is a document (zq312ctl watch --json); otherwise the whole
input is one document.  Exit status 0 when every document is valid, 1 otherwise.
"""
import json
import pathlib
import sys
import warnings

import jsonschema

warnings.simplefilter("ignore", DeprecationWarning)


def main():
    schema_dir = pathlib.Path(sys.argv[1])
    store = {}
    for path in schema_dir.glob("*.schema.json"):
        schema = json.loads(path.read_text())
        jsonschema.Draft7Validator.check_schema(schema)
        store[schema["$id"]] = schema
    schema = json.loads((schema_dir / sys.argv[2]).read_text())
    resolver = jsonschema.RefResolver(base_uri=schema["$id"], referrer=schema, store=store)
    validator = jsonschema.Draft7Validator(schema, resolver=resolver)
    text = sys.stdin.read()
    documents = [line for line in text.splitlines() if line.strip()] if "--lines" in sys.argv else [text]
    if not documents:
        print("no JSON document to check")
        return 1
    failed = 0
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
