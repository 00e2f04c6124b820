# Copyright (c) 2026 the twtune developers
# MIT License (see LICENSE in the twtune sources)
from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: info
short_description: Reads the items of a Tidewell mailer's SETUP.TW
description:
  - Returns every item of the mailer's binary setup file C(SETUP.TW), or the
    items asked for, as a mapping of names to values (C(settings)), through
    twtune's C(--json) output; and whether the file passes its checks.
  - The mapping is returned as C(settings) and read as C(result.settings.NAME);
    C(items), C(keys) and C(values) would name the mapping's own methods in a
    template.
  - A file that fails its checks (missing, cut short, a bad signature,
    revision or checksum) does not fail the task; C(sound) is false and
    C(reason) says why.
  - The password item C(SLAVEPWD) is masked unless C(with_secrets) is true.
  - Reads only; never changes the file.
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
  items:
    description:
      - The names of the items to read (in any case); every item when empty.
      - An unknown name fails the task.
    type: list
    elements: str
    default: []
  history:
    description:
      - Also return the backup and each earlier generation kept beside it
        (twtune's C(--history)) in C(history).
    type: bool
    default: false
  with_secrets:
    description:
      - Return the password C(SLAVEPWD) as it is. Give the task C(no_log) then.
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
    description: Reads as it would otherwise.
  diff_mode:
    support: none
notes:
  - Needs twtune 1.0.0 or later on the managed node.
seealso:
  - module: twtune.setup.items
'''

EXAMPLES = r'''
- name: Every item
  twtune.setup.info:
    path: /srv/tw/node1/TW
  register: setup

- name: The file is sound and retries every half minute
  ansible.builtin.assert:
    that:
      - setup.sound
      - setup.settings.RETRYDELAY == 30

- name: Two items only
  twtune.setup.info:
    path: /srv/tw/node1/TW/SETUP.TW
    items: [RetryDelay, LogFile]
  register: two

- name: The backup and the earlier setups kept, with what each changed
  twtune.setup.info:
    path: /srv/tw/node1/TW
    history: true
  register: kept

- name: The password as it is
  twtune.setup.info:
    path: /srv/tw/node1/TW
    items: [SLAVEPWD]
    with_secrets: true
  register: password
  no_log: true
'''

RETURN = r'''
file:
  description: The setup file.
  returned: always
  type: str
  sample: /srv/tw/node1/TW/SETUP.TW
sound:
  description: Whether the file passes twtune's checks (signature, revision, checksums).
  returned: always
  type: bool
  sample: true
reason:
  description: Why the file is not sound, in twtune's words.
  returned: when C(sound) is false
  type: str
  sample: "Can't open: /SRV/TW/NODE1/TW/SETUP.TW"
settings:
  description:
    - Item names in upper case and their values, flags as booleans, numbers
      as integers, texts as strings. Empty when the file is not sound.
  returned: always
  type: dict
  sample: {"RETRYDELAY": 30, "CLOCK": true, "LOGFILE": "C:\\TW\\TW.LOG", "SLAVEPWD": "********"}
history:
  description:
    - The backup and each earlier generation, newest first, with the time of
      its last change (UTC) and the items in which it differs from the one
      after it (C(value), and that one's C(before)); C(changes) is null for
      the oldest or where either is not sound.
  returned: when C(history=true), and the setup file exists
  type: list
  elements: dict
  sample: [{"name": "/SRV/TW/NODE1/TW/SETUP.BAK", "modified": "2026-12-18T03:43:48Z", "sound": true,
            "compared_with": null, "changes": null}]
'''

import json

from ansible.module_utils.basic import AnsibleModule

from ansible_collections.twtune.setup.plugins.module_utils.twtune import COMMON_ARGS, Tool


def main():
    module = AnsibleModule(
        argument_spec=dict(
            COMMON_ARGS,
            items=dict(type='list', elements='str', default=[]),
            with_secrets=dict(type='bool', default=False),
            history=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    tool = Tool(module)
    result = dict(changed=False, file=tool.setup_file(), settings={})
    secrets = ['--with-secrets'] if module.params['with_secrets'] else []

    # --check exits 1 with its document when the file is not sound.
    check = tool.document(['--check', '--json'], ok=(0, 1))
    result['sound'] = bool(check['sound'])
    if not result['sound']:
        result['reason'] = check.get('reason', '')
        # The backups of a damaged file are what is wanted; a missing file
        # has none to list.
        if module.params['history']:
            rc, out, err, cmd = tool.run(['--history', '--json'] + secrets)
            if rc == 0:
                result['history'] = json.loads(out)['history']
        module.exit_json(**result)

    names = module.params['items']
    if names:
        args = ['--get'] + names
    else:
        args = ['--export']
    result['settings'] = tool.document(args + ['--json'] + secrets)
    if module.params['history']:
        result['history'] = tool.document(['--history', '--json'] + secrets)['history']
    module.exit_json(**result)


if __name__ == '__main__':
    main()
