#!/usr/bin/env python3
"""Every JSON document of the built tool, checked against the shipped schema.

Usage: json_schema_test.py TWTUNE MAKE_DEMO_SETUP SCHEMA

Runs each option with --json on a demo setup file in a scratch directory,
checks its exit status, that standard output is one document valid against
the schema's definition for it, and a few of the values that the schema
cannot know (code page 437 texts, the masked password)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed (tools/install_build_deps.sh)")
    sys.exit(77)

TOOL, MAKE_SETUP, SCHEMA_PATH = sys.argv[1:4]
with open(SCHEMA_PATH, encoding="utf-8") as schema_file:
    SCHEMA = json.load(schema_file)
jsonschema.validators.validator_for(SCHEMA).check_schema(SCHEMA)
failures = []


def validator(definition):
    """A validator of one definition of the schema."""
    schema = {"$schema": SCHEMA["$schema"], "$defs": SCHEMA["$defs"],
              "$ref": "#/$defs/" + definition}
    return jsonschema.validators.validator_for(SCHEMA)(schema)


def run(directory, arguments, status, definition, stdin=None):
    """Runs the tool; expects the status and a valid document, which it returns."""
    result = subprocess.run([TOOL] + arguments, cwd=directory, input=stdin,
                            capture_output=True, timeout=60)
    what = " ".join(arguments)
    if result.returncode != status:
        failures.append(f"{what}: exit status {result.returncode}, not {status}: {result.stderr!r}")
    try:
        document = json.loads(result.stdout.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        failures.append(f"{what}: no JSON document on standard output ({error}): {result.stdout!r}")
        return None
    errors = sorted(validator(definition).iter_errors(document), key=str)
    for error in errors:
        failures.append(f"{what}: not a valid '{definition}' document: {error.message}")
    # Every document is also one of those the schema as a whole allows.
    if not errors and not jsonschema.validators.validator_for(SCHEMA)(SCHEMA).is_valid(document):
        failures.append(f"{what}: not valid against the whole schema")
    return document


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: {actual!r}, not {expected!r}")


scratch = tempfile.mkdtemp()
try:
    subprocess.run([MAKE_SETUP, os.path.join(scratch, "SETUP.TW")], check=True)
    shutil.copy(os.path.join(scratch, "SETUP.TW"), os.path.join(scratch, "OTHER.TW"))
    # A text with bytes above 0x7F and a control byte, a password, a change.
    with open(os.path.join(scratch, "changes.rsp"), "wb") as changes:
        changes.write(b"=BBSNAME:\x82T\x8eN\x01\n=SLAVEPWD:NEWPWD\n=RETRYDELAY:7\n")
    subprocess.run([TOOL, "OTHER.TW", "--quiet", "@changes.rsp"], cwd=scratch, check=True)

    values = run(scratch, ["OTHER.TW", "--export", "--json"], 0, "values")
    if values is not None:
        expect("export BBSNAME", values.get("BBSNAME"), "éTÄN\u0001")
        expect("export SLAVEPWD", values.get("SLAVEPWD"), "********")
        expect("export items", len(values), 148)
    secrets = run(scratch, ["OTHER.TW", "--json", "--with-secrets", "--get", "SlavePwd"], 0,
                  "values")
    expect("get with secrets", secrets, {"SLAVEPWD": "NEWPWD"})
    run(scratch, ["--list", "--json"], 0, "listing")
    facts = run(scratch, ["--items", "RetryDelay", "LogFile", "ReqAll", "--json"], 0, "items")
    if facts is not None:
        expect("RETRYDELAY range", facts[0].get("maximum"), 255)
        expect("LOGFILE room", facts[1].get("room"), 70)
        expect("REQALL sharers", facts[2].get("shares_field_with"),
               ["REQNONE", "REQLISTED", "REQLIMITED"])
    run(scratch, ["--items", "--json"], 0, "items")
    diff = run(scratch, ["--diff", "OTHER.TW", "--json"], 2, "diff")
    if diff is not None:
        expect("diff names", [item["name"] for item in diff["differences"]],
               ["RETRYDELAY", "BBSNAME", "SLAVEPWD"])
    run(scratch, ["--diff", "SETUP.TW", "--json"], 0, "diff")
    run(scratch, ["--check", "--json"], 0, "check")
    with open(os.path.join(scratch, "BROKEN.TW"), "wb") as broken:
        broken.write(b"x" * 14699)
    check = run(scratch, ["BROKEN.TW", "--check", "--json"], 1, "check")
    if check is not None:
        expect("broken check", check.get("sound"), False)
    update = run(scratch, ["--json", "=RetryDelay:300", "=BBSName:Quay"], 0, "update")
    if update is not None:
        expect("update written", update.get("written"), True)
        expect("update backup", update.get("backup"), "SETUP.BAK")
        expect("update warnings", len(update.get("warnings", [])), 1)
    # The paths as the host names them lead to the files, in a directory
    # whose name is not in upper case.
    nodes = os.path.join(scratch, "nodes", "tw")
    os.makedirs(nodes)
    shutil.copy(os.path.join(scratch, "SETUP.TW"), os.path.join(nodes, "setup.tw"))
    named = run(scratch, [os.path.join(nodes, "setup.tw"), "--json", "=RetryDelay:5"], 0, "update")
    if named is not None:
        expect("update file", named.get("file"), os.path.join(nodes, "SETUP.TW").upper())
        expect("update file_path", named.get("file_path"), os.path.join(nodes, "setup.tw"))
        expect("backup_path exists", os.path.isfile(named.get("backup_path") or ""), True)
        expect("backup_path's directory", os.path.dirname(named.get("backup_path") or ""), nodes)
    check = run(scratch, ["nodes/tw/setup.tw", "--check", "--json"], 0, "check")
    if check is not None:
        expect("check file_path", check.get("file_path"), "nodes/tw/setup.tw")
    dry = run(scratch, ["--json", "--dry-run", "=Clock", "--with-secrets"], 0, "update")
    if dry is not None:
        expect("dry run would change", dry.get("would_change"), True)
    same = run(scratch, ["--json", "--dry-run", "=RetryDelay:44"], 0, "update")
    if same is not None:
        expect("dry run would not change", same.get("would_change"), False)
        expect("dry run backup_path", same.get("backup_path"), "SETUP.BAK")
    if named is not None and "would_change" in named:
        failures.append("a real run says would_change")
    # Two more saves keeping generations, a damaged generation, then the
    # history and a restore.
    run(scratch, ["--json", "--keep", "2", "=RetryDelay:8"], 0, "update")
    run(scratch, ["--json", "--keep", "2", "=SlavePwd:OTHER"], 0, "update")
    with open(os.path.join(scratch, "SETUP.B02"), "wb") as damaged:
        damaged.write(b"damaged")
    history = run(scratch, ["--history", "--json"], 0, "history")
    if history is not None:
        expect("history names", [kept["name"] for kept in history["history"]],
               ["SETUP.BAK", "SETUP.B01", "SETUP.B02"])
        expect("history changes", history["history"][0]["changes"],
               [{"name": "RETRYDELAY", "value": 8, "before": 44}])
        expect("history damaged", history["history"][2]["sound"], False)
    restore = run(scratch, ["--json", "--restore", "1"], 0, "update")
    if restore is not None:
        expect("restore written", restore.get("written"), True)
    run(scratch, ["--json", "--dry-run", "--import", "-"], 0, "update",
        stdin=b'{"LOGFILE": "c:\\\\tw\\\\tw.log", "CLOCK": false}')
    # A warning that names a character beyond code page 437 is UTF-8 as it is.
    with open(os.path.join(scratch, "dash.rsp"), "wb") as dash_file:
        dash_file.write("\ufeff=BBSName:A\u2014\n".encode("utf-16-le"))
    dash = run(scratch, ["--json", "--dry-run", "@dash.rsp"], 0, "update")
    if dash is not None:
        expect("dash warning", dash["warnings"], [
            {"item": "BBSNAME",
             "text": 'code page 437 has no "\u2014" (U+2014); BBSNAME was given "?" in its place'}])
    # A document exported without --with-secrets copies every item but the
    # password, which the target keeps, with a warning in the document.
    exported = subprocess.run([TOOL, "OTHER.TW", "--export", "--json"], cwd=scratch,
                              capture_output=True, check=True).stdout
    copied = run(scratch, ["--json", "--dry-run", "--import", "-"], 0, "update", stdin=exported)
    if copied is not None:
        expect("copy warnings", [w["item"] for w in copied["warnings"]], ["SLAVEPWD"])
        expect("copy changes", [c["name"] for c in copied["changed"]],
               ["RETRYDELAY", "BBSNAME"])
    # What RFC 8259 or the schema does not allow is refused, with no document
    # on standard output, and a number the schema takes in any form is taken.
    refused = [
        (b'{"RETRYDELAY": -1}', True),
        (b'{"BBSNAME": 5}', False),
        (b'{"RETRYDELAY": 5} {}', False),
        (b'{"RETRYDELAY": 5}\0junk', False),
        (b'{"RETRYDELAY": 1, "retrydelay": 2}', False),
        (b'{"RETRYDELAY": 1,}', False),
        (b'{"RETRYDELAY": 0x10}', False),
        (b"{'RETRYDELAY': 1}", False),
    ]
    for document, schema_decides in refused:
        if schema_decides and validator("values").is_valid(json.loads(document)):
            failures.append(f"the schema takes {document!r}")
        result = subprocess.run([TOOL, "--json", "--dry-run", "--import", "-"], cwd=scratch,
                                input=document, capture_output=True, timeout=60)
        if result.returncode != 1 or result.stdout or not result.stderr.startswith(b"standard input: "):
            failures.append(f"import of {document!r}: exit status {result.returncode}, "
                            f"{result.stdout!r}, {result.stderr!r}")
    for document in [b'{"RETRYDELAY": -0}', b'{"RETRYDELAY": 7.0}', b'{"RETRYDELAY": 7e0}']:
        if not validator("values").is_valid(json.loads(document)):
            failures.append(f"the schema refuses {document!r}")
        run(scratch, ["--json", "--dry-run", "--import", "-"], 0, "update", stdin=document)
    # The schema is not vacuous: it refuses what no run writes.
    if validator("update").is_valid({"file": "X", "dry_run": False, "changed": []}):
        failures.append("the schema takes an update document without its members")
    if validator("update").is_valid({"file": "X", "file_path": "X", "dry_run": True, "changed": [],
                                     "warnings": [], "backup": None, "backup_path": None,
                                     "written": False}):
        failures.append("the schema takes a dry run that does not say whether anything would change")
    if validator("values").is_valid({"RETRYDELAY": -1}):
        failures.append("the schema takes a negative number")
finally:
    shutil.rmtree(scratch)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
