#!/usr/bin/env bash
# The Ansible collection twtune.setup (ansible/): installs Debian's
# ansible-core, ansible-lint and OpenSSH where they are missing, checks that
# ansible-doc renders each module, builds the collection's tarball with
# `make ansible`, lints the test playbooks, then runs the playbook tests on
# three nodes here and over SSH to 127.0.0.1 (tests/ansible/run_tests.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
needed=()
command -v ansible-playbook >/dev/null || needed+=(ansible-core)
command -v ansible-lint >/dev/null || needed+=(ansible-lint)
[ -x /usr/sbin/sshd ] || needed+=(openssh-server)
command -v ssh >/dev/null || needed+=(openssh-client)
bash tools/install_packages.sh --no-install-recommends "${needed[@]}"
export LC_ALL=C.UTF-8

fail() {
    echo "ansible leg: $*" >&2
    exit 1
}

make build
collection=ansible/ansible_collections/twtune/setup

# The collection's version is the tool's.
version=$(sed -n 's/^project(twtune VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
grep -qx "version: $version" "$collection/galaxy.yml" || fail "galaxy.yml does not give version $version"

echo "--- ansible-doc"
export ANSIBLE_COLLECTIONS_PATH=$PWD/ansible
for module in items info restore; do
    page=$(ansible-doc "twtune.setup.$module" 2>&1) || { echo "$page"; fail "ansible-doc twtune.setup.$module failed"; }
    grep -q '^EXAMPLES:' <<<"$page" || fail "ansible-doc twtune.setup.$module shows no examples"
    grep -q '^RETURN VALUES:' <<<"$page" || fail "ansible-doc twtune.setup.$module shows no return values"
done

echo "--- make ansible"
rm -rf build/ansible
make ansible
tarball=build/ansible/twtune-setup-$version.tar.gz
[ -f "$tarball" ] || fail "make ansible made no $tarball"
contents=$(tar -tzf "$tarball")
for file in MANIFEST.json README.md plugins/modules/items.py plugins/modules/info.py plugins/modules/restore.py plugins/module_utils/twtune.py; do
    grep -qx "$file" <<<"$contents" || fail "$tarball lacks $file"
done
! grep -q pycache <<<"$contents" || fail "$tarball holds compiled Python"

echo "--- ansible-lint"
# Offline: the playbooks need nothing but ansible-core and this collection.
(cd tests/ansible && ansible-lint --offline --nocolor apply.yml read.yml restore.yml refused.yml inventory.yml)

echo "--- playbook tests"
bash tests/ansible/run_tests.sh build
echo "ansible leg: passed"
