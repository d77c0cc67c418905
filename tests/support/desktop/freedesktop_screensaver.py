'''python3-dbusmock template: the session's org.freedesktop.ScreenSaver with
Inhibit and UnInhibit, which keep a table of the inhibitors held.

Being a template, its methods are there from the moment its name is owned:
a client that calls as soon as the name appears finds them.
ListInhibitors (on the test interface) gives the table as (cookie, who, why).
'''

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
TEST_IFACE = 'org.freedesktop.ScreenSaver.Test'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.inhibitors = {}
    mock.next_cookie = 4711
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u',
         'ret = self.next_cookie; self.next_cookie += 1; self.inhibitors[ret] = (args[0], args[1])'),
        ('UnInhibit', 'u', '', 'self.inhibitors.pop(args[0], None)'),
    ])
    mock.AddMethods(TEST_IFACE, [
        ('ListInhibitors', '', 'a(uss)',
         'ret = [(cookie, who, why) for cookie, (who, why) in sorted(self.inhibitors.items())]'),
    ])
