#!/usr/bin/python3
"""The roads an office walks on its first day, with the real programs on a desktop of the test's own.

The launcher's window seen while it works; an update the launcher cannot install, told once and
not tried again at every start; the database location dialog saving a folder that only the server
sees; the server the workstation was pointed at kept across a login and an exit; a colleague added
while the client runs. Environment: QUOLLA_CLIENT, QUOLLA_LAUNCHER, QUOLLA_GRAB_WINDOW (the built
programs), QUOLLA_FB_DIR and QUOLLA_FB_PORT (the running private Firebird server),
QUOLLA_UPDATE_SERVER and QUOLLA_UPDATE_FTP_ROOT (the running test FTP server).
"""

import configparser
import os
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

PASSWORD = "segredo"
LAUNCHER_TITLE = "Atualizador - Quolla Messenger"
LAUNCHER_SIZE = "845x492"
STATUSES = ("Abrindo base de dados...", "Verificando atualizações...", "Iniciando o sistema...")


def settings_of(station):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(station.program("QuollaMessenger.ini"), encoding="utf-8")
    return parser


def read_ppm(path):
    """(width, height, pixels) of a binary PPM file; pixels as bytes, three per pixel."""
    with open(path, "rb") as picture:
        data = picture.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position)
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    assert fields[0] == b"P6", fields[0]
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[position + 1:]


def red_pixels_in_bottom_band(path, band=24):
    """The red pixels of the status line, which runs along the window's bottom edge in red."""
    width, height, pixels = read_ppm(path)
    count = 0
    for y in range(max(0, height - band), height):
        row = pixels[3 * width * y:3 * width * (y + 1)]
        for x in range(width):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if r > 180 and g < 90 and b < 90:
                count += 1
    return count


def status_text(app):
    """What the status line says now: a label known as "Status" describes itself with its text."""
    return d.find(app, "Status", d.pyatspi.ROLE_LABEL, timeout=5).description


def launcher_is_seen(desktop, work, client, launcher, database):
    """The launcher's window is on screen and painted while it works, and answers the accessibility bus."""
    station = d.Workstation(desktop, work, "ana-launcher", client, launcher)
    station.write_settings("ANA", PASSWORD)
    try:
        pid = station.start("QuollaMessengerAt.exe")
        window = desktop.window("^%s$" % LAUNCHER_TITLE, pid)
        picture = os.path.join(work, "launcher-running.ppm")
        desktop.grab(window, picture)
        desktop.grab(window, os.path.join(os.getcwd(), "e2e-launcher-running.png"))
        red = red_pixels_in_bottom_band(picture)
        assert red > 50, "the launcher's window shows no status line (%d red pixels)" % red
        app = d.application(pid)
        shown = status_text(app)
        assert shown in STATUSES, "the launcher's status reads %r" % shown
        # The last status is shown during the last pause, which the window lives through answering.
        d.wait_for(lambda: status_text(app) == STATUSES[-1], "the launcher starting the client", 30)
        d.wait_for(lambda: station.running_clients(), "the client started by the launcher", 60)
        d.main_window(d.application(station.running_clients()[0]), "ANA")
    finally:
        station.stop()


def box_saying(app, beginning, timeout=60):
    """The showing window of app holding a label whose text begins so: a message box."""
    def found():
        for window in app:
            if window is None or not d.showing(window):
                continue
            for node in d.descendants(window):
                if node.getRole() == d.pyatspi.ROLE_LABEL and node.name.startswith(beginning):
                    return window, node.name
    return d.wait_for(found, "a box saying %r..." % beginning, timeout)


def truncated_archive(program):
    """The beginning of a real archive of the client: what a transfer cut short leaves."""
    with tempfile.TemporaryDirectory() as scratch:
        archive = os.path.join(scratch, "QuollaMessenger.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as whole:
            whole.write(program, "QuollaMessenger.exe")
        with open(archive, "rb") as whole:
            return whole.read()[:4096]


def an_update_that_cannot_be_installed(desktop, work, client, launcher):
    """Told once; the client then opens and does not hand over for that version again."""
    ftp_root = os.environ["QUOLLA_UPDATE_FTP_ROOT"]
    update = os.path.join(ftp_root, "Quolla", "Messenger", "Update")
    os.makedirs(update, exist_ok=True)
    with open(os.path.join(update, "QuollaMessenger.zip"), "wb") as archive:
        archive.write(truncated_archive(client))
    with open(os.path.join(update, "VersaoFTP.ini"), "w") as version:
        version.write("[VersaoFTP]\nNumero=99.0.0.0\n")
    station = d.Workstation(desktop, work, "ana-update", client, launcher, os.environ["QUOLLA_UPDATE_SERVER"])
    station.write_settings("ANA", PASSWORD)
    try:
        first = station.start()
        d.wait_for(lambda: not d.process_running(first), "the client handing over to the launcher", 60)
        launchers = d.wait_for(lambda: d.processes_running(station.program("QuollaMessengerAt.exe")),
                               "the launcher started by the client")
        app = d.application(launchers[0])
        box, text = box_saying(app, "A atualização não foi instalada: ")
        d.log(text)
        keep_picture(desktop, window_besides(desktop, launchers[0], LAUNCHER_SIZE), "update-refused")
        d.press(d.find(box, "OK", d.pyatspi.ROLE_PUSH_BUTTON))
        clients = d.wait_for(station.running_clients, "the client started by the launcher", 60)
        d.main_window(d.application(clients[0]), "ANA")
        # The client that opened does not hand over for the same version again.
        time.sleep(3)
        assert station.running_clients() == clients, "the client handed over again"
        assert not d.processes_running(station.program("QuollaMessengerAt.exe")), "the launcher runs again"
        with open(station.program("QuollaMessenger.exe"), "rb") as installed, open(client, "rb") as built:
            assert installed.read() == built.read(), "the installed client changed"
        recorded = configparser.ConfigParser(interpolation=None)
        recorded.read(station.program("VersaoRecusada.ini"))
        assert recorded.get("VersaoRecusada", "Numero") == "99.0.0.0", "the failed version is not recorded"
    finally:
        station.stop()
        d.unpublish(ftp_root)


def window_besides(desktop, pid, size):
    """A visible window of the process that is not of the given size (the box before a window)."""
    def found():
        for window in desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid), "--name", ""):
            geometry = desktop.xdotool("getwindowgeometry", window)
            if geometry[geometry.index("Geometry:") + 1] != size:
                return window
    return d.wait_for(found, "a second window of the program %d" % pid)


def keep_picture(desktop, window, name):
    """A picture of the window beside the test's output, to see what the user saw."""
    time.sleep(0.5)
    desktop.grab(window, os.path.join(os.getcwd(), "e2e-%s.png" % name))


def the_server_is_kept(desktop, work, client, launcher):
    """A workstation pointed at a server keeps it across a login and an exit."""
    station = d.Workstation(desktop, work, "ana-server", client, launcher)
    station.write_settings()
    port = os.environ.get("QUOLLA_FB_PORT", "3155")
    try:
        pid = station.start()
        app = d.application(pid)
        login = d.top_window(app, "Quolla Messenger v1.0 - Login", 60)
        desktop.focus(desktop.window("^Quolla Messenger v1.0 - Login$", pid))
        d.wait_focused(d.find(login, "Usuário", d.pyatspi.ROLE_PASSWORD_TEXT))
        desktop.type("ana", ("Return",), PASSWORD, ("Return",), ("Return",))
        window = d.main_window(app, "ANA")
        server = settings_of(station)["Server"]
        assert (server["Host"], server["Port"]) == ("127.0.0.1", port), dict(server)
        d.press(d.find(window, "Sair", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: not d.process_running(pid), "the client ending on Sair")
        server = settings_of(station)["Server"]
        assert (server["Host"], server["Port"]) == ("127.0.0.1", port), dict(server)
        # The next start finds the server and logs ANA in by itself.
        d.main_window(d.application(station.start()), "ANA")
    finally:
        station.stop()


def contact_count(app, name):
    rows = d.table_texts(d.find(app, "Contatos", d.pyatspi.ROLE_TABLE))
    return next((row[-1] for row in rows if row and row[0] == name), None)


def a_colleague_added_while_running(desktop, work, client, launcher, database):
    """A user created while the client runs is listed, raises the count with a message, and
    reading the message clears it."""
    station = d.Workstation(desktop, work, "ana-colleague", client, launcher)
    station.write_settings("ANA", PASSWORD)
    try:
        pid = station.start()
        app = d.application(pid)
        d.main_window(app, "ANA")
        # Past the numbers of the users this test wrote by hand.
        database.sql("Set Generator GN_TBUSUARIOS_ID To 10;\n"
                     "Insert Into TBUSUARIOS Values (Gen_Id(GN_TBUSUARIOS_ID, 1), 'DIANA', '%s', 1, 'U');\n"
                     "Commit;\n" % d.digest(PASSWORD))
        d.wait_for(lambda: contact_count(app, "DIANA") == "0", "DIANA in the contacts")
        database.sql("Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                     "Select Gen_Id(GN_TBMESSAGES_ID, 1), Current_Timestamp, ID, 1, 'Cheguei hoje', 0 "
                     "From TBUSUARIOS Where USUARIO = 'DIANA';\nCommit;\n")
        d.wait_for(lambda: contact_count(app, "DIANA") == "1", "DIANA's message counted")
        desktop.focus(desktop.window(" - ANA$", pid))
        d.click_contact(desktop, app, "DIANA")
        d.wait_for(lambda: contact_count(app, "DIANA") == "0", "DIANA's count cleared by reading")
    finally:
        station.stop()


def a_folder_only_the_server_sees(desktop, work, client, launcher):
    """The location dialog saves the server's own database folder, as typed, once the server opens it."""
    station = d.Workstation(desktop, work, "ana-dialog", client, launcher)
    station.write_settings("ANA", PASSWORD, port="1")
    port = os.environ.get("QUOLLA_FB_PORT", "3155")
    try:
        pid = station.start("QuollaMessengerAt.exe")
        app = d.application(pid)
        question = d.top_window(app, "Pergunta", 60)
        d.press(d.find(question, "Sim", d.pyatspi.ROLE_PUSH_BUTTON))
        title = "Quolla Manager - Configuração do Banco de Dados"
        dialog = d.top_window(app, title)
        desktop.focus(desktop.window("^%s$" % title, pid))
        d.press(d.find(dialog, "Alterar (F2)", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_focused(d.find(dialog, "Nome ou IP do SERVIDOR (Ex: Servidor)", d.pyatspi.ROLE_TEXT))
        # Enter goes from field to field.
        desktop.type(("ctrl+a",), "127.0.0.1", ("Return",), ("ctrl+a",), port, ("Return",),
                     ("ctrl+a",), "C:\\Quolla\\Messenger", ("Return",), ("ctrl+a",), "Sistema")
        keep_picture(desktop, desktop.window("^%s$" % title, pid), "database-location-remote")
        d.press(d.find(dialog, "Salvar (F10)", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: d.find(dialog, "Fechar (Esc)", d.pyatspi.ROLE_PUSH_BUTTON).getState().contains(
            d.pyatspi.STATE_ENABLED), "the dialog back in view mode")
        server = settings_of(station)["Server"]
        assert (server["Host"], server["Port"], server["Path"]) == ("127.0.0.1", port, "C:\\Quolla\\Messenger"), \
            dict(server)
        desktop.type(("Escape",))
        clients = d.wait_for(station.running_clients, "the client started after the dialog", 60)
        d.main_window(d.application(clients[0]), "ANA")
    finally:
        station.stop()


def main():
    client, launcher = os.environ["QUOLLA_CLIENT"], os.environ["QUOLLA_LAUNCHER"]
    database = d.Database()
    database.empty()
    database.sql("Insert Into TBUSUARIOS Values (1, 'ANA', '%s', 1, 'A');\n"
                 "Insert Into TBUSUARIOS Values (2, 'BRUNO', '%s', 1, 'U');\nCommit;\n"
                 % (d.digest(PASSWORD), d.digest(PASSWORD)))
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quolla-e2e-") as work:
        desktop = d.Desktop(work)
        try:
            desktop.start()
            d.log("the launcher's window seen while it works")
            launcher_is_seen(desktop, work, client, launcher, database)
            d.log("an update that cannot be installed")
            an_update_that_cannot_be_installed(desktop, work, client, launcher)
            d.log("the server kept across a login and an exit")
            the_server_is_kept(desktop, work, client, launcher)
            d.log("the location dialog saving a folder only the server sees")
            a_folder_only_the_server_sees(desktop, work, client, launcher)
            d.log("a colleague added while the client runs")
            a_colleague_added_while_running(desktop, work, client, launcher, database)
        except Exception:
            desktop.grab_screen(os.path.join(os.getcwd(), "e2e-day-one-failure.png"))
            raise
        finally:
            desktop.stop()
            database.empty()
    d.log("day one passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
