'''The user's systemd for the tests, a python3-dbusmock template: its manager starts and stops
transient units by name, answering as systemd does for a name it has or has not; the calls and their
properties are recorded (GetMethodCalls of the mock interface).'''

BUS_NAME = 'org.freedesktop.systemd1'
MAIN_OBJ = '/org/freedesktop/systemd1'
MAIN_IFACE = 'org.freedesktop.systemd1.Manager'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.units = set()
    mock.AddMethods(MAIN_IFACE, [
        ('StartTransientUnit', 'ssa(sv)a(sa(sv))', 'o', '''
if args[0] in self.units:
    raise dbus.exceptions.DBusException('Unit %s already exists.' % args[0],
                                        name='org.freedesktop.systemd1.UnitExists')
self.units.add(args[0])
ret = dbus.ObjectPath('/org/freedesktop/systemd1/job/1')
'''),
        ('StopUnit', 'ss', 'o', '''
if args[0] not in self.units:
    raise dbus.exceptions.DBusException('Unit %s not loaded.' % args[0],
                                        name='org.freedesktop.systemd1.NoSuchUnit')
self.units.discard(args[0])
ret = dbus.ObjectPath('/org/freedesktop/systemd1/job/2')
'''),
    ])
