#!/usr/bin/env python3
"""Checks a tool's --json document against its JSON Schema.

Usage: checkreport.py SCHEMA DOCUMENT

Prints each place where DOCUMENT breaks SCHEMA, as "at PLACE: WHAT", and
exits 1; prints nothing and exits 0 where it holds. The schemas of schema/
reach each other by file name, so every one of them is at hand.
"""
import json
import pathlib
import sys

import jsonschema


def load(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def validator(schema_path):
    schema_path = pathlib.Path(schema_path).resolve()
    schemas = {path.as_uri(): load(path) for path in schema_path.parent.glob("*.schema.json")}
    base = schema_path.as_uri()
    cls = jsonschema.Draft202012Validator
    cls.check_schema(schemas[base])
    try:
        import referencing
        from referencing.jsonschema import DRAFT202012

        registry = referencing.Registry().with_resources(
            (uri, DRAFT202012.create_resource(schema)) for uri, schema in schemas.items())
        return cls({"$ref": base}, registry=registry)
    except ImportError:  # jsonschema before 4.18 resolves through a store
        resolver = jsonschema.RefResolver(base, schemas[base], store=schemas)
        return cls(schemas[base], resolver=resolver)


def main(schema_path, document_path):
    faults = sorted(validator(schema_path).iter_errors(load(document_path)),
                    key=lambda error: list(error.absolute_path))
    for fault in faults:
        place = "".join(f"[{step!r}]" for step in fault.absolute_path) or "the top"
        print(f"at {place}: {fault.message}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
