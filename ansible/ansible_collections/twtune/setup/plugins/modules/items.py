# Copyright (c) 2026 the twtune developers
# MIT License (see LICENSE in the twtune sources)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: items
short_description: Sets items of a Tidewell mailer's SETUP.TW
description:
  - Gives items of the mailer's binary setup file C(SETUP.TW) the values
    declared, through C(twtune --import) with C(--json).
  - Only items whose values differ are written. When none differs, the file
    is neither written nor backed up, and the task reports no change.
  - When the file is written, twtune keeps the previous one as the backup
    beside it (extension C(.BAK)) and replaces the file in one step.
  - A refused value, an unknown item or a setup file that fails its checks
    makes the task fail with twtune's message, and the file is left as it was.
  - The password item C(SLAVEPWD) is kept out of the task's output and logs.
version_added: 1.0.0
author:
  - twtune maintainers
options:
  path:
    description:
      - The setup file, or the directory that holds it (the mailer's TW
        directory, where C(SETUP.TW) is found in any case of its name).
      - Names are matched as twtune matches them, without regard to case.
    type: path
    required: true
  items:
    description:
      - Item names (in any case) and the values they must hold.
      - Flags take C(true) or C(false), numbers a whole number in the item's
        range, texts a string stored exactly as given, lower case included.
      - A string given for a flag or a number is converted (C(yes), C("30")),
        and a number given for a text is taken as its digits.
      - C(twtune --items) lists every item with its kind and range.
      - At least one of C(items) and C(response_file) is required.
    type: dict
  response_file:
    description:
      - A twtune response file (one parameter a line, such as
        C(=RetryDelay:30) or C(+Clock)) applied before C(items), in the same
        single write; an item named in both takes its value from C(items).
      - The file is read on the managed node.
      - Parameters that add or cut (C(+NUMBER:n), C(+TEXT:more)) change the
        value on every run and so report a change every time.
    type: path
  strict:
    description:
      - Refuse any parameter of C(response_file) that would be stored
        otherwise than written, such as a number out of its item's range or a
        text cut to its field (twtune's C(--strict)). When false, such values
        are stored as twtune stores them and its warnings are shown.
      - C(items) are always stored exactly as given or refused.
    type: bool
    default: true
  backup:
    description:
      - Return the path of the backup in C(backup_file) when the file was
        written. The backup is made on every write whatever this says.
    type: bool
    default: false
  keep:
    description:
      - How many earlier setups to keep beside the backup, as C(SETUP.B01)
        (the newest) to C(SETUP.Bnn), 0 to 99 (twtune's C(--keep)). Each
        write moves them on by one, the old backup becoming C(SETUP.B01).
      - When not given, the node's C(TWTUNE_KEEP) decides, else none are kept.
    type: int
  twtune:
    description:
      - The twtune binary on the managed node, a path or a name looked up in
        C(PATH).
    type: path
    default: twtune
attributes:
  check_mode:
    support: full
    description: Runs twtune's dry run, which reports the changes and writes nothing.
  diff_mode:
    support: full
    description: Shows each changed item before and after.
notes:
  - Needs twtune 1.0.0 or later on the managed node.
seealso:
  - module: twtune.setup.info
  - module: twtune.setup.restore
'''

EXAMPLES = r'''
- name: Same retry policy and log file on every node
  twtune.setup.items:
    path: /srv/tw/node1/TW
    items:
      RetryDelay: 30
      RetryBusy: 5
      Clock: true
      LogFile: 'C:\TW\TW.LOG'

- name: The session password, kept out of logs
  twtune.setup.items:
    path: /srv/tw/node1/TW/SETUP.TW
    items:
      SLAVEPWD: "{{ vault_slave_password }}"

- name: A response file shared by all nodes, then this node's own port
  twtune.setup.items:
    path: /srv/tw/node1/TW
    response_file: /etc/twtune/common.rsp
    items:
      ModemPort: 2
    backup: true
  register: setup

- name: Three earlier setups kept beside the backup, for twtune.setup.restore
  twtune.setup.items:
    path: /srv/tw/node1/TW
    items:
      RetryDelay: 30
    keep: 3

- name: An old response file whose values twtune stores otherwise, with warnings
  twtune.setup.items:
    path: /srv/tw/node1/TW
    response_file: /etc/twtune/legacy.rsp
    strict: false
'''

RETURN = r'''
file:
  description: The setup file.
  returned: always
  type: str
  sample: /srv/tw/node1/TW/SETUP.TW
changes:
  description: Each item whose value changed (or would change in check mode), with its value before and after; the password is masked.
  returned: always
  type: list
  elements: dict
  sample: [{"name": "RETRYDELAY", "before": 60, "after": 30}]
backup_file:
  description: The backup of the previous setup file.
  returned: when C(backup=true) and the file was written
  type: str
  sample: /srv/tw/node1/TW/SETUP.BAK
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.parsing.convert_bool import boolean
from ansible.module_utils.six import integer_types, string_types

from ansible_collections.twtune.setup.plugins.module_utils.twtune import (
    COMMON_ARGS, PASSWORD_ITEM, Tool, keep_args)


def _coerce(kind, value):
    """VALUE as twtune's import takes an item of KIND; a value that cannot
    be converted is left for twtune to refuse with its own message."""
    if kind == 'flag' and isinstance(value, string_types):
        try:
            return boolean(value, strict=True)
        except TypeError:
            return value
    if kind == 'variable' and isinstance(value, string_types) and value.strip().isdigit():
        return int(value.strip())
    if kind == 'string' and isinstance(value, integer_types) and not isinstance(value, bool):
        return str(value)
    return value


def _diff_line(change, side):
    """A changed item's line on SIDE of the diff, its value as JSON.  The
    password is masked on both sides alike, so that each side says which it
    is and the line still shows as changed."""
    if change['name'] == PASSWORD_ITEM:
        return '%s: (hidden, %s)\n' % (PASSWORD_ITEM, 'old' if side == 'before' else 'new')
    return '%s: %s\n' % (change['name'], json.dumps(change[side]))


def _hide_password(module, value):
    if value is not None and value != '':
        module.no_log_values.add(str(value))


def main():
    module = AnsibleModule(
        argument_spec=dict(
            COMMON_ARGS,
            items=dict(type='dict'),
            response_file=dict(type='path'),
            strict=dict(type='bool', default=True),
            backup=dict(type='bool', default=False),
            keep=dict(type='int'),
        ),
        required_one_of=[('items', 'response_file')],
        supports_check_mode=True,
    )
    params = module.params

    wanted = {}
    for name, value in (params['items'] or {}).items():
        key = str(name).upper()
        if key == PASSWORD_ITEM:
            _hide_password(module, value)
        if key in wanted:
            module.fail_json(msg='item %s is given more than once' % key)
        wanted[key] = value

    tool = Tool(module)
    strict = ['--strict'] if params['strict'] else []

    if params['response_file']:
        # The response file's effect, as the values it leaves, taken from a
        # dry run; they go into the one import with the items.
        doc = tool.document(['--json', '--with-secrets'] + strict +
                            ['--dry-run', '@' + params['response_file']])
        for warning in doc['warnings']:
            module.warn('%s: %s' % (params['response_file'], warning['text']))
        for change in doc['changed']:
            if change['name'] == PASSWORD_ITEM:
                _hide_password(module, change['after'])
            wanted.setdefault(change['name'], change['after'])

    kinds = tool.item_kinds(wanted)
    for name in wanted:
        if name in kinds:
            wanted[name] = _coerce(kinds[name], wanted[name])

    mode = ['--dry-run'] if module.check_mode else ['--if-changed']
    mode = keep_args(module) + mode
    doc = tool.document(['--json'] + strict + mode + ['--import', '-'],
                        data=json.dumps(wanted))

    changes = doc['changed']
    result = dict(
        changed=bool(changes),
        file=tool.setup_file(),
        changes=changes,
    )
    for warning in doc['warnings']:
        module.warn('%s: %s' % (warning['item'], warning['text']))
    if params['backup'] and doc['written']:
        result['backup_file'] = tool.backup_file()
    if module._diff:
        result['diff'] = dict(
            before_header=result['file'], after_header=result['file'],
            before=''.join(_diff_line(c, 'before') for c in changes),
            after=''.join(_diff_line(c, 'after') for c in changes),
        )
    module.exit_json(**result)


if __name__ == '__main__':
    main()
