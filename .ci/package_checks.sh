#!/usr/bin/env bash
# Checks of a Debian package of twtune, sourced by the package leg (the
# host's package, then installed for real) and by the cross leg (the arm64
# and armhf packages, whose tool runs under qemu-user).  The sourcing leg
# defines fail MESSAGE, which ends it.

# The one package that `make package` left in BUILD_DIR, in the variable deb.
findPackage() {
    local debs=("$1"/twtune_*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "make package made no single package"; fi
    deb=${debs[0]}
}

# Its control fields, for Debian architecture ARCH, and lintian's verdict.
checkPackageFields() {
    local deb=$1 arch=$2
    echo "--- package $deb"
    dpkg-deb --info "$deb"
    [ "$(dpkg-deb --field "$deb" Package)" = twtune ] || fail "wrong package name"
    [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "architecture is not $arch"
    [ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "wrong section"
    [ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no maintainer"
    echo "--- lintian"
    # Errors and warnings fail the leg; notes for information do not.  lintian
    # says on standard error that it runs as root, as CI does.
    lintian --fail-on error,warning "$deb" || fail "lintian reports errors or warnings"
}

# Unpacks it into ROOT and checks what it holds.
checkPackageContents() {
    local deb=$1 root=$2
    echo "--- contents, unpacked into a scratch root"
    mkdir -p "$root"
    dpkg -x "$deb" "$root"
    (cd "$root" && find . -type f | sort)
    [ -x "$root/usr/bin/twtune" ] || fail "no /usr/bin/twtune"
    [ -f "$root/usr/share/doc/twtune/copyright" ] || fail "no copyright file"
    gzip -t "$root/usr/share/doc/twtune/changelog.gz" || fail "changelog not gzip-compressed"
    gzip -t "$root/usr/share/man/man1/twtune.1.gz" || fail "manual page not gzip-compressed"
    [ -f "$root/usr/share/bash-completion/completions/twtune" ] || fail "no bash completion"
    python3 -c 'import json, sys; json.load(open(sys.argv[1]))' "$root/usr/share/twtune/twtune.schema.json" ||
        fail "no JSON schema in /usr/share/twtune"
    # The Ansible collection, where Ansible finds collections by default,
    # without compiled Python.
    local collection=$root/usr/share/ansible/collections/ansible_collections/twtune/setup
    for file in galaxy.yml meta/runtime.yml plugins/modules/items.py plugins/modules/info.py \
        plugins/module_utils/twtune.py; do
        [ -f "$collection/$file" ] || fail "no $file in the Ansible collection"
    done
    [ -z "$(find "$collection" -name '*.pyc')" ] || fail "compiled Python in the Ansible collection"
    # A dynamic binary must carry its computed dependencies, zlib's among them.
    if file -L "$root/usr/bin/twtune" | grep -q 'dynamically linked'; then
        local depends
        depends=$(dpkg-deb --field "$deb" Depends)
        [ -n "$depends" ] || fail "dynamic binary without Depends"
        grep -qE '(^|, )zlib1g( |,|$)' <<<"$depends" || fail "Depends does not name zlib1g: $depends"
    fi
}

# The packaged tool, run by the command TOOL..., on a demo setup file that
# MAKE_DEMO_SETUP writes, in SCRATCH: an update run, --get, a listing and a
# failing run, with their output and exit statuses.
#   checkToolRuns SCRATCH "MAKE_DEMO_SETUP..." TOOL...
checkToolRuns() {
    local scratch=$1 demo=$2
    shift 2
    local work=$scratch/work status value
    echo "--- the packaged tool on a demo setup file"
    mkdir -p "$work/TW"
    $demo "$work/TW/SETUP.TW"
    cp "$work/TW/SETUP.TW" "$scratch/original.tw"
    status=0
    (cd "$work" && TW=TW "$@" '=LogFile:c:\tw.log' +Limited_Answer =RetryDelay:10 \
        </dev/null >"$scratch/out" 2>"$scratch/err") || status=$?
    cat "$scratch/out"
    [ "$status" -eq 0 ] || fail "update run exited with $status"
    local expected='Reading file TW\SETUP.TW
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

    value=$(cd "$work" && TW=TW "$@" --get retrydelay </dev/null) || fail "--get exited with $?"
    [ "$value" = 10 ] || fail "--get gives '$value', not 10"

    # Enough line feeds to answer every prompt of list mode with Enter.
    printf '\n%.0s' {1..20} >"$scratch/enters"
    status=0
    (cd "$work" && TW=TW "$@" <"$scratch/enters" >"$scratch/out" 2>/dev/null) || status=$?
    [ "$status" -eq 0 ] || fail "list run exited with $status"
    grep -q '^\*      RETRYDELAY: 10$' "$scratch/out" || fail "list run does not show the new value"

    status=0
    (cd "$work" && TW=TW "$@" '=NoSuchItem' </dev/null >"$scratch/out" 2>/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "failing run exited with $status, not 1"
    [ "$(tail -n 1 "$scratch/out")" = $'Unknown item specified: =NOSUCHITEM\a' ] ||
        fail "unexpected message of the failing run"
    cmp -s "$work/TW/SETUP.BAK" "$scratch/original.tw" || fail "a failing run touched the backup"
}
