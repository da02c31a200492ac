'''Reads a secret of the credential store from the desktop's Secret Service as another program
would: a connection and a session of its own (secrets sent plain on the private bus), the item
found by its attributes. Usage: read_secret.py APPLICATION NAME. Prints the secret, nothing when
none is kept (or it is locked).'''

import sys

import dbus

bus = dbus.SessionBus()
service = dbus.Interface(bus.get_object('org.freedesktop.secrets', '/org/freedesktop/secrets'),
                         'org.freedesktop.Secret.Service')
_, session = service.OpenSession('plain', dbus.String('', variant_level=1))
unlocked, _ = service.SearchItems({'application': sys.argv[1], 'name': sys.argv[2]})
if unlocked:
    _, _, value, _ = service.GetSecrets(unlocked[:1], session)[unlocked[0]]
    sys.stdout.write(bytes(value).decode())
