#!/usr/bin/env python3
"""Validates job reports against docs/report.schema.json with Debian's
python3-jsonschema (a validator that is not Quenlo's own).

    validate_report.py SCHEMA REPORT...

Exit 0 when every report is valid; otherwise each error on standard error."""
import json
import sys

import jsonschema


def main():
    schema = json.load(open(sys.argv[1], encoding="utf-8"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
    failed = False
    for name in sys.argv[2:]:
        report = json.load(open(name, encoding="utf-8"))
        for error in validator.iter_errors(report):
            print(f"{name}: {'/'.join(map(str, error.path))}: {error.message}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
