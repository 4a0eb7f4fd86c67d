"""Another application on a headless mutter's Wayland display, and the hands of its user.

A headless mutter has no input devices; its remote-desktop service (on the compositor's bus, given
as the first argument) gives the seat a virtual keyboard and pointer while this process holds a
session. Commands, one a line on standard input; each is answered "done" (or "error ...") once
sent, and the window's changes are reported as they come ("active", "inactive", "entered" when
the pointer comes over it, "pressed"):

  window TITLE          shows a maximised window, under the pointer wherever it is
  click                 presses and releases the pointer's left button
  key KEYSYM...         presses the keys in order and releases them in reverse (e.g. Super_L Up)
  launch ENTRY [URI]    launches a desktop entry as a GTK launcher does, with GDK's launch context
                        (which hands the program an activation token); "exited STATUS" follows
  launch-bare ENTRY [URI]   the same without a launch context: no token
"""
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

REMOTE_DESKTOP = 'org.gnome.Mutter.RemoteDesktop'
BUTTON_LEFT = 0x110  # BTN_LEFT


class Seat:
    """A remote-desktop session: the seat's keyboard and pointer for as long as it lives."""

    def __init__(self, bus_address):
        self.bus = Gio.DBusConnection.new_for_address_sync(
            bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.session = self.bus.call_sync(
            REMOTE_DESKTOP, '/org/gnome/Mutter/RemoteDesktop', REMOTE_DESKTOP, 'CreateSession',
            None, GLib.VariantType('(o)'), Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
        self.call('Start')
        # The compositor adds a device to the seat on its first event, and clients bind it then:
        # both before any window needs them. The pointer starts in the middle of the screen.
        self.call('NotifyPointerMotionRelative', GLib.Variant('(dd)', (1.0, 1.0)))
        self.key('Shift_L')

    def call(self, method, arguments=None):
        self.bus.call_sync(REMOTE_DESKTOP, self.session, REMOTE_DESKTOP + '.Session', method,
                           arguments, None, Gio.DBusCallFlags.NONE, -1, None)

    def click(self):
        for pressed in (True, False):
            self.call('NotifyPointerButton', GLib.Variant('(ib)', (BUTTON_LEFT, pressed)))

    def key(self, *names):
        keysyms = [Gdk.keyval_from_name(name) for name in names]
        if Gdk.KEY_VoidSymbol in keysyms or 0 in keysyms:
            raise ValueError(f'unknown key in {names}')
        for keysym in keysyms:
            self.call('NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, True)))
        for keysym in reversed(keysyms):
            self.call('NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, False)))


def say(*words):
    print(*words, flush=True)


class Helper:
    def __init__(self, bus_address):
        self.seat = Seat(bus_address)
        self.window = None

    def show_window(self, title):
        window = self.window = Gtk.Window(title=title)
        window.maximize()
        window.connect('notify::is-active',
                       lambda w, _: say('active' if w.is_active() else 'inactive'))
        window.connect('enter-notify-event', lambda *_: say('entered'))
        window.connect('button-press-event', lambda *_: say('pressed'))
        window.show_all()

    def launch(self, entry, uris, with_context):
        info = Gio.DesktopAppInfo.new_from_filename(entry)
        if info is None:
            raise ValueError(f'not a desktop entry: {entry}')
        context = Gdk.Display.get_default().get_app_launch_context() if with_context else None

        def started(info, pid, *_):
            GLib.child_watch_add(GLib.PRIORITY_DEFAULT, pid,
                                 lambda _, status: say('exited', exit_status(status)))

        info.launch_uris_as_manager(uris, context, GLib.SpawnFlags.SEARCH_PATH
                                    | GLib.SpawnFlags.DO_NOT_REAP_CHILD, None, None, started, None)

    def command(self, line):
        words = line.split()
        if not words:
            return
        verb, arguments = words[0], words[1:]
        if verb == 'window':
            self.show_window(' '.join(arguments))
        elif verb == 'click':
            self.seat.click()
        elif verb == 'key':
            self.seat.key(*arguments)
        elif verb in ('launch', 'launch-bare'):
            self.launch(arguments[0], arguments[1:], verb == 'launch')
        else:
            raise ValueError(f'unknown command {verb!r}')


def exit_status(status):
    try:
        GLib.spawn_check_wait_status(status)
        return 0
    except GLib.Error as error:
        return error.code


def main():
    helper = Helper(sys.argv[1])

    def answer(channel, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        try:
            helper.command(line)
            say('done')
        except (ValueError, GLib.Error) as error:
            say('error', error)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, answer)
    say('ready')
    Gtk.main()


if __name__ == '__main__':
    main()
