#!/usr/bin/env bash
# CI leg: the Debian package.  Builds it with "make package", has lintian
# check it, checks what it holds in a scratch root, installs it for real, runs the installed tool on a
# demo setup file, checks the installed manual page and bash completion, and
# removes the package again.
set -euo pipefail
cd "$(dirname "$0")/../.."

# What building and checking the package needs, where it is missing.
needed=()
command -v dpkg-shlibdeps >/dev/null || needed+=(dpkg-dev)
command -v file >/dev/null || needed+=(file)
command -v man >/dev/null || needed+=(man-db)
command -v groff >/dev/null || needed+=(groff-base)
command -v lintian >/dev/null || needed+=(lintian)
# The JSON output is built with nlohmann/json, header only.
[ -e /usr/include/nlohmann/json.hpp ] || needed+=(nlohmann-json3-dev)
bash tools/install_packages.sh --no-install-recommends "${needed[@]}"
export LC_ALL=C.UTF-8

fail() {
    echo "package leg: $*" >&2
    exit 1
}

# Packages of earlier versions would leave more than one to choose from.
rm -f build-pkg/twtune_*.deb
make package
debs=(build-pkg/twtune_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "make package made no single package"; fi
deb=${debs[0]}
echo "--- package $deb"
dpkg-deb --info "$deb"
[ "$(dpkg-deb --field "$deb" Package)" = twtune ] || fail "wrong package name"
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "wrong section"
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no maintainer"

echo "--- lintian"
# Errors and warnings fail the leg; notes for information do not.  lintian
# says on standard error that it runs as root, as CI does.
lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"

scratch=$(mktemp -d)
installed=0
cleanUp() {
    if [ "$installed" -eq 1 ]; then dpkg -r twtune >/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanUp EXIT

echo "--- contents, unpacked into a scratch root"
root=$scratch/root
dpkg -x "$deb" "$root"
(cd "$root" && find . -type f | sort)
[ -x "$root/usr/bin/twtune" ] || fail "no /usr/bin/twtune"
[ -f "$root/usr/share/doc/twtune/copyright" ] || fail "no copyright file"
gzip -t "$root/usr/share/doc/twtune/changelog.gz" || fail "changelog not gzip-compressed"
gzip -t "$root/usr/share/man/man1/twtune.1.gz" || fail "manual page not gzip-compressed"
[ -f "$root/usr/share/bash-completion/completions/twtune" ] || fail "no bash completion"
python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$root/usr/share/twtune/twtune.schema.json" ||
    fail "no JSON schema in /usr/share/twtune"
# A dynamic binary must carry its computed dependencies.
if file -L "$root/usr/bin/twtune" | grep -q 'dynamically linked'; then
    [ -n "$(dpkg-deb --field "$deb" Depends)" ] || fail "dynamic binary without Depends"
fi
bash tests/man/man_page_test.sh "$root/usr/share/man/man1/twtune.1.gz" build-pkg/list_item_names
bash tests/completion/completion_test.sh "$root/usr/share/bash-completion/completions/twtune" \
    build-pkg/list_item_names

echo "--- dpkg -i"
dpkg -i "$deb"
installed=1
[ "$(command -v twtune)" = /usr/bin/twtune ] || fail "twtune is not /usr/bin/twtune"

echo "--- the installed tool on a demo setup file"
work=$scratch/work
mkdir -p "$work/TW"
build-pkg/make_demo_setup "$work/TW/SETUP.TW"
cp "$work/TW/SETUP.TW" "$scratch/original.tw"
status=0
(cd "$work" && TW=TW /usr/bin/twtune '=LogFile:c:\tw.log' +Limited_Answer =RetryDelay:10 \
    </dev/null >"$scratch/out" 2>"$scratch/err") || status=$?
cat "$scratch/out"
[ "$status" -eq 0 ] || fail "update run exited with $status"
expected='Reading file TW\SETUP.TW
Updating item(s)...
*         LOGFILE: C:\TW.LOG
*  LIMITED_ANSWER: On
*      RETRYDELAY: 10
Old setup saved in TW\SETUP.BAK
Writing file TW\SETUP.TW
Done...'
[ "$(cat "$scratch/out")" = "$expected" ] || fail "unexpected output of the update run"
grep -q '^Batch setup utility' "$scratch/err" || fail "no banner on standard error"
cmp -s "$work/TW/SETUP.BAK" "$scratch/original.tw" || fail "backup differs from the old file"

value=$(cd "$work" && TW=TW /usr/bin/twtune --get retrydelay </dev/null) ||
    fail "--get exited with $?"
[ "$value" = 10 ] || fail "--get gives '$value', not 10"

# Enough line feeds to answer every prompt of list mode with Enter.
printf '\n%.0s' {1..20} >"$scratch/enters"
status=0
(cd "$work" && TW=TW /usr/bin/twtune <"$scratch/enters" >"$scratch/out" 2>/dev/null) || status=$?
[ "$status" -eq 0 ] || fail "list run exited with $status"
grep -q '^\*      RETRYDELAY: 10$' "$scratch/out" || fail "list run does not show the new value"

status=0
(cd "$work" && TW=TW /usr/bin/twtune '=NoSuchItem' </dev/null >"$scratch/out" 2>/dev/null) || status=$?
[ "$status" -eq 1 ] || fail "failing run exited with $status, not 1"
[ "$(tail -n 1 "$scratch/out")" = $'Unknown item specified: =NOSUCHITEM\a' ] ||
    fail "unexpected message of the failing run"
cmp -s "$work/TW/SETUP.BAK" "$scratch/original.tw" || fail "a failing run touched the backup"

echo "--- the installed manual page and completion"
page=$(man -w twtune 2>/dev/null || true)
if [ "$page" = /usr/share/man/man1/twtune.1.gz ]; then
    warnings=$(MANWIDTH=80 man --warnings twtune 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings twtune: $warnings"
elif grep -qs '^path-exclude[= ]*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
    echo "note: dpkg here leaves manual pages out; the unpacked page was checked"
else
    fail "man -w twtune gives '$page'"
fi
bash tests/completion/completion_test.sh /usr/share/bash-completion/completions/twtune \
    build-pkg/list_item_names

echo "--- dpkg -r"
dpkg -r twtune
installed=0
[ ! -e /usr/bin/twtune ] || fail "/usr/bin/twtune left after dpkg -r"
echo "package leg: passed"
