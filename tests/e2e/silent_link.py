#!/usr/bin/python3
"""The client on a link that fails as networks do, driven as a person would.

A contact clicked and a message sent while the link is silent (packets vanish, nothing is
refused), and a message sent while every new connection is refused: each ends with the recovery
question, the window keeps answering meanwhile, and waiting once the link is back finishes what
the user did, with nothing lost or stored twice. Prints how long the question took and the longest
time the window went without answering the accessibility bus. Environment as main_roads.py.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402
from relay import RELAY_HOST, Relay  # noqa: E402

PASSWORD = "segredo"
QUESTION = "A conexão foi perdida. Tentar reconectar?"


def question_while_watching(app, window):
    """Waits for the recovery question, asking the main window its name all the while: returns the
    question, the seconds it took and the longest wait for an answer from the window."""
    started = time.monotonic()
    longest = 0.0
    deadline = started + 60
    while time.monotonic() < deadline:
        asked = time.monotonic()
        _ = window.name
        longest = max(longest, time.monotonic() - asked)
        for candidate in app:
            if candidate is not None and candidate.name == QUESTION and d.showing(candidate):
                return candidate, time.monotonic() - started, longest
        time.sleep(0.05)
    raise d.Failure("the recovery question never came")


def stored(database, text):
    output = database.sql("Select Count(*) From TBMESSAGES Where CONTENT = '%s';\n" % text)
    return int(output.split()[-1])


def type_message(desktop, pid, text):
    """Clicks into the entry first: the click that the recovery question interrupted left the
    keyboard focus on the contacts."""
    desktop.focus(desktop.window(" - ANA$", pid))
    entry = d.find(d.application(pid), "Mensagem")
    d.click(desktop, entry)
    d.wait_focused(entry)
    desktop.type(text, ("Return",))


def wait_out_the_question(desktop, relay, pid, app, window, what, picture=None):
    """Waits for the recovery question, reports how long it took and how the window answered
    meanwhile, brings the link back and answers "Aguardar"."""
    question, took, longest = question_while_watching(app, window)
    d.log("%s: the question after %.1f s; longest wait for the window %.0f ms" % (what, took, longest * 1000))
    if picture:
        # xdotool's pattern works on bytes: the accented letter is left to a dot.
        desktop.grab(desktop.window("^A conex.+o foi perdida", pid), os.path.join(os.getcwd(), picture))
    relay.restore()
    d.press(d.find(question, "Aguardar", d.pyatspi.ROLE_PUSH_BUTTON))


def send_through_outage(desktop, database, relay, pid, app, window, text, what):
    """A message sent while the link is down is shown and stored exactly once after the wait."""
    type_message(desktop, pid, text)
    wait_out_the_question(desktop, relay, pid, app, window, what)
    d.wait_for(lambda: d.shows_message(app, text), "the message sent: " + what)
    assert stored(database, text) == 1, "the message is not stored exactly once: " + what


def main():
    client, launcher = os.environ["QUOLLA_CLIENT"], os.environ["QUOLLA_LAUNCHER"]
    database = d.Database()
    database.empty()
    database.sql("Insert Into TBUSUARIOS Values (1, 'ANA', '%s', 1, 'A');\n"
                 "Insert Into TBUSUARIOS Values (2, 'BRUNO', '%s', 1, 'U');\n"
                 "Insert Into TBUSUARIOS Values (3, 'CARLA', '%s', 1, 'U');\n"
                 "Insert Into TBMESSAGES (ID, \"DATA\", IDUSERFROM, IDUSERTO, CONTENT, STATUS) "
                 "Values (Gen_Id(GN_TBMESSAGES_ID, 1), Current_Timestamp, 3, 1, 'Antes da queda', 1);\n"
                 "Insert Into TBPARGLOBAIS (ID, NOME, MSGCAB_TIPO) Values (1, 'ANTES', 'ES');\nCommit;\n"
                 % (d.digest(PASSWORD), d.digest(PASSWORD), d.digest(PASSWORD)))
    fb_port = int(os.environ.get("QUOLLA_FB_PORT", "3155"))
    aux_port = int(os.environ.get("QUOLLA_FB_AUX_PORT", "3156"))
    relay = Relay([fb_port, aux_port])
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="quolla-e2e-") as work:
        desktop = d.Desktop(work)
        ana = None
        try:
            desktop.start()
            ana = d.Workstation(desktop, work, "ana", client, launcher)
            ana.write_settings("ANA", PASSWORD, host=RELAY_HOST)
            pid = ana.start()
            app = d.application(pid)
            window = d.main_window(app, "ANA")

            d.log("a contact clicked on a silent link")
            relay.silence()
            desktop.focus(desktop.window(" - ANA$", pid))
            d.click_contact(desktop, app, "CARLA")
            wait_out_the_question(desktop, relay, pid, app, window, "click on a silent link",
                                  "e2e-silent-link-question.png")
            d.wait_for(lambda: d.shows_message(app, "Antes da queda"), "CARLA's message after the wait")

            d.log("a message sent on a silent link")
            relay.silence()
            send_through_outage(desktop, database, relay, pid, app, window, "Durante o silencio",
                                "send on a silent link")

            d.log("a message sent while the server refuses every connection")
            relay.cut()
            time.sleep(7)  # the periodic check finds the link lost
            send_through_outage(desktop, database, relay, pid, app, window, "Com o servidor recusando",
                                "send while refused")

            d.log("the parameters saved on a silent link, with their dialog open")
            d.press(d.find(window, "Configurações", d.pyatspi.ROLE_PUSH_BUTTON))
            dialog = d.top_window(app, "Config")
            d.press(d.find(dialog, "Alterar", d.pyatspi.ROLE_PUSH_BUTTON))
            name = d.find(dialog, "Nome da Empresa", d.pyatspi.ROLE_TEXT)
            d.click(desktop, name)
            d.wait_focused(name)
            desktop.type(("ctrl+a",), "depois")
            relay.silence()
            d.press(d.find(dialog, "Salvar", d.pyatspi.ROLE_PUSH_BUTTON))
            wait_out_the_question(desktop, relay, pid, app, dialog, "parameters saved on a silent link")
            d.wait_for(lambda: "1" in database.sql("Select Count(*) From TBPARGLOBAIS Where NOME = 'DEPOIS';\n").split(),
                       "the parameters stored after the wait")
            d.press(d.find(dialog, "Fechar", d.pyatspi.ROLE_PUSH_BUTTON))
        except Exception:
            desktop.grab_screen(os.path.join(os.getcwd(), "e2e-silent-link-failure.png"))
            raise
        finally:
            if ana:
                ana.stop()
            desktop.stop()
            relay.stop()
            database.empty()
    d.log("the silent link passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
