#!/bin/bash
# The Windows tool's output on a console and redirected, under wine: started
# through `script`, the tool has a console (wine's, on a pseudo-terminal that
# shows UTF-8), and writes characters there; redirected to a file, it writes
# bytes.  An item text in code page 437 (CAF and 0x90, "CAFÉ") and a path in
# UTF-8 each show as what they mean on the console, and stay their bytes in
# the file.
#   console.sh TWTUNE_EXE MAKE_DEMO_SETUP_EXE EMULATOR...
# Exits with 77 (skipped) where `script` is missing.
set -u
tool=$(realpath "$1")
make_demo=$(realpath "$2")
shift 2
if ! command -v script >/dev/null; then
    echo "skipped: no script to give the tool a console"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/twtune-console-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
expect() {  # what, expected bytes, actual bytes
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        printf 'FAILED: %s\n  expected: %s\n  actual:   %s\n' "$1" "$(printf %s "$2" | od -An -c)" \
            "$(printf %s "$3" | od -An -c)"
        failures=$((failures + 1))
    fi
}
# What the console showed, without its cursor controls and line ends (wine
# may say something of its own there first; the bell is wine's to show).
on_console() {
    LANG=C.UTF-8 script -qec "$(printf '%q ' "$@")" /dev/null </dev/null |
        sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r'
}

"$@" "$make_demo" SETUP.TW >/dev/null 2>&1
printf '=BBSNAME:CAF\x90\r\n' >name.rsp
"$@" "$tool" @name.rsp >/dev/null 2>&1

expect "an item text on the console, as the mailer shows it" "CAFÉ" \
    "$(on_console "$@" "$tool" --get BBSNAME | tail -n 1)"
"$@" "$tool" --get BBSNAME >redirected 2>/dev/null
expect "an item text redirected, its bytes" "$(printf 'CAF\x90\r\n.')" "$(cat redirected; echo .)"

missing='Z:'"${work//\//\\}"'\日本\NOPE.TW'
expect "a path on the console, as Windows names it" \
    "Can't locate setup file ${missing^^}" \
    "$(on_console "$@" "$tool" "$missing" --check | grep locate | tr -d '\a')"
"$@" "$tool" "$missing" --check >redirected 2>&1
expect "a path redirected, its UTF-8 bytes" "Can't locate setup file ${missing^^}"$'\r' \
    "$(grep locate redirected)"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "console: all passed"
