#!/usr/bin/env python3
"""Writes a playbook of every EXAMPLES block of the collection's modules, as
the documentation gives them, with only their places moved into the test's
scratch directory.

Usage: examples.py COLLECTION_DIR NODES_ROOT RESPONSE_DIR PLAYBOOK

The info module's examples come first, on the demo setup file as made, then
the items module's.  Each example's node directory /srv/tw/node1 becomes
NODES_ROOT/node1 and /etc/twtune becomes RESPONSE_DIR."""

import ast
import sys

import yaml

collection, nodes_root, response_dir, playbook = sys.argv[1:5]


def examples(module):
    """The EXAMPLES text of the module, read without importing it."""
    path = '%s/plugins/modules/%s.py' % (collection, module)
    with open(path, encoding='utf-8') as source:
        tree = ast.parse(source.read(), path)
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(
                getattr(target, 'id', None) == 'EXAMPLES' for target in node.targets):
            return node.value.value
    raise SystemExit('%s has no EXAMPLES' % path)


tasks = []
for module in ('info', 'items'):
    text = examples(module)
    text = text.replace('/srv/tw/node1', nodes_root + '/node1')
    text = text.replace('/etc/twtune', response_dir)
    tasks.extend(yaml.safe_load(text))

play = [{
    'name': 'The modules\' documented examples, as written',
    'hosts': 'localhost',
    'gather_facts': False,
    'tasks': tasks,
}]
with open(playbook, 'w', encoding='utf-8') as out:
    yaml.safe_dump(play, out, sort_keys=False)
