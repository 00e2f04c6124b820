#!/usr/bin/env bash
# The twtune.setup collection under ansible-playbook, on three nodes with a
# setup file each, three forks at once: check mode, apply, apply again,
# refusals, the reader; then the same over SSH to 127.0.0.1, through an
# sshd of the run's own on a port of its own, with keys made for the run.
#   run_tests.sh BUILD_DIR [--no-ssh]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
ssh_too=1
[ "${2:-}" = --no-ssh ] && ssh_too=0

fail() {
    echo "ansible tests: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
sshd_pid=
cleanUp() {
    # Ansible's SSH connections persist a while; they end with the run.
    local socket
    for socket in "$scratch"/cp/*; do
        [ -S "$socket" ] && ssh -o ControlPath="$socket" -O exit 127.0.0.1 2>/dev/null || true
    done
    if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanUp EXIT

# Ansible's own files in the scratch directory, no configuration file but
# this one, and the collection from the source tree.
export ANSIBLE_CONFIG=$scratch/ansible.cfg
: >"$ANSIBLE_CONFIG"
export ANSIBLE_COLLECTIONS_PATH=$here/../../ansible
export ANSIBLE_LOCAL_TEMP=$scratch/ansible-local
export ANSIBLE_REMOTE_TEMP=$scratch/ansible-remote
export ANSIBLE_SSH_CONTROL_PATH_DIR=$scratch/cp
export ANSIBLE_HOST_KEY_CHECKING=False
export ANSIBLE_NOCOLOR=1
export ANSIBLE_FORCE_COLOR=0
export ANSIBLE_RETRY_FILES_ENABLED=False
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3

twtune=$build/twtune
nodes="node1 node2 node3"

# Fresh setup files for the three nodes under ROOT, and copies to compare with.
makeNodes() {
    local root=$1 node
    for node in $nodes; do
        mkdir -p "$root/$node/TW"
        "$build/make_demo_setup" "$root/$node/TW/SETUP.TW" >/dev/null
        cp "$root/$node/TW/SETUP.TW" "$root/$node.original"
    done
}

# A fingerprint of every node's setup file and backup: content and inode,
# so that a file written again with the same bytes still shows.
fingerprint() {
    local root=$1 node file
    for node in $nodes; do
        for file in "$root/$node/TW/SETUP.TW" "$root/$node/TW/SETUP.BAK"; do
            if [ -e "$file" ]; then echo "$file $(stat -c %i "$file") $(md5sum <"$file")"; else echo "$file none"; fi
        done
    done
}

# ansible-playbook PLAYBOOK ARGS..., output in $scratch/out (shown on failure).
playbook() {
    local book=$1
    shift
    if ! ansible-playbook -i "$here/inventory.yml" -f 3 -e nodes_root="$root" -e twtune_binary="$twtune" \
        "$@" "$here/$book" >"$scratch/out" 2>&1; then
        cat "$scratch/out"
        fail "ansible-playbook $book $* failed"
    fi
}

# The recap's changed= for each node is N.
recapChanged() {
    local n=$1 node
    for node in $nodes; do
        grep -Eq "^$node +: ok=[0-9]+ +changed=$n " "$scratch/out" || { cat "$scratch/out"; fail "$node did not report changed=$n"; }
    done
}

# One module run on this machine with ARGS (JSON); output in $scratch/out.
# Fails the tests unless its outcome is EXPECTED: ok or failed.
adhoc() {
    local module=$1 args=$2 expected=$3 outcome=ok
    ansible localhost -m "twtune.setup.$module" -a "$args" >"$scratch/out" 2>&1 || outcome=failed
    [ "$outcome" = "$expected" ] || { cat "$scratch/out"; fail "twtune.setup.$module $args: $outcome, not $expected"; }
}

# The whole round on the nodes under $root, with the connection's ARGS.
round() {
    local before after node
    makeNodes "$root"

    echo "--- check mode with diff: reports the changes, writes nothing"
    before=$(fingerprint "$root")
    playbook apply.yml --check --diff -e expect_changed=true "$@"
    recapChanged 1
    [ "$(fingerprint "$root")" = "$before" ] || fail "check mode wrote a file"
    for node in $nodes; do [ ! -e "$root/$node/TW/SETUP.BAK" ] || fail "check mode left a backup"; done
    grep -qx -- '-RETRYDELAY: 30' "$scratch/out" || { cat "$scratch/out"; fail "no diff line for the old RETRYDELAY"; }
    grep -qx -- '+RETRYDELAY: 45' "$scratch/out" || fail "no diff line for the new RETRYDELAY"
    grep -qx -- '+BBSNAME: "Line two"' "$scratch/out" || fail "no diff line for node2's own BBSNAME"
    grep -qx -- '+RETRYBUSY: 4' "$scratch/out" || fail "no diff line for the response file's RETRYBUSY"
    grep -qx -- '+SLAVEPWD: (hidden, new)' "$scratch/out" || fail "no diff line for the password"

    echo "--- apply: each node changed, its old file kept as the backup"
    playbook apply.yml --diff -v -e expect_changed=true "$@"
    recapChanged 1
    for node in $nodes; do
        cmp -s "$root/$node/TW/SETUP.BAK" "$root/$node.original" || fail "$node: the backup is not the old file"
    done
    checkValues
    ! grep -q 'pw-node-' "$scratch/out" || fail "a password shows in the output"

    echo "--- apply again: no change, nothing written, the backup untouched"
    before=$(fingerprint "$root")
    playbook apply.yml --diff -v -e expect_changed=false "$@"
    recapChanged 0
    [ "$(fingerprint "$root")" = "$before" ] || fail "the second run wrote a file"

    echo "--- the reader"
    playbook read.yml "$@"
    ! grep -q 'pw-node-' "$scratch/out" || fail "a password shows in the reader's output"

    echo "--- restore: the history, then undo and redo, check mode writing nothing"
    playbook restore.yml --diff "$@"
    grep -qx -- '-RETRYDELAY: 45' "$scratch/out" || { cat "$scratch/out"; fail "no diff line of the restore"; }
    ! grep -q 'pw-node-' "$scratch/out" || fail "a password shows in the restore's output"
    for node in $nodes; do
        cmp -s "$root/$node/TW/SETUP.BAK" "$root/$node.original" || fail "$node: after undo and redo, the backup is not the old file"
    done
    checkValues
}

# What the nodes hold after the apply, as twtune reads it.
checkValues() {
    local node n expected actual
    for node in $nodes; do
        case $node in node1) n=one ;; node2) n=two ;; node3) n=three ;; esac
        expected="{\"BBSNAME\": \"Line $n\", \"CLOCK\": false, \"HONOR_RRQ\": true, \"INIT1\": \"ATZ&F1\", \"MODEMPORT\": ${node#node}, \"RETRYBUSY\": 4, \"RETRYDELAY\": 45, \"SLAVEPWD\": \"pw-node-${node#node}\"}"
        actual=$("$twtune" "$root/$node/TW/SETUP.TW" --get RetryDelay RetryBusy Clock Honor_RRQ Init1 ModemPort BbsName SlavePwd \
            --json --with-secrets | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))')
        [ "$actual" = "$expected" ] || fail "$node holds $actual, not $expected"
    done
}

echo "=== on this machine"
root=$scratch/local
round

echo "--- refusals: each fails with the tool's message, no file changes"
cp "$root/node1/TW/SETUP.TW" "$scratch/broken.tw"
# One byte of the body changed: the checksums no longer agree.
printf 'X' | dd of="$scratch/broken.tw" bs=1 seek=1000 conv=notrunc status=none
cp "$scratch/broken.tw" "$scratch/broken.copy"
before=$(fingerprint "$root")
playbook refused.yml -e broken_file="$scratch/broken.tw"
[ "$(fingerprint "$root")" = "$before" ] || fail "a refused task changed a file"
cmp -s "$scratch/broken.tw" "$scratch/broken.copy" || fail "the broken file was changed"
[ ! -e "$scratch/BROKEN.BAK" ] && [ ! -e "$scratch/broken.BAK" ] || fail "the broken file got a backup"

echo "--- strict off: the response file's values stored as twtune stores them, with its warnings"
cp "$root/node1.original" "$scratch/lenient.tw"
if ! ansible localhost -m twtune.setup.items -a "{\"path\": \"$scratch/lenient.tw\", \"twtune\": \"$twtune\",
        \"response_file\": \"$here/refused.rsp\", \"strict\": false}" >"$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "strict: false refused the response file"
fi
# Ansible wraps its warnings.
tr -s '\n ' '  ' <"$scratch/out" | grep -q 'refused.rsp: RETRYDELAY holds 0 to 255, so 300 was stored as 44' ||
    { cat "$scratch/out"; fail "no warning of the value stored otherwise"; }
[ "$("$twtune" "$scratch/lenient.tw" --get RetryDelay)" = 44 ] || fail "strict: false did not store 44"

echo "--- the modules' documented examples, as written"
examples=$scratch/examples
mkdir -p "$examples/node1/TW" "$examples/rsp"
"$build/make_demo_setup" "$examples/node1/TW/SETUP.TW" >/dev/null
printf '=RetryBusy:4\n' >"$examples/rsp/common.rsp"
# An old response file with a value stored otherwise than written.
printf '=RetryDelay:300\n' >"$examples/rsp/legacy.rsp"
python3 "$here/examples.py" "$ANSIBLE_COLLECTIONS_PATH/ansible_collections/twtune/setup" \
    "$examples" "$examples/rsp" "$examples/examples.yml"
# The examples name no twtune binary: the one built is found in PATH.
if ! PATH=$build:$PATH ansible-playbook -i localhost, -c local -e vault_slave_password=pw-example \
    "$examples/examples.yml" >"$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "the documented examples failed"
fi
actual=$("$twtune" "$examples/node1/TW/SETUP.TW" --get RetryDelay RetryBusy Clock ModemPort SlavePwd --json --with-secrets |
    python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin), sort_keys=True))')
expected='{"CLOCK": true, "MODEMPORT": 2, "RETRYBUSY": 4, "RETRYDELAY": 44, "SLAVEPWD": "pw-example"}'
[ "$actual" = "$expected" ] || fail "the examples left $actual, not $expected"
! grep -q 'pw-example' "$scratch/out" || fail "an example shows the password"

echo "--- a setup file under a path of 150 characters"
deep=$scratch/deep/$(printf '%070d' 0 | tr 0 r)/$(printf '%070d' 0 | tr 0 l)/TW
[ "${#deep}" -ge 150 ] || fail "the deep path has only ${#deep} characters"
mkdir -p "$deep"
"$build/make_demo_setup" "$deep/SETUP.TW" >/dev/null
adhoc items "{\"path\": \"$deep\", \"twtune\": \"$twtune\", \"items\": {\"RetryDelay\": 12}, \"backup\": true}" ok
grep -q "\"backup_file\": \"$deep/SETUP.BAK\"" "$scratch/out" || { cat "$scratch/out"; fail "no backup_file under the deep path"; }
adhoc info "{\"path\": \"$deep/SETUP.TW\", \"twtune\": \"$twtune\", \"items\": [\"RetryDelay\"]}" ok
grep -q '"RETRYDELAY": 12' "$scratch/out" || { cat "$scratch/out"; fail "info did not read the deep file"; }

echo "--- failures carry the tool's reason"
adhoc items "{\"path\": \"$scratch/nowhere/SETUP.TW\", \"twtune\": \"$twtune\", \"items\": {\"RetryDelay\": 1}}" failed
grep -q "Can't locate setup file" "$scratch/out" || { cat "$scratch/out"; fail "no reason for a missing file"; }
grep -q "looked for $scratch/NOWHERE/SETUP.TW" "$scratch/out" || { cat "$scratch/out"; fail "no word of where twtune looked"; }
! grep -qi 'broken pipe\|Expecting value' "$scratch/out" || { cat "$scratch/out"; fail "the module's own failure hid the tool's"; }
adhoc items "{\"path\": \"$deep\", \"twtune\": \"$twtune\", \"items\": {\"RetryDelay\": 300}}" failed
grep -q '"msg": "standard input: RETRYDELAY holds 0 to 255, not 300' "$scratch/out" || { cat "$scratch/out"; fail "a refusal does not name standard input"; }
adhoc items "{\"path\": \"$deep\", \"twtune\": \"$twtune\"}" failed
grep -q 'one of the following is required: items, response_file' "$scratch/out" || { cat "$scratch/out"; fail "items ran with nothing to set"; }

if [ "$ssh_too" -eq 0 ]; then
    echo "ansible tests: passed (without SSH)"
    exit 0
fi

echo "=== over SSH to 127.0.0.1"
sshdir=$scratch/ssh
mkdir -p "$sshdir"
ssh-keygen -q -t ed25519 -N '' -C twtune-test-host -f "$sshdir/host_key"
ssh-keygen -q -t ed25519 -N '' -C twtune-test-user -f "$sshdir/user_key"
cp "$sshdir/user_key.pub" "$sshdir/authorized_keys"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$sshdir/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $sshdir/host_key
PidFile $sshdir/sshd.pid
AuthorizedKeysFile $sshdir/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
EOF
# sshd wants its privilege separation directory.
[ -d /run/sshd ] || mkdir -p /run/sshd
/usr/sbin/sshd -t -f "$sshdir/sshd_config" || fail "sshd refuses its configuration"
/usr/sbin/sshd -D -e -f "$sshdir/sshd_config" 2>"$sshdir/sshd.log" &
sshd_pid=$!
for _ in $(seq 50); do
    if ssh -p "$port" -i "$sshdir/user_key" -o BatchMode=yes -o StrictHostKeyChecking=no \
        -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "$(id -un)@127.0.0.1" true 2>/dev/null; then
        break
    fi
    kill -0 "$sshd_pid" 2>/dev/null || { cat "$sshdir/sshd.log"; fail "sshd ended"; }
    sleep 0.2
done
root=$scratch/over-ssh
round -e ansible_connection=ssh -e ansible_host=127.0.0.1 -e ansible_port="$port" \
    -e ansible_user="$(id -un)" -e ansible_ssh_private_key_file="$sshdir/user_key" \
    -e "ansible_ssh_common_args='-o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no'"
grep -q "Accepted publickey for $(id -un) from 127.0.0.1" "$sshdir/sshd.log" || { cat "$sshdir/sshd.log"; fail "sshd saw no login"; }
echo "ansible tests: passed"
