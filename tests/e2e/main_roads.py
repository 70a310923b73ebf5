#!/usr/bin/python3
"""The main roads of the programs, driven as a person would on a desktop of the test's own.

The first account on an empty database, the login and typing at once; two workstations
exchanging messages; the window closed to the tray and the notification click; a server
restart mid-conversation; the launcher's update and hand-off. The in-process tests hold the
details. Environment: QUOLLA_CLIENT, QUOLLA_LAUNCHER (the built programs), QUOLLA_FB_DIR and
QUOLLA_FB_PORT (the running private Firebird server), QUOLLA_UPDATE_SERVER and
QUOLLA_UPDATE_FTP_ROOT (the running test FTP server).
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

PASSWORD = "segredo"


def create_first_accounts(desktop, station):
    """Empty database: the user dialog opens before the login; two accounts are made there."""
    pid = station.start()
    app = d.application(pid)
    users = d.top_window(app, "Usuários", 60)
    desktop.focus(desktop.window("^Usuários$", pid))
    for name, kind in (("ANA", "A"), ("BRUNO", "U")):
        d.press(d.find(users, "Incluir", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_focused(d.find(users, "Usuário", d.pyatspi.ROLE_TEXT))
        # Enter moves from field to field; the choice lists take the first letter of a caption.
        desktop.type(name.lower(), ("Return",), PASSWORD, ("Return",), ("Down",), ("Return",), kind)
        d.press(d.find(users, "Salvar", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: any(name in row for row in d.table_texts(d.find(users, "Usuários", d.pyatspi.ROLE_TABLE))),
                   name + " in the list of users")
    listed = d.table_texts(d.find(users, "Usuários", d.pyatspi.ROLE_TABLE))
    assert listed[0][1:] == ["ANA", "01", "ADMINISTRADOR"], listed
    assert listed[1][1:] == ["BRUNO", "01", "USUÁRIO"], listed
    d.press(d.find(users, "Fechar", d.pyatspi.ROLE_PUSH_BUTTON))
    return pid, app


def log_in(desktop, pid, app, user):
    login = d.top_window(app, "Quolla Messenger v1.0 - Login", 30)
    desktop.focus(desktop.window("^Quolla Messenger v1.0 - Login$", pid))
    d.wait_focused(d.find(login, "Usuário", d.pyatspi.ROLE_PASSWORD_TEXT))
    desktop.type(user.lower(), ("Return",), PASSWORD, ("Return",), ("Return",))
    return d.main_window(app, user)


def type_message(desktop, pid, user, text):
    window = desktop.window(" - %s$" % user, pid)
    desktop.focus(window)
    d.wait_focused(d.find(d.application(pid), "Mensagem"))
    desktop.type(text, ("Return",))


def main():
    client, launcher = os.environ["QUOLLA_CLIENT"], os.environ["QUOLLA_LAUNCHER"]
    database = d.Database()
    database.empty()
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quolla-e2e-") as work:
        desktop = d.Desktop(work)
        stations = []
        try:
            desktop.start()
            ana = d.Workstation(desktop, work, "ana", client, launcher)
            stations.append(ana)
            ana.write_settings()

            d.log("the first account, the login and typing at once")
            ana_pid, ana_app = create_first_accounts(desktop, ana)
            log_in(desktop, ana_pid, ana_app, "ANA")
            type_message(desktop, ana_pid, "ANA", "Bom dia, Bruno!")
            d.wait_for(lambda: d.shows_message(ana_app, "Bom dia, Bruno!"), "ANA's message in her conversation")

            d.log("two workstations exchanging messages")
            bruno = d.Workstation(desktop, work, "bruno", client, launcher)
            stations.append(bruno)
            bruno.write_settings("BRUNO", PASSWORD, left=400, top=420)
            bruno_pid = bruno.start()
            bruno_app = d.application(bruno_pid)
            d.main_window(bruno_app, "BRUNO")
            d.wait_for(lambda: d.shows_message(bruno_app, "Bom dia, Bruno!"), "ANA's message at BRUNO's")
            type_message(desktop, bruno_pid, "BRUNO", "Oi, Ana. Tudo certo?")
            d.wait_for(lambda: d.shows_message(ana_app, "Oi, Ana. Tudo certo?"), "BRUNO's answer at ANA's")

            d.log("the window closed to the tray and the notification click")
            desktop.close_window(desktop.window(" - BRUNO$", bruno_pid))
            d.wait_for(lambda: not desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(bruno_pid),
                                                   "--name", " - BRUNO$"), "BRUNO's window hidden in the tray")
            assert d.process_running(bruno_pid), "closing the window ended the program"
            type_message(desktop, ana_pid, "ANA", "Reunião às 10h")
            d.wait_for(lambda: "Nova Mensagem de ANA!" in desktop.notifications_shown(),
                       "the notification of ANA's message")
            desktop.click_notification()
            d.main_window(bruno_app, "BRUNO")
            d.wait_for(lambda: d.shows_message(bruno_app, "Reunião às 10h"), "ANA's message after the click")

            d.log("a server restart mid-conversation")
            database.restart()
            type_message(desktop, ana_pid, "ANA", "Depois do reinicio")
            d.wait_for(lambda: d.shows_message(bruno_app, "Depois do reinicio"),
                       "ANA's message at BRUNO's after the restart", 90)
            type_message(desktop, bruno_pid, "BRUNO", "Recebido")
            d.wait_for(lambda: d.shows_message(ana_app, "Recebido"), "BRUNO's answer after the restart", 90)

            d.log("the launcher's update and hand-off")
            ftp_root = os.environ["QUOLLA_UPDATE_FTP_ROOT"]
            carla = d.Workstation(desktop, work, "carla", client, launcher, os.environ["QUOLLA_UPDATE_SERVER"])
            stations.append(carla)
            carla.write_settings("ANA", PASSWORD)
            published = d.publish_client(ftp_root, client, "2.0.0.12")
            try:
                first = carla.start()
                d.wait_for(lambda: not d.process_running(first), "the client handing over to the launcher", 60)
                d.wait_for(lambda: any(p != first for p in carla.running_clients()), "the new client running", 90)
                new_pid = next(p for p in carla.running_clients() if p != first)
                d.main_window(d.application(new_pid), "ANA")
                with open(carla.program("QuollaMessenger.exe"), "rb") as installed:
                    assert installed.read() == published, "the installed client is not the published one"
            finally:
                d.unpublish(ftp_root)
        except Exception:
            desktop.grab_screen(os.path.join(os.getcwd(), "e2e-failure.png"))
            raise
        finally:
            for station in stations:
                station.stop()
            desktop.stop()
            database.empty()  # the next test on this server finds it as this one did
    d.log("main roads passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
