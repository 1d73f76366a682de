'''The session's screen saver, as far as keeping the screen awake goes: the
freedesktop screen-saver interface's Inhibit and UnInhibit, with the
inhibitions held so far readable through the mock interface (Held).
A python3-dbusmock template (python3 -m dbusmock -t this-file).
'''

import dbus

from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.held = {}
    mock.next_cookie = 1
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u', '''ret = self.next_cookie
self.next_cookie += 1
self.held[ret] = (args[0], args[1])
'''),
        ('UnInhibit', 'u', '', '''if args[0] not in self.held:
    raise dbus.exceptions.DBusException('no such inhibition', name='org.freedesktop.DBus.Error.InvalidArgs')
del self.held[args[0]]
'''),
        ('GetActive', '', 'b', 'ret = False'),
    ])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a(uss)')
def Held(self):
    '''The inhibitions held now: cookie, application name, reason.'''
    return [(c, a, r) for c, (a, r) in sorted(self.held.items())]
