#!/usr/bin/python3
# What a screen reader receives on the accessibility bus (AT_SPI_BUS_ADDRESS):
# one JSON line a event, with the source as read at once (role, name,
# description, states, actions), its parent's role, whether it is the object that
# last took the focus, and for a window's activation its title. "READY"
# comes first, once the listeners are registered.
import json
import sys

import pyatspi

focused = [None]


def states(obj):
    try:
        return [pyatspi.stateToString(s) for s in obj.getState().getStates()]
    except Exception:
        return []


def text(getter):
    try:
        return getter() or ''
    except Exception:
        return ''


def actions(obj):
    try:
        action = obj.queryAction()
        return [action.getName(i) for i in range(action.nActions)]
    except Exception:
        return []


def on_event(event):
    source = event.source
    if event.type.startswith('object:state-changed:focused') and event.detail1:
        focused[0] = source
    line = {
        'type': event.type,
        'detail1': event.detail1,
        'role': text(source.getRoleName),
        'name': text(lambda: source.name),
        'description': text(lambda: source.description),
        'states': states(source),
        'actions': actions(source),
        'parentRole': text(lambda: source.parent.getRoleName()),
        'focused': focused[0] is not None and source == focused[0],
        'app': text(lambda: source.getApplication().name),
    }
    if isinstance(event.any_data, str):
        line['anyData'] = event.any_data
    print(json.dumps(line), flush=True)


for kind in ('object:state-changed', 'object:property-change', 'object:selection-changed',
             'object:active-descendant-changed', 'window:activate', 'window:deactivate',
             'focus:'):
    pyatspi.Registry.registerEventListener(on_event, kind)
print('READY', flush=True)
pyatspi.Registry.start()
