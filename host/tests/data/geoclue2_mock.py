'''GeoClue2 for the tests, a python3-dbusmock template: the manager hands out one client, which
starts once its DesktopId is set; the mock's SetLocation moves the device (the started client is told
of each new location) and FailStart makes the next starts fail with a D-Bus error.'''

import dbus
import dbusmock
from dbusmock import MOCK_IFACE

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_OBJ = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
LOCATION_IFACE = 'org.freedesktop.GeoClue2.Location'
NO_OBJECT = dbus.ObjectPath('/')


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {'InUse': False, 'AvailableAccuracyLevel': dbus.UInt32(8)})
    mock.start_error = None
    mock.started = False
    mock.location_count = 0
    mock.current_location = NO_OBJECT
    mock.start_client = start_client
    mock.stop_client = stop_client


def start_client(client):
    manager = dbusmock.get_object(MAIN_OBJ)
    if manager.start_error:
        raise dbus.exceptions.DBusException(manager.start_error[1], name=manager.start_error[0])
    if not client.Get(CLIENT_IFACE, 'DesktopId'):
        raise dbus.exceptions.DBusException("'DesktopId' property must be set",
                                            name='org.freedesktop.DBus.Error.AccessDenied')
    manager.started = True
    client.props[CLIENT_IFACE]['Active'] = True
    location = client.Get(CLIENT_IFACE, 'Location')
    if location != NO_OBJECT:
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [NO_OBJECT, location])


def stop_client(client):
    dbusmock.get_object(MAIN_OBJ).started = False
    client.props[CLIENT_IFACE]['Active'] = False


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='o')
def GetClient(self):
    if CLIENT_OBJ not in dbusmock.mockobject.objects:
        self.AddObject(CLIENT_OBJ, CLIENT_IFACE,
                       {'Location': self.current_location, 'DistanceThreshold': dbus.UInt32(0),
                        'TimeThreshold': dbus.UInt32(0), 'DesktopId': '',
                        'RequestedAccuracyLevel': dbus.UInt32(0), 'Active': False},
                       [('Start', '', '', f'objects["{MAIN_OBJ}"].start_client(self)'),
                        ('Stop', '', '', f'objects["{MAIN_OBJ}"].stop_client(self)')])
    return dbus.ObjectPath(CLIENT_OBJ)


@dbus.service.method(MOCK_IFACE, in_signature='dd', out_signature='')
def SetLocation(self, latitude, longitude):
    self.location_count += 1
    path = dbus.ObjectPath(f'/org/freedesktop/GeoClue2/Location/{self.location_count}')
    self.AddObject(path, LOCATION_IFACE,
                   {'Latitude': dbus.Double(latitude), 'Longitude': dbus.Double(longitude),
                    'Accuracy': dbus.Double(100.0), 'Altitude': dbus.Double(-1.7976931348623157e308),
                    'Speed': dbus.Double(-1.0), 'Heading': dbus.Double(-1.0), 'Description': '',
                    'Timestamp': dbus.Struct((dbus.UInt64(0), dbus.UInt64(0)), signature='tt')},
                   [])
    previous = self.current_location
    self.current_location = path
    if CLIENT_OBJ not in dbusmock.mockobject.objects:
        return
    client = dbusmock.get_object(CLIENT_OBJ)
    client.props[CLIENT_IFACE]['Location'] = path
    if self.started:
        client.EmitSignal(CLIENT_IFACE, 'LocationUpdated', 'oo', [previous, path])


@dbus.service.method(MOCK_IFACE, in_signature='ss', out_signature='')
def FailStart(self, error_name, message):
    self.start_error = (error_name, message) if error_name else None
