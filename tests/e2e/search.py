#!/usr/bin/python3
"""Searching a conversation, driven as a person would on a desktop of the test's own.

Ctrl+F opens the bar with the focus in "Pesquisar"; Enter goes from the newest matching
message to older ones and Shift+Enter back; a text that matches nothing says so and leaves the
selection; Esc closes the bar and gives the focus back to "Mensagem". Leaves a picture of the bar
with a marked match in search-bar.png. Environment as main_roads.py.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

PASSWORD = "segredo"
NOT_FOUND = "Nenhuma mensagem encontrada."
MESSAGES = ["Bom dia, tudo bem?", "Vamos marcar a REUNIÃO de sexta?",
            "Reunião confirmada: sexta às 10h na sala Açaí", "Ótimo, até sexta", "Levo o café para a reunião"]


def seed(database):
    statements = ["Insert Into TBUSUARIOS Values (1, 'ANA', '%s', 1, 'A');" % d.digest(PASSWORD),
                  "Insert Into TBUSUARIOS Values (2, 'BRUNO', '%s', 1, 'U');" % d.digest(PASSWORD)]
    for number, text in enumerate(MESSAGES):
        sender = 2 if number % 2 == 0 else 1
        statements.append("Insert Into TBMESSAGES (ID, DATA, IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                          "Values (%d, '2026-12-14 09:%02d:00', %d, %d, '%s', 1);"
                          % (number + 1, 10 + number, sender, 3 - sender, text))
    database.sql("\n".join(statements) + "\nCommit;\n")


def main_window(app, user):
    return d.wait_for(
        lambda: next((w for w in app if w is not None and w.name.endswith(" - " + user) and d.showing(w)), None),
        "the main window of " + user, 60)


def selected_rows(app):
    return list(d.find(app, "Conversa", d.pyatspi.ROLE_TABLE).queryTable().getSelectedRows())


def wait_selected(app, rows, what):
    d.wait_for(lambda: selected_rows(app) == rows or None, what)


def main():
    client = os.environ["QUOLLA_CLIENT"]
    database = d.Database()
    database.empty()
    seed(database)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quolla-e2e-") as work:
        desktop = d.Desktop(work)
        station = None
        try:
            desktop.start()
            station = d.Workstation(desktop, work, "ana", client, os.environ["QUOLLA_LAUNCHER"])
            station.write_settings("ANA", PASSWORD)
            pid = station.start()
            app = d.application(pid)
            main_window(app, "ANA")
            window = desktop.window(" - ANA$", pid)
            desktop.focus(window)
            entry = d.find(app, "Mensagem")
            d.wait_focused(entry)
            wait_selected(app, [4], "the newest message selected at the start")

            d.log("Ctrl+F, Enter and Shift+Enter")
            desktop.type(("ctrl+f",))
            field = d.find(app, "Pesquisar", d.pyatspi.ROLE_TEXT)
            d.wait_focused(field)
            desktop.type("reuniao", ("Return",))
            wait_selected(app, [4], "the newest match")
            desktop.type(("Return",))
            wait_selected(app, [2], "the next older match")
            desktop.type(("Return",))
            wait_selected(app, [1], "the oldest match")
            desktop.type(("shift+Return",))
            wait_selected(app, [2], "the next newer match")
            time.sleep(0.5)
            desktop.grab(window, os.path.join(os.getcwd(), "search-bar.png"))

            d.log("a text that matches nothing")
            desktop.type(("ctrl+a",), "almoco", ("Return",))
            d.find(app, NOT_FOUND)
            assert selected_rows(app) == [2], selected_rows(app)

            d.log("Esc")
            desktop.type(("Escape",))
            d.wait_focused(entry)
            d.wait_for(lambda: not d.showing(field), "the search bar closed")
            assert selected_rows(app) == [2], selected_rows(app)
        except Exception:
            desktop.grab_screen(os.path.join(os.getcwd(), "e2e-failure.png"))
            raise
        finally:
            if station:
                station.stop()
            desktop.stop()
            database.empty()  # the next test on this server finds it as this one did
    d.log("search passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
