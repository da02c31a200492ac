'''A RealtimeKit that never answers, for the tests, as a python3-dbusmock template: the first
question stops the service (SIGSTOP) once it has written "asked" on its standard output, so the
caller waits until it gives up; the service keeps its name meanwhile.'''

BUS_NAME = 'org.freedesktop.RealtimeKit1'
MAIN_OBJ = '/org/freedesktop/RealtimeKit1'
MAIN_IFACE = 'org.freedesktop.RealtimeKit1'
SYSTEM_BUS = True


def load(mock, _parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('MakeThreadHighPriority', 'ti', '', '''
import signal
print('asked', flush=True)
os.kill(os.getpid(), signal.SIGSTOP)
'''),
    ])
