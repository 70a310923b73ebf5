"""A desktop of the tests' own for driving the real programs as a person would.

Xvfb, a private D-Bus session with dunst (tests/notifyserver), a window manager (evilwm), a
system tray (trayer) and the accessibility bus (at-spi-bus-launcher). The programs run in workstation folders of their own;
they are found, read and pressed through the accessibility bus, and typed at through the X
keyboard (xdotool). Everything started here is ended by its process id; every wait is bounded.
"""

import ctypes
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
WAIT = 30.0

pyatspi = None  # imported once the session bus of the desktop is known


class Failure(AssertionError):
    pass


def wait_for(condition, what, timeout=WAIT):
    """Polls condition until it returns something true; fails with what after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            result = condition()
        except Exception:  # an accessible object that vanished while being read
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("gave up waiting for " + what)
        time.sleep(0.1)


def digest(password):
    return hashlib.md5(password.encode("utf-8")).hexdigest()


def process_running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_process(pid):
    """SIGTERM, a bounded wait, then SIGKILL."""
    if not process_running(pid):
        return
    try:
        os.kill(pid, 15)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while process_running(pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    if process_running(pid):
        os.kill(pid, 9)


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return found


def processes_running(program):
    """Process ids whose executable is the file program."""
    wanted = os.path.realpath(program)
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink("/proc/%s/exe" % entry) in (wanted, wanted + " (deleted)"):
                    found.append(int(entry))
            except OSError:
                pass
    return found


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


class Desktop:
    def __init__(self, work):
        self.work = work
        self.notify_dir = os.path.join(work, "desktop")
        self.pids = []
        self.environment = None

    def start(self):
        global pyatspi
        self._run([os.path.join(TOP, "tests", "notifyserver"), "start", self.notify_dir])
        with open(os.path.join(self.notify_dir, "display")) as display:
            self.display = ":" + display.read().strip()
        with open(os.path.join(self.notify_dir, "bus-address")) as bus:
            self.bus = bus.read().strip()
        self.environment = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                                QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                NO_AT_BRIDGE="0")
        self.environment.pop("WAYLAND_DISPLAY", None)
        # The accessibility bus puts its socket under the runtime folder: one of its own.
        runtime = os.path.join(self.work, "desktop-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.environment["XDG_RUNTIME_DIR"] = runtime
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], "atspi.log")
        wait_for(self._accessibility_bus_answers, "the accessibility bus")
        self._spawn(["evilwm", "-snap", "0"], "evilwm.log")
        self._spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                     "--height", "24", "--SetDockType", "false"], "trayer.log")
        wait_for(lambda: self._tray_owned(), "the system tray")
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus)
        import pyatspi as module
        pyatspi = module

    def stop(self):
        for pid in reversed(self.pids):
            for child in children_of(pid):
                end_process(child)
            end_process(pid)
        self._run([os.path.join(TOP, "tests", "notifyserver"), "stop", self.notify_dir])

    def _run(self, command):
        subprocess.run(command, check=True, timeout=60, stdout=subprocess.DEVNULL)

    def _spawn(self, command, log):
        with open(os.path.join(self.notify_dir, log), "w") as output:
            process = subprocess.Popen(command, env=self.environment, stdin=subprocess.DEVNULL,
                                       stdout=output, stderr=output)
        self.pids.append(process.pid)
        return process

    def _accessibility_bus_answers(self):
        return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                               "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.environment,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0

    def _tray_owned(self):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        try:
            return x11.XGetSelectionOwner(display, x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)) != 0
        finally:
            x11.XCloseDisplay(display)

    # --- the X keyboard, mouse and windows ---

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool"] + list(arguments), env=self.environment, timeout=30,
                                capture_output=True, text=True)
        return result.stdout.split()

    def window(self, title_regex, pid=None):
        """The X window of a visible top-level window whose title matches, waited for."""
        arguments = ["search", "--onlyvisible", "--name", title_regex]
        if pid:
            arguments[1:1] = ["--all", "--pid", str(pid)]
        return wait_for(lambda: (self.xdotool(*arguments) or [None])[0], "window " + title_regex)

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def type_into(self, window, *keys_and_texts):
        """Gives window the keyboard focus and types: a str is typed, a tuple holds key names."""
        self.focus(window)
        self.type(*keys_and_texts)

    def type(self, *keys_and_texts):
        for item in keys_and_texts:
            if isinstance(item, tuple):
                self.xdotool("key", "--clearmodifiers", *item)
            else:
                self.xdotool("type", "--delay", "30", item)

    def close_window(self, window):
        """What the close button of a window's frame does: WM_DELETE_WINDOW to the program."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        try:
            event = _ClientMessage(type=33, display=display, window=int(window), format=32)
            event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
            event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
            x11.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def click_notification(self):
        """Clicks dunst's notification window; dunst's middle click runs its default action."""
        window = self.window("^Dunst$")
        self.xdotool("mousemove", "--window", window, "20", "10", "click", "2")

    def notifications_shown(self):
        with open(os.path.join(self.notify_dir, "shown.log"), errors="replace") as shown:
            return shown.read()

    def grab(self, window, output):
        """The picture of one X window (0: the whole screen) into the PNG file output."""
        runtime = os.path.join(self.work, "grab-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        environment = dict(self.environment, XDG_RUNTIME_DIR=runtime)
        subprocess.run([os.environ["QUOLLA_GRAB_WINDOW"], str(window), output], env=environment,
                       check=True, timeout=30)

    def grab_screen(self, output):
        """The whole screen into output, to see what the test saw when it failed."""
        if os.environ.get("QUOLLA_GRAB_WINDOW"):
            self.grab(0, output)
            print("the screen at the failure:", output, flush=True)


# --- the accessibility tree ---

def application(pid):
    """The accessible application of the process pid."""
    def found():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
    return wait_for(found, "the program %d on the accessibility bus" % pid)


def descendants(node, depth=0):
    """Every accessible below node, not descending into tables (their cells are read apart)."""
    if depth > 40:
        return
    for child in node:
        if child is None:
            continue
        yield child
        if child.getRole() != pyatspi.ROLE_TABLE:
            yield from descendants(child, depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, name, role=None, timeout=WAIT):
    """The showing accessible named name (and of role), waited for."""
    def found():
        for node in descendants(root):
            if node.name == name and (role is None or node.getRole() == role) and showing(node):
                return node
    return wait_for(found, "%r in %s" % (name, root.name), timeout)


def top_window(app, title, timeout=WAIT):
    def found():
        for window in app:
            if window is not None and window.name == title and showing(window):
                return window
    return wait_for(found, "the window %r" % title, timeout)


def top_window_starting(app, prefix, timeout=WAIT):
    def found():
        for window in app:
            if window is not None and window.name.startswith(prefix) and showing(window):
                return window
    return wait_for(found, "a window titled %r..." % prefix, timeout)


def focused(node):
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def wait_focused(node, timeout=WAIT):
    wait_for(lambda: focused(node), "the keyboard focus in %r" % node.name, timeout)


def press(node):
    node.queryAction().doAction(0)


def table_texts(table):
    cells = table.queryTable()
    return [[(cells.getAccessibleAt(row, column).name or "") for column in range(cells.nColumns)]
            for row in range(cells.nRows)]


def main_window(app, user):
    """The showing main window of the user's client."""
    return wait_for(
        lambda: next((w for w in app if w is not None and w.name.endswith(" - " + user) and showing(w)), None),
        "the main window of " + user, 60)


def conversation(app):
    """The rows of the conversation in sight, each as one text."""
    return [" ".join(row) for row in table_texts(find(app, "Conversa", pyatspi.ROLE_TABLE))]


def shows_message(app, text):
    return any(text in row for row in conversation(app))


def click(desktop, node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    desktop.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")


def click_contact(desktop, app, name):
    contacts = find(app, "Contatos", pyatspi.ROLE_TABLE)
    cells = contacts.queryTable()
    for row in range(cells.nRows):
        for column in range(cells.nColumns):
            if cells.getAccessibleAt(row, column).name == name:
                click(desktop, cells.getAccessibleAt(row, column))
                return
    raise Failure("no contact " + name)


# --- programs and servers ---


class Database:
    def __init__(self):
        self.port = os.environ.get("QUOLLA_FB_PORT", "3155")
        self.dir = os.environ.get("QUOLLA_FB_DIR", "")

    def sql(self, statements):
        result = subprocess.run(
            ["isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", "-password", "plumbvane",
             "127.0.0.1/%s:C:\\Quolla\\Messenger\\QuollaMessenger.fdb" % self.port],
            input=statements, text=True, capture_output=True, timeout=60)
        if result.returncode != 0 or "Statement failed" in result.stderr:
            raise Failure("isql: " + result.stderr)
        return result.stdout

    def empty(self):
        """Empties the three tables, so a test starts, and leaves the server, as the next one expects."""
        self.sql("Delete From TBMESSAGES;\nDelete From TBUSUARIOS;\nDelete From TBPARGLOBAIS;\nCommit;\n")

    def restart(self):
        fbserver = os.path.join(TOP, "scripts", "fbserver")
        subprocess.run([fbserver, "stop", self.dir], check=True, timeout=60, stdout=subprocess.DEVNULL)
        subprocess.run([fbserver, "start", self.dir], check=True, timeout=60, stdout=subprocess.DEVNULL)


class Workstation:
    """A program folder with the client and the launcher, its settings file and runtime folder."""

    def __init__(self, desktop, work, name, client, launcher, update_server="127.0.0.1:1"):
        self.desktop = desktop
        self.folder = os.path.join(work, name)
        self.runtime = os.path.join(work, name + "-runtime")
        self.share = os.path.join(work, name + "-share")
        for folder in (self.folder, self.runtime, self.share):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        shutil.copy(client, self.program("QuollaMessenger.exe"))
        shutil.copy(launcher, self.program("QuollaMessengerAt.exe"))
        self.update_server = update_server
        self.processes = []

    def program(self, name):
        return os.path.join(self.folder, name)

    def write_settings(self, user=None, password=None, left=0, top=0, port=None, host="127.0.0.1"):
        port = port or os.environ.get("QUOLLA_FB_PORT", "3155")
        aux_port = os.environ.get("QUOLLA_FB_AUX_PORT", "3156")
        text = "[Server]\nHost=%s\nPort=%s\nAuxPort=%s\nShare=%s\n" % (host, port, aux_port, self.share)
        if user:
            text += "[Login]\nUser=%s\nPsd=%s\n" % (user, digest(password))
        text += "[Layout]\nLeft=%d\nTop=%d\n" % (left, top)
        with open(self.program("QuollaMessenger.ini"), "w") as settings:
            settings.write(text)

    def start(self, name="QuollaMessenger.exe"):
        environment = dict(self.desktop.environment, XDG_RUNTIME_DIR=self.runtime,
                           QUOLLA_UPDATE_SERVER=self.update_server)
        with open(os.path.join(self.folder, name + ".log"), "a") as log:
            process = subprocess.Popen([self.program(name)], cwd=self.folder, env=environment,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.processes.append(process)
        return process.pid

    def running_clients(self):
        return processes_running(self.program("QuollaMessenger.exe"))

    def stop(self):
        for pid in self.running_clients() + processes_running(self.program("QuollaMessengerAt.exe")):
            end_process(pid)
        for process in self.processes:
            end_process(process.pid)
            process.wait(timeout=10)


def publish_client(ftp_root, source, version):
    """Publishes on the update server a client carrying version: the archive and VersaoFTP.ini."""
    update = os.path.join(ftp_root, "Quolla", "Messenger", "Update")
    os.makedirs(update, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "QuollaMessenger.exe")
        section = os.path.join(scratch, "version.bin")
        shutil.copy(source, program)
        with open(section, "wb") as parts:
            parts.write(struct.pack("<4H", *(int(part) for part in version.split("."))))
        subprocess.run(["objcopy", "--update-section", ".quolla.version=" + section, program],
                       check=True, timeout=60)
        with zipfile.ZipFile(os.path.join(update, "QuollaMessenger.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
            archive.write(program, "QuollaMessenger.exe")
        with open(program, "rb") as published:
            content = published.read()
    with open(os.path.join(update, "VersaoFTP.ini"), "w") as version_file:
        version_file.write("[VersaoFTP]\nNumero=%s\n" % version)
    return content


def unpublish(ftp_root):
    update = os.path.join(ftp_root, "Quolla", "Messenger", "Update")
    for name in ("QuollaMessenger.zip", "VersaoFTP.ini"):
        if os.path.exists(os.path.join(update, name)):
            os.remove(os.path.join(update, name))


def log(text):
    print(time.strftime("%H:%M:%S"), text, flush=True)
    sys.stdout.flush()
