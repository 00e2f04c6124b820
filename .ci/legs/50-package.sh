#!/usr/bin/env bash
# CI leg: the Debian package.  Builds it with "make package", has lintian
# check it, checks what it holds in a scratch root, installs it for real, runs the installed tool on a
# demo setup file, checks the installed manual page, bash completion and
# Ansible collection, and removes the package again.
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

. .ci/package_checks.sh

# Packages of earlier versions would leave more than one to choose from.
rm -f build-pkg/twtune_*.deb
make package
findPackage build-pkg
checkPackageFields "$deb" "$(dpkg --print-architecture)"

scratch=$(mktemp -d)
installed=0
cleanUp() {
    if [ "$installed" -eq 1 ]; then dpkg -r twtune >/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanUp EXIT

root=$scratch/root
checkPackageContents "$deb" "$root"
bash tests/man/man_page_test.sh "$root/usr/share/man/man1/twtune.1.gz" build-pkg/list_item_names
bash tests/completion/completion_test.sh "$root/usr/share/bash-completion/completions/twtune" \
    build-pkg/list_item_names

echo "--- dpkg -i"
dpkg -i "$deb"
installed=1
[ "$(command -v twtune)" = /usr/bin/twtune ] || fail "twtune is not /usr/bin/twtune"

checkToolRuns "$scratch" build-pkg/make_demo_setup /usr/bin/twtune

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

# Where ansible-core is installed (the Ansible leg installs it), it finds
# the installed collection by its default paths alone.
if command -v ansible-doc >/dev/null; then
    echo "--- the installed Ansible collection"
    : >"$scratch/ansible.cfg"
    for module in items info; do
        env -u ANSIBLE_COLLECTIONS_PATH -u ANSIBLE_COLLECTIONS_PATHS ANSIBLE_CONFIG="$scratch/ansible.cfg" \
            ansible-doc "twtune.setup.$module" >"$scratch/doc" 2>&1 || { cat "$scratch/doc"; fail "ansible-doc twtune.setup.$module"; }
        grep -q '/usr/share/ansible/collections/ansible_collections/twtune/setup/plugins/modules/' "$scratch/doc" ||
            fail "ansible-doc twtune.setup.$module does not take the installed collection"
    done
fi

echo "--- dpkg -r"
dpkg -r twtune
installed=0
[ ! -e /usr/bin/twtune ] || fail "/usr/bin/twtune left after dpkg -r"
echo "package leg: passed"
