# Running twtune for the modules of this collection: every call asks for
# --json, reads the document from standard output and takes a failure's
# message from standard error, where the tool puts it.
from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import subprocess

PASSWORD_ITEM = 'SLAVEPWD'
SETUP_NAME = 'SETUP.TW'

# The options of a module that names the setup file and the tool.
COMMON_ARGS = dict(
    path=dict(type='path', required=True),
    twtune=dict(type='path', default='twtune'),
)

# The most earlier generations twtune keeps beside the backup.
MAX_KEEP = 99


def keep_args(module):
    """twtune's --keep for the module's option keep, none where it is not
    given; a number out of range fails the task."""
    keep = module.params.get('keep')
    if keep is None:
        return []
    if not 0 <= keep <= MAX_KEEP:
        module.fail_json(msg='keep must be a number from 0 to %d, not %d' % (MAX_KEEP, keep))
    return ['--keep', str(keep)]


def diff_of(changes, header, password_item=PASSWORD_ITEM):
    """Ansible's diff of the changed items, each as 'NAME: value' with its
    value as JSON; the password masked on both sides alike."""
    def line(change, side):
        if change['name'] == password_item:
            return '%s: (hidden, %s)\n' % (password_item, 'old' if side == 'before' else 'new')
        return '%s: %s\n' % (change['name'], json.dumps(change[side]))
    return dict(before_header=header, after_header=header,
                before=''.join(line(c, 'before') for c in changes),
                after=''.join(line(c, 'after') for c in changes))


# A first argument beginning with one of these is a parameter or an option,
# not the setup file.
_NOT_A_FILE = ('@', '=', '+', '-')


class Tool(object):
    """twtune on one setup file: PATH names the file or its TW directory."""

    def __init__(self, module):
        self.module = module
        self.path = module.params['path']
        binary = module.params['twtune']
        if os.sep not in binary:
            binary = module.get_bin_path(binary, required=True)
        self.binary = binary

    def run(self, args, data=None):
        """Runs the tool with ARGS (after the setup file), feeding DATA to
        its standard input; returns (rc, stdout, stderr, command).  The
        setup file is passed as found, whatever the length of its path."""
        env = dict(os.environ)
        env.pop('TW', None)
        if os.path.isdir(self.path):
            # The tool's own way to a setup file in a directory.
            env['TW'] = self.path
            cmd = [self.binary] + list(args)
        else:
            path = self.path
            if path.startswith(_NOT_A_FILE):
                path = os.path.join('.', path)
            cmd = [self.binary, path] + list(args)
        # communicate() feeds standard input and reads both outputs at once;
        # a tool that ends before it has read its input (a refusal of its
        # arguments) costs no broken pipe, and its reason is still read.
        try:
            process = subprocess.Popen(
                cmd, env=env, stdin=subprocess.PIPE if data is not None else subprocess.DEVNULL,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            out, err = process.communicate(
                data.encode('utf-8') if data is not None else None)
        except OSError as exc:
            self.module.fail_json(msg='cannot run %s: %s' % (self.binary, exc), cmd=cmd)
        decode = lambda b: b.decode('utf-8', errors='replace')
        return process.returncode, decode(out), decode(err), cmd

    def fail(self, rc, out, err, cmd, **extra):
        """Fails the task with the tool's own reason, from its standard
        error, in msg."""
        message = err.strip() or out.strip() or 'twtune exited with status %d' % rc
        self.module.fail_json(msg=message, rc=rc, stdout=out, stderr=err,
                              cmd=cmd, **extra)

    def document(self, args, data=None, ok=(0,)):
        """The JSON document of a run that must end with a status in OK."""
        rc, out, err, cmd = self.run(args, data)
        if rc not in ok:
            self.fail(rc, out, err, cmd)
        try:
            return json.loads(out)
        except ValueError as exc:
            # The tool says why on standard error; its reason comes first.
            reason = err.strip() or 'twtune wrote no JSON document: %s' % exc
            self.module.fail_json(msg=reason, rc=rc, stdout=out, stderr=err, cmd=cmd)

    def item_kinds(self, names):
        """Each known name of NAMES (upper case) with its kind: flag,
        variable or string.  Reads no setup file."""
        rc, out, err, cmd = self.run(['--items', '--json'])
        if rc != 0:
            self.fail(rc, out, err, cmd)
        kinds = dict((item['name'], item['kind']) for item in json.loads(out))
        return dict((name, kinds[name]) for name in names if name in kinds)

    def setup_file(self):
        """The setup file's own path on the host, as the tool finds it."""
        if not os.path.isdir(self.path):
            return self.path
        return _entry(self.path, SETUP_NAME) or os.path.join(self.path, SETUP_NAME)

    def backup_file(self):
        """The backup beside the setup file: its name with the extension
        .BAK, found without regard to case as the tool writes it."""
        setup = self.setup_file()
        folder, name = os.path.split(setup)
        stem = os.path.splitext(name)[0]
        return _entry(folder or '.', stem + '.BAK') or os.path.join(folder, stem + '.BAK')


def _entry(folder, name):
    """The entry of FOLDER named NAME: spelled exactly so, or else the one
    entry spelled so in another case; None where there is none."""
    try:
        entries = os.listdir(folder)
    except OSError:
        return None
    if name in entries:
        return os.path.join(folder, name)
    found = [e for e in entries if e.upper() == name.upper()]
    return os.path.join(folder, found[0]) if len(found) == 1 else None
