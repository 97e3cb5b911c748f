"""A preset that c812ctl saves from the simulated board fits the JSON Schema
that docs/presets.md gives, and a file the schema refuses is refused by load.

usage: preset_schema_test.py --ctl C812CTL --doc docs/presets.md
"""
import argparse
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import jsonschema
except ImportError:
    sys.exit("preset_schema_test: python3-jsonschema is missing (scripts/setup.sh installs it)")


def schema_of(doc):
    text = Path(doc).read_text()
    block = re.search(r"### JSON Schema\n\n```json\n(.*?)\n```", text, re.S)
    if block is None:
        sys.exit(f"preset_schema_test: no JSON Schema block in {doc}")
    return json.loads(block.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctl", required=True)
    parser.add_argument("--doc", required=True)
    args = parser.parse_args()
    schema = schema_of(args.doc)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    with tempfile.TemporaryDirectory() as scratch:
        preset = Path(scratch) / "p.json"
        run = subprocess.run(
            [args.ctl, "--sim", "set", "brightness-r=-10", "layout=sbs", "--channel", "1",
             "six-axis", "--red-gain", "150", "save", str(preset)],
            capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            sys.exit(f"save failed ({run.returncode}): {run.stderr}")
        saved = json.loads(preset.read_text())
        errors = sorted(validator.iter_errors(saved), key=str)
        if errors:
            sys.exit("the saved preset does not fit the schema:\n" +
                     "\n".join(str(e.message) for e in errors[:10]))
        if "1" not in saved.get("six-axis", {}):
            sys.exit("the six-axis set sent before the save is not in the preset")
        # What the schema refuses, load refuses too, before the board starts.
        wrong = dict(saved, extra=1)
        if validator.is_valid(wrong):
            sys.exit("the schema takes an unknown top-level field")
        bad = Path(scratch) / "bad.json"
        bad.write_text(json.dumps(wrong))
        run = subprocess.run([args.ctl, "--sim", "load", str(bad)],
                             capture_output=True, text=True, timeout=120)
        if run.returncode != 3 or "unknown field 'extra'" not in run.stderr:
            sys.exit(f"load took a file the schema refuses ({run.returncode}): {run.stderr}")
    print("preset_schema_test: a saved preset fits docs/presets.md's schema")


if __name__ == "__main__":
    main()
