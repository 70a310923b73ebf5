#!/usr/bin/python3
"""Both programs speak Portuguese down to Qt's own texts, as a screen reader hears them.

The client's title shows its program file's own seconds; the switch-user question answers "Sim" and
"Não"; the fading header message is heard once; the parameters dialog's effect list is heard as
"Efeito"; the launcher's question answers "Sim" and "Não". Pictures of the main window, the question
and the message entry's context menu are kept beside the test's output.
Environment: QUOLLA_CLIENT, QUOLLA_LAUNCHER, QUOLLA_GRAB_WINDOW (the built programs), QUOLLA_FB_DIR
and QUOLLA_FB_PORT (the running private Firebird server).
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop as d  # noqa: E402

PASSWORD = "segredo"
QUESTION_TITLE = "Quolla Messenger - Ostrel"
# 5 March 2024 09:07:03 local time: an odd second, which the title keeps.
STAMP = (2024, 3, 5, 9, 7, 3)
TITLE = "Ostrel Messenger v. 050324_090703 - ANA"


def push_buttons(window):
    return sorted(node.name for node in d.descendants(window)
                  if node.getRole() == d.pyatspi.ROLE_PUSH_BUTTON and d.showing(node))


def keep_picture(desktop, window, name):
    """A picture of the window beside the test's output, to see what the user saw."""
    time.sleep(0.5)
    path = os.path.join(os.getcwd(), "e2e-%s.png" % name)
    desktop.grab(window, path)
    d.log(path)


def stamp_program(station):
    stamp = time.mktime(STAMP + (0, 0, -1))
    os.utime(station.program("QuollaMessenger.exe"), (stamp, stamp))


def the_switch_user_question(desktop, app, window, pid):
    d.press(d.find(window, "Trocar Usuário", d.pyatspi.ROLE_PUSH_BUTTON))
    question = d.top_window(app, QUESTION_TITLE)
    d.find(question, "Deseja realmente entrar com um usuário diferente?", d.pyatspi.ROLE_LABEL)
    buttons = push_buttons(question)
    assert buttons == ["Não", "Sim"], "the switch-user question answers %r" % buttons
    keep_picture(desktop, desktop.window("^%s$" % QUESTION_TITLE, pid), "portuguese-question")
    d.press(d.find(question, "Não", d.pyatspi.ROLE_PUSH_BUTTON))
    d.wait_for(lambda: not d.showing(question), "the question answered")


def the_entry_context_menu(desktop, window, pid):
    """The message entry's context menu opens on a right click; its picture is kept to be looked at.

    A popup menu is no child of the application on the accessibility bus, so its Portuguese entries
    are read by the in-process test (tst_portuguese).
    """
    main = desktop.window(" - ANA$", pid)
    desktop.focus(main)
    box = d.find(window, "Mensagem").queryComponent().getExtents(d.pyatspi.DESKTOP_COORDS)
    desktop.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "3")

    def popups():
        return [w for w in desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid), "--name", "")
                if w != main]
    menu = d.wait_for(lambda: (popups() or [None])[0], "the context menu")
    keep_picture(desktop, menu, "portuguese-context-menu")
    desktop.type(("Escape",))
    d.wait_for(lambda: not popups(), "the context menu closed")


def the_banner_heard_once(window):
    banner = d.find(window, "Cabeçalho")
    assert banner.description == "Bem-vindos", "the banner is described as %r" % banner.description


def the_effect_list(desktop, app, window, pid):
    d.press(d.find(window, "Configurações", d.pyatspi.ROLE_PUSH_BUTTON))
    config = d.top_window(app, "Config")
    boxes = [node for node in d.descendants(config) if node.getRole() == d.pyatspi.ROLE_COMBO_BOX]
    assert [box.name for box in boxes] == ["Efeito"], "the choice lists are heard as %r" % [
        box.name for box in boxes]
    d.press(d.find(config, "Fechar", d.pyatspi.ROLE_PUSH_BUTTON))
    d.wait_for(lambda: not desktop.xdotool("search", "--onlyvisible", "--all", "--pid", str(pid),
                                           "--name", "^Config$"), "the parameters dialog closed")


def the_client(desktop, work, client, launcher):
    station = d.Workstation(desktop, work, "ana", client, launcher)
    station.write_settings("ANA", PASSWORD)
    stamp_program(station)
    try:
        pid = station.start()
        app = d.application(pid)
        window = d.top_window(app, TITLE, 60)
        keep_picture(desktop, desktop.window(" - ANA$", pid), "portuguese-main-window")
        the_banner_heard_once(window)
        the_switch_user_question(desktop, app, window, pid)
        the_entry_context_menu(desktop, window, pid)
        the_effect_list(desktop, app, window, pid)
        d.press(d.find(window, "Sair", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: not d.process_running(pid), "the client ending on Sair")
    finally:
        station.stop()


def the_launcher_question(desktop, work, client, launcher):
    """A database that cannot be reached: the launcher's question answers "Sim" and "Não"."""
    station = d.Workstation(desktop, work, "bruno", client, launcher)
    station.write_settings(port="1")
    try:
        pid = station.start("QuollaMessengerAt.exe")
        question = d.top_window(d.application(pid), "Pergunta", 60)
        buttons = push_buttons(question)
        assert buttons == ["Não", "Sim"], "the launcher's question answers %r" % buttons
        d.press(d.find(question, "Não", d.pyatspi.ROLE_PUSH_BUTTON))
        d.wait_for(lambda: not d.process_running(pid), "the launcher ending on Não")
    finally:
        station.stop()


def main():
    client, launcher = os.environ["QUOLLA_CLIENT"], os.environ["QUOLLA_LAUNCHER"]
    database = d.Database()
    database.empty()
    database.sql("Insert Into TBUSUARIOS Values (1, 'ANA', '%s', 1, 'A');\n"
                 "Insert Into TBPARGLOBAIS (ID, NOME, MSGCAB_BLOB, MSGCAB_TIPO) "
                 "Values (1, 'QUOLLA', 'Bem-vindos', 'ES');\nCommit;\n" % d.digest(PASSWORD))
    with tempfile.TemporaryDirectory(prefix="quolla-e2e-") as work:
        desktop = d.Desktop(work)
        try:
            desktop.start()
            d.log("the client in Portuguese")
            the_client(desktop, work, client, launcher)
            d.log("the launcher's question in Portuguese")
            the_launcher_question(desktop, work, client, launcher)
        except Exception:
            desktop.grab_screen(os.path.join(os.getcwd(), "e2e-portuguese-failure.png"))
            raise
        finally:
            desktop.stop()
            database.empty()
    d.log("Portuguese passed")


if __name__ == "__main__":
    main()
