# Copyright (c) 2026 the twtune developers
# MIT License (see LICENSE in the twtune sources)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: restore
short_description: Puts a Tidewell mailer's SETUP.TW back as it was before a change
description:
  - Puts the backup of the mailer's binary setup file C(SETUP.TW)
    (C(SETUP.BAK)), or an earlier generation of it kept by
    M(twtune.setup.items) with C(keep), in the setup file's place, through
    C(twtune --restore) with C(--json). The setup file becomes the backup.
  - The backup is checked as the setup file is first; a missing or damaged
    one makes the task fail with twtune's message, and nothing changes.
  - The files are swapped with the same safety as a save; a crash leaves
    each name with one of the two setups, complete.
  - Every run of the task puts the backup back, and so swaps the two again,
    except where the backup holds the same items as the setup file; then
    nothing is written and the task reports no change. Run it once (with
    C(when) or by hand), not in a playbook that is applied again and again.
  - The password item C(SLAVEPWD) is kept out of the task's output.
version_added: 1.0.0
author:
  - twtune maintainers
options:
  path:
    description:
      - The setup file, or the directory that holds it (the mailer's TW
        directory, where C(SETUP.TW) is found in any case of its name).
    type: path
    required: true
  generation:
    description:
      - 0 puts the backup back; 1 to 99 the earlier generation C(SETUP.B01)
        to C(SETUP.B99), the setup file then becoming the backup as on any
        write, and the generations moving on as C(keep) says.
    type: int
    default: 0
  keep:
    description:
      - How many earlier generations to keep when C(generation) is given, as
        for M(twtune.setup.items); the node's C(TWTUNE_KEEP) when not given.
    type: int
  backup:
    description:
      - Return the path of the backup in C(backup_file) when the file was
        written.
    type: bool
    default: false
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
  - module: twtune.setup.items
  - module: twtune.setup.info
'''

EXAMPLES = r'''
- name: Undo the last change on node1
  twtune.setup.restore:
    path: /srv/tw/node1/TW

- name: Back to the setup three changes ago
  twtune.setup.restore:
    path: /srv/tw/node1/TW
    generation: 3
    keep: 5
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
  sample: [{"name": "RETRYDELAY", "before": 30, "after": 60}]
backup_file:
  description: The backup, which now holds the setup file as it was.
  returned: when C(backup=true) and the file was written
  type: str
  sample: /srv/tw/node1/TW/SETUP.BAK
'''

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.twtune.setup.plugins.module_utils.twtune import (
    COMMON_ARGS, MAX_KEEP, Tool, diff_of, keep_args)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            COMMON_ARGS,
            generation=dict(type='int', default=0),
            keep=dict(type='int'),
            backup=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    params = module.params
    generation = params['generation']
    if not 0 <= generation <= MAX_KEEP:
        module.fail_json(msg='generation must be a number from 0 to %d, not %d'
                         % (MAX_KEEP, generation))
    tool = Tool(module)
    # The same items in both: nothing to put back, nothing written.
    mode = ['--dry-run'] if module.check_mode else ['--if-changed']
    restore = ['--restore'] + ([str(generation)] if generation else [])
    doc = tool.document(['--json'] + keep_args(module) + mode + restore)
    changes = doc['changed']
    result = dict(changed=bool(changes), file=tool.setup_file(), changes=changes)
    if params['backup'] and doc['written']:
        result['backup_file'] = tool.backup_file()
    if module._diff:
        result['diff'] = diff_of(changes, result['file'])
    module.exit_json(**result)


if __name__ == '__main__':
    main()
