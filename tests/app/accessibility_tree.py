#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a screen reader reads it, through the accessibility bus.

Run on an X server with a session bus of its own:

    dbus-run-session -- xvfb-run -a accessibility_tree.py PROGRAM

Starts PROGRAM (the window) and reads its tree over AT-SPI as Orca does:
every text field, check box and button has a name, and no two share one;
the chart is a chart named by its title, and its description says what is
drawn after a generation, in the time and the spectrum view. The chart is
reached with the Tab key and zoomed with '+', moved with an arrow and put
back with '0', each a real key event through the X server. A message box
reads as its title and text. Prints the controls and the chart's
descriptions; exits with 1 at the first check that fails.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

WINDOW_TITLE = "重ね合わせ波生成ツール"
CONTROL_ROLES = {
    pyatspi.ROLE_TEXT: "text field",
    pyatspi.ROLE_ENTRY: "text field",
    pyatspi.ROLE_CHECK_BOX: "check box",
    pyatspi.ROLE_PUSH_BUTTON: "button",
}


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def wait_for(what, probe, seconds=20.0):
    """Polls `probe` until it gives something true; fails naming `what`."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # a node that went away while it was read
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failed("gave up waiting for " + what)
        time.sleep(0.1)


def nodes(root):
    """Every node under `root`, depth first."""
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        stack.extend(reversed([child for child in node]))


def key(*names):
    """Real key presses through the X server, to the window with the focus."""
    subprocess.run(["xdotool", "key", "--delay", "50", *names], check=True)


def visible_windows(pid):
    """The program's windows on the screen, popups included."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True, text=True)
    return found.stdout.split()


def find_app(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def frame_of(app):
    for child in app:
        if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == WINDOW_TITLE:
            return child
    return None


def named(root, role, name):
    for node in nodes(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def press(node):
    """The node's first action, as a screen reader's user activates it."""
    node.queryAction().doAction(0)


def run(program, folder):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    # The accessibility bridge's memory is no concern of this test.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    window = subprocess.Popen([program], cwd=folder, env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_app(window.pid))
        frame = wait_for("the main window in the tree", lambda: frame_of(app))
        # Lists the controls once the form is in place.
        wait_for("the form's 57 controls",
                 lambda: sum(1 for n in nodes(frame) if n.getRole() in CONTROL_ROLES) >= 57)

        controls = [(CONTROL_ROLES[n.getRole()], n.name) for n in nodes(frame) if n.getRole() in CONTROL_ROLES]
        print("| control | accessible name |")
        print("|---|---|")
        for kind, name in controls:
            print(f"| {kind} | {name if name else '(none)'} |")
        counts = {kind: sum(1 for k, _ in controls if k == kind) for kind in ("text field", "check box", "button")}
        print(f"{counts['text field']} text fields, {counts['check box']} check boxes, {counts['button']} buttons; "
              f"unnamed: {sum(1 for _, name in controls if not name)}")
        check(counts == {"text field": 44, "check box": 10, "button": 3}, f"the controls are {counts}")
        check(all(name for _, name in controls), "a control has no name")
        names = [name for _, name in controls]
        twice = sorted({name for name in names if names.count(name) > 1})
        check(not twice, f"names given twice: {twice}")
        check("正弦波3の周波数 (Hz)" in names and "正弦波10の使用" in names and "サンプリング周波数 (Hz)" in names,
              "the fields are not named by their rows and labels")

        charts = [n for n in nodes(frame) if n.getRole() == pyatspi.ROLE_CHART]
        check(len(charts) == 1, f"{len(charts)} charts in the tree")
        chart = charts[0]
        check(chart.name == "重ね合わせ波形", f"the empty chart is called {chart.name!r}")
        check("まだ何も描かれていません" in chart.description, f"the empty chart says {chart.description!r}")

        # Row 1 ticked and 波形生成 pressed through their actions.
        press(named(frame, pyatspi.ROLE_CHECK_BOX, "正弦波1の使用"))
        wait_for("row 1 ticked", lambda: named(frame, pyatspi.ROLE_CHECK_BOX, "正弦波1の使用")
                 .getState().contains(pyatspi.STATE_CHECKED))
        press(named(frame, pyatspi.ROLE_PUSH_BUTTON, "波形生成"))
        wait_for("the chart named after the drawn window",
                 lambda: chart.name == "重ね合わせ波形 (表示範囲: 0.000～1.000秒)")
        drawn = chart.description
        print("Time view:", drawn)
        check(drawn.startswith("重ね合わせ波形の折れ線グラフ。表示範囲 0.000～1.000秒、"), "the description names no window")
        check(drawn.endswith("正弦波1 (100 Hz、振幅 1) の和。"), "the description names no rows")

        # Tab from the last button reaches the chart; its keys explore it.
        window_id = subprocess.run(["xdotool", "search", "--name", "^" + WINDOW_TITLE + "$"], check=True,
                                   capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
        last_button = named(frame, pyatspi.ROLE_PUSH_BUTTON, "全解除")
        last_button.queryComponent().grabFocus()
        wait_for("全解除 focused", lambda: last_button.getState().contains(pyatspi.STATE_FOCUSED))
        key("Tab")
        wait_for("the chart focused by Tab", lambda: chart.getState().contains(pyatspi.STATE_FOCUSED))
        key("plus")
        wait_for("'+' to zoom in", lambda: "0.075～0.925秒を表示中" in chart.description)
        key("Right")
        wait_for("Right to move the view", lambda: "を表示中" in chart.description
                 and "0.075～0.925秒" not in chart.description)
        print("Zoomed and moved:", chart.description)
        key("0")
        wait_for("'0' to restore the display window", lambda: chart.description == drawn)

        # The spectrum view, from the chart's menu opened by its key: Up
        # goes to its last entry, スペクトル表示. (Qt lists no popup among
        # the program's windows: a screen reader follows a menu by its events.)
        shown = visible_windows(window.pid)
        key("shift+F10")
        wait_for("the chart's menu on the screen", lambda: len(visible_windows(window.pid)) > len(shown))
        key("Up", "Return")
        wait_for("the spectrum view's name", lambda: chart.name == "振幅スペクトル (表示範囲: 0.000～1.000秒)")
        spectrum = chart.description
        print("Spectrum view:", spectrum)
        check(spectrum.startswith("重ね合わせ波形の振幅スペクトルの折れ線グラフ。表示範囲 0.000～1.000秒の 44100 サンプルから、"),
              "the spectrum's description names no window")
        check("ピーク: 100.0 Hz: 1.000。" in spectrum, "the spectrum's description names no peak")

        # A message box reads as its title and its text.
        field = named(frame, pyatspi.ROLE_TEXT, "サンプリング周波数 (Hz)")
        field.queryEditableText().setTextContents("abc")
        press(named(frame, pyatspi.ROLE_PUSH_BUTTON, "波形生成"))

        def message_box():
            for node in app:
                if node is not None and node.name == "エラー" and node.getRole() in (
                        pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
                    return node
            return None

        box = wait_for("the message box", message_box)
        texts = [n.name for n in nodes(box) if n.getRole() == pyatspi.ROLE_LABEL]
        print("Message box:", box.name, "/", " / ".join(t for t in texts if t))
        check(any(t.startswith("波形生成中にエラーが発生しました: ") for t in texts), f"the box reads {texts}")
        key("Return")
        wait_for("the box closed", lambda: message_box() is None)

        # Ctrl+Q ends the program as 終了 does.
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
        key("ctrl+q")
        check(window.wait(timeout=20) == 0, "the program did not end with status 0")
    finally:
        if window.poll() is None:
            window.kill()
            window.wait()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = tempfile.mkdtemp()
    try:
        run(sys.argv[1], folder)
    except Failed as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("The window reads whole through the accessibility bus.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
