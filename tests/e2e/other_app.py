"""Another GTK application for the focus tests: one window with the title given as the argument.

It answers each line "time" on standard input with the X server's current time (a property change
round trip), the time a desktop launcher would put in a startup id.
"""
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('GdkX11', '3.0')
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402


def main():
    window = Gtk.Window(title=sys.argv[1] if len(sys.argv) > 1 else 'Other application')
    window.set_default_size(400, 300)
    window.move(1500, 760)
    window.connect('destroy', Gtk.main_quit)
    window.show_all()

    def answer(channel, condition):
        line = sys.stdin.readline()
        if not line:
            Gtk.main_quit()
            return False
        if line.strip() == 'time':
            print(GdkX11.x11_get_server_time(window.get_window()), flush=True)
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, answer)
    print('ready', flush=True)
    Gtk.main()


if __name__ == '__main__':
    main()
