'''The XDG desktop portal's file chooser for the tests, a python3-dbusmock template. OpenFile makes
the Request object that the caller's handle_token names and answers through its Response signal
before its own reply (the order a real portal may take too), as SetAnswer said: the response code
(0 chosen, 1 cancelled, 2 failed) and the URIs; with the code None no answer comes, and the
Request waits for its Close; with the code -2 the Response carries a string instead (nonsense). FailOpen makes OpenFile itself fail. LastOptions hands back the
options and title of the last OpenFile, Closed the paths of the Requests closed.'''

import dbus
import dbusmock
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.FileChooser'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(3)})
    mock.answer = (1, [])
    mock.open_error = None
    mock.last_options = {}
    mock.closed = []
    mock.close_request = close_request


def close_request(request):
    dbusmock.get_object(MAIN_OBJ).closed.append(request.path)


@dbus.service.method(MAIN_IFACE, in_signature='ssa{sv}', out_signature='o', sender_keyword='sender')
def OpenFile(self, _parent_window, title, options, sender):
    if self.open_error:
        raise dbus.exceptions.DBusException('refused', name=self.open_error)
    self.last_options = dict(options)
    self.last_options['title'] = title
    token = options.get('handle_token', 'none')
    path = dbus.ObjectPath(f'{MAIN_OBJ}/request/{sender[1:].replace(".", "_")}/{token}')
    self.AddObject(path, REQUEST_IFACE, {},
                   [('Close', '', '', f'objects["{MAIN_OBJ}"].close_request(self)')])
    response, uris = self.answer
    if response == -2:
        dbusmock.get_object(path).EmitSignal(REQUEST_IFACE, 'Response', 's', ['nonsense'])
    elif response is not None:
        dbusmock.get_object(path).EmitSignal(REQUEST_IFACE, 'Response', 'ua{sv}',
                                             [dbus.UInt32(response), {'uris': dbus.Array(uris, signature='s')}])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='ias', out_signature='')
def SetAnswer(self, response, uris):
    self.answer = (None if response == -1 else response, list(uris))


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def FailOpen(self, error_name):
    self.open_error = error_name


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='a{sv}')
def LastOptions(self):
    return self.last_options


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Closed(self):
    return self.closed
