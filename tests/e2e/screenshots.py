#!/usr/bin/python3
"""Screenshots of every window of both programs, driven the way the end-to-end test drives them.

Run by scripts/screenshots, which builds the programs and starts a private Firebird server with
a few users and messages. Environment: QUOLLA_CLIENT, QUOLLA_LAUNCHER, QUOLLA_GRAB_WINDOW,
QUOLLA_FB_PORT. Argument: the folder the PNG files go to.
"""

import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

PASSWORD = "segredo"


def throttled_update_server(root):
    """An update server on a free port of 127.0.0.1 that sends slowly, so progress can be seen."""
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
    from pyftpdlib.servers import FTPServer

    authorizer = DummyAuthorizer()
    authorizer.add_user("fenwid", "Trombix##58", root, perm="elr")
    dtp = ThrottledDTPHandler
    dtp.write_limit = 1024 * 1024
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.5}, daemon=True).start()
    return server, "127.0.0.1:%d" % server.socket.getsockname()[1]


def visible_windows(desktop, pid):
    """(window, title) of every visible X window of the process pid."""
    return [(window, " ".join(desktop.xdotool("getwindowname", window)))
            for window in desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid), "--name", "")]


def window_besides(desktop, pid, known):
    """A visible window of pid whose title is not known (windows without a title of their own)."""
    def found():
        windows = visible_windows(desktop, pid)
        return next((w for w, title in windows if title not in known), None)
    try:
        return d.wait_for(found, "a window besides %r" % known)
    except d.Failure:
        print("windows:", visible_windows(desktop, pid), flush=True)
        raise


def shoot(desktop, window, folder, name):
    time.sleep(0.7)  # let the window finish painting
    output = os.path.join(folder, name)
    desktop.grab(window, output)
    d.log(output)


def client_windows(desktop, work, client, launcher, folder):
    station = d.Workstation(desktop, work, "ana", client, launcher)
    try:
        # Splash and login: nobody is recorded in the settings file yet.
        station.write_settings(left=380, top=300)
        pid = station.start()
        app = d.application(pid)
        d.top_window(app, "Quolla Messenger v1.0 - Login", 60)
        login = desktop.window("^Quolla Messenger v1.0 - Login$", pid)
        # The login opens over the splash: it steps aside for the splash's picture.
        desktop.xdotool("windowmove", "--sync", login, "780", "790")
        shoot(desktop, window_besides(desktop, pid, ["Quolla Messenger v1.0 - Login"]), folder, "splash.png")
        desktop.focus(login)
        desktop.type("ana")
        shoot(desktop, login, folder, "login.png")
        desktop.type(("Return",), PASSWORD, ("Return",), ("Return",))
        main = desktop.window(" - ANA$", pid)
        window = d.top_window_starting(app, "Ostrel Messenger v. ", 60)
        # The header message enters at the right edge: let most of it come into view.
        time.sleep(8)
        shoot(desktop, main, folder, "main-window.png")

        d.press(d.find(window, "Usuários", d.pyatspi.ROLE_PUSH_BUTTON))
        users = d.top_window(app, "Usuários")
        shoot(desktop, desktop.window("^Usuários$", pid), folder, "users.png")
        d.press(d.find(users, "Fechar", d.pyatspi.ROLE_PUSH_BUTTON))

        d.press(d.find(window, "Configurações", d.pyatspi.ROLE_PUSH_BUTTON))
        config = d.top_window(app, "Config")
        shoot(desktop, desktop.window("^Config$", pid), folder, "parameters.png")
        d.press(d.find(config, "Fechar", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: not desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid), "--name", "^Config$"),
                   "the parameters dialog closed")

        # A message to a window hidden in the tray is announced by a notification.
        desktop.close_window(main)
        d.wait_for(lambda: not desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid),
                                               "--name", " - ANA$"), "the window hidden in the tray")
        d.Database().sql("Insert Into TBMESSAGES Values (6, localtimestamp, 4, 1, "
                         "'Ana, o cliente ligou de novo.', 0, Null);\nCommit;\n")
        d.wait_for(lambda: "Nova Mensagem de DIEGO!" in desktop.notifications_shown(), "the notification")
        shoot(desktop, desktop.window("^Dunst$"), folder, "notification.png")
    finally:
        station.stop()


def launcher_windows(desktop, work, client, launcher, folder):
    ftp_root = os.path.join(work, "ftp")
    os.makedirs(os.path.join(ftp_root, "Quolla", "Messenger", "Update"))
    server, address = throttled_update_server(ftp_root)
    try:
        d.publish_client(ftp_root, client, "2.0.0.12")
        station = d.Workstation(desktop, work, "bruno", client, launcher, address)
        try:
            station.write_settings("BRUNO", PASSWORD)
            pid = station.start("QuollaMessengerAt.exe")
            app = d.application(pid)
            progress = d.find(app, "Progresso", timeout=60).queryValue()
            d.wait_for(lambda: 0.2 <= progress.currentValue / (progress.maximumValue or 1) <= 0.8,
                       "the download half way", 60)
            shoot(desktop, window_besides(desktop, pid, []), folder, "launcher.png")
        finally:
            station.stop()
    finally:
        server.close_all()

    # A database that cannot be reached: the launcher offers its database location dialog.
    station = d.Workstation(desktop, work, "carla", client, launcher)
    try:
        station.write_settings(port="1")
        pid = station.start("QuollaMessengerAt.exe")
        app = d.application(pid)
        question = d.top_window(app, "Pergunta", 60)
        d.press(d.find(question, "Sim", d.pyatspi.ROLE_PUSH_BUTTON))
        title = "Quolla Manager - Configuração do Banco de Dados"
        d.top_window(app, title)
        shoot(desktop, desktop.window("^%s$" % title, pid), folder, "database-location.png")
    finally:
        station.stop()


def main():
    folder = os.path.realpath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    client, launcher = os.environ["QUOLLA_CLIENT"], os.environ["QUOLLA_LAUNCHER"]
    with tempfile.TemporaryDirectory(prefix="quolla-screenshots-") as work:
        desktop = d.Desktop(work)
        try:
            desktop.start()
            client_windows(desktop, work, client, launcher, folder)
            launcher_windows(desktop, work, client, launcher, folder)
        finally:
            desktop.stop()


if __name__ == "__main__":
    main()
