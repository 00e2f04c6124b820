#!/usr/bin/env bash
# The Windows installer as a Windows sysop uses it, under wine in a wine
# prefix of its own: installed silently, `twtune` run by its name alone from
# a new cmd (its folder is on the system PATH), an update, a newer version
# installed over it in place, then removed, leaving nothing behind.
# Usage: msi_install.sh MSI MAKE_DEMO_SETUP_EXE
set -euo pipefail
msi=$(realpath "$1")
make_demo=$(realpath "$2")
work=$(mktemp -d /tmp/twtune-msi-XXXXXX)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
failures=0
check() {  # what, then the command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
winpath() { echo "Z:${1//\//\\}"; }
program="$WINEPREFIX/drive_c/Program Files/twtune"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
code=$(property "$msi" ProductCode)
version=$(property "$msi" ProductVersion)
system_path() { wine reg query "$environment_key" /v PATH 2>/dev/null | tr -d '\r'; }

wineboot -i >/dev/null 2>&1
wineserver -w

check "the MSI installs silently" wine msiexec /i "$(winpath "$msi")" /qn
wineserver -w
check "twtune.exe, the README, the manual, the license and the schema are installed" \
    test -f "$program/twtune.exe" -a -f "$program/README.txt" -a -f "$program/twtune.txt" \
    -a -f "$program/LICENSE.txt" -a -f "$program/twtune.schema.json"
check "the system PATH names the install folder" grep -qi 'Program Files\\twtune' <(system_path)
check "the uninstall entry carries the version" \
    grep -q "DisplayVersion.*$version" <(wine reg query "$uninstall_key\\$code" /v DisplayVersion 2>/dev/null | tr -d '\r')

mkdir -p "$WINEPREFIX/drive_c/tw"
wine "$make_demo" 'C:\tw\SETUP.TW'
shown=$(wine cmd /c 'twtune --version' 2>/dev/null | tr -d '\r')
check "twtune --version from a new cmd, by its name alone" grep -q "$version" <<<"$shown"
out=$(wine cmd /c 'cd /d C:\tw && twtune =RetryDelay:9' 2>/dev/null | tr -d '\r')
check "an update from a new cmd, by its name alone" grep -q '^Done...$' <<<"$out"
check "the update kept its backup" test -f "$WINEPREFIX/drive_c/tw/SETUP.BAK"

# A newer version (another product code and package code, the same upgrade
# code) replaces the older one in place.
newer="$work/newer.msi"
cp "$msi" "$newer"
guid() { echo "{$(tr '[:lower:]' '[:upper:]' </proc/sys/kernel/random/uuid)}"; }
newer_code=$(guid)
msibuild "$newer" -s twtune "twtune developers" "x64;1033" "$(guid)"
upgrade_code=$(property "$msi" UpgradeCode)
for query in "UPDATE \`Property\` SET \`Value\` = '9.9.9' WHERE \`Property\` = 'ProductVersion'" \
    "UPDATE \`Property\` SET \`Value\` = '$newer_code' WHERE \`Property\` = 'ProductCode'" \
    "DELETE FROM \`Upgrade\` WHERE \`VersionMax\` = '$version'" \
    "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '9.9.9', 1, 'WIX_UPGRADE_DETECTED')"; do
    msibuild "$newer" -q "$query"
done
check "a newer version installs over it" wine msiexec /i "$(winpath "$newer")" /qn
wineserver -w
check "the older version's uninstall entry is gone" \
    bash -c "! wine reg query '$uninstall_key\\$code' >/dev/null 2>&1"
check "the newer version's uninstall entry is there" \
    grep -q 'DisplayVersion.*9\.9\.9' <(wine reg query "$uninstall_key\\$newer_code" /v DisplayVersion 2>/dev/null | tr -d '\r')
check "the PATH names the folder once" test "$(system_path | grep -oi 'Program Files\\twtune' | wc -l)" -eq 1

check "it uninstalls silently" wine msiexec /x "$newer_code" /qn
wineserver -w
check "no file is left" test ! -e "$program"
check "no uninstall entry is left" bash -c "! wine reg query '$uninstall_key\\$newer_code' >/dev/null 2>&1"
check "the PATH no longer names the folder" bash -c "! grep -qi twtune <<<\"\$(wine reg query '$environment_key' /v PATH 2>/dev/null)\""
gone=$(wine cmd /c 'twtune --version' 2>&1 | tr -d '\r' || true)
# shellcheck disable=SC2016 # the words are given to the inner shell
check "twtune is no longer found by name" bash -c '! grep -q "$1" <<<"$2" || { echo "$2"; false; }' - "$version" "$gone"

if [ "$failures" -ne 0 ]; then
    echo "MSI install: $failures failed" >&2
    exit 1
fi
echo "MSI install: all passed"
