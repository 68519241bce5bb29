#!/usr/bin/env python3
"""A box shown during a frame load, under a virtual X display with a window
manager: the program side (qvx_load_box_helper) loads a log whose first
frame file was changed after signing, so the load waits on the box for the
refused file with its progress window «Чтение данных...» up, which is kept
on top. Checks that the box stands above the progress window in the window
manager's stacking order, and that «Отмена» clicked with the pointer, while
the box waits, ends the load (no further file is read) and closes the box.

load_box_x11_test.py HELPER
Exit 0: passed, 1: failed, 77: Xvfb, openbox or python3-xlib missing.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xdnd_drop_test as xt  # noqa: E402  (the display, the window manager and their helpers)
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

PROGRESS = "Чтение данных..."
BOX = "Quarvex 3"
failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


class Lines:
    """The helper's standard output, read without blocking."""

    def __init__(self, proc):
        self.proc = proc
        self.buf = b""
        self.lines = []

    def pump(self):
        fd = self.proc.stdout.fileno()
        while select.select([fd], [], [], 0)[0]:
            chunk = os.read(fd, 4096)
            if not chunk:
                break
            self.buf += chunk
        while b"\n" in self.buf:
            line, self.buf = self.buf.split(b"\n", 1)
            self.lines.append(line.decode("utf-8", "replace"))
            print("   helper: " + self.lines[-1])

    def find(self, prefix):
        self.pump()
        for line in self.lines:
            if line.startswith(prefix):
                return line
        return None


def stacking(screen):
    """Client windows from bottom to top, as the window manager stacks them."""
    prop = screen.root.get_full_property(screen.atom("_NET_CLIENT_LIST_STACKING"), X.AnyPropertyType)
    return list(prop.value) if prop else []


def click(screen, window, x, y):
    pos = screen.root.translate_coords(window, x, y)
    xtest.fake_input(screen.d, X.MotionNotify, x=pos.x, y=pos.y)
    screen.d.sync()
    time.sleep(0.2)
    xtest.fake_input(screen.d, X.ButtonPress, 1)
    xtest.fake_input(screen.d, X.ButtonRelease, 1)
    screen.d.sync()


def run(screen, helper):
    log = tempfile.TemporaryFile()
    proc = subprocess.Popen([helper], env=screen.env, stdout=subprocess.PIPE, stderr=log)
    out = Lines(proc)
    try:
        progress = box = None
        end = time.monotonic() + 60
        while time.monotonic() < end and proc.poll() is None:
            out.pump()
            progress = screen.find(PROGRESS, True)
            box = screen.find(BOX, True)
            if progress and box and out.find("cancel "):
                break
            time.sleep(0.05)
        if not (progress and box):
            fail("the progress window (%s) and the box (%s) were not both shown" % (bool(progress), bool(box)))
            return
        time.sleep(0.5)
        order = stacking(screen)
        if progress.id not in order or box.id not in order:
            fail("the window manager does not list both windows")
        elif order.index(box.id) < order.index(progress.id):
            fail("the box is stacked below the progress window")
        else:
            print("   the box stands above the progress window")
        _, x, y = out.find("cancel ").split()
        click(screen, progress, int(x), int(y))
        ended = xt.wait_for(lambda: out.find("ended "), 15)
        if not ended:
            fail("«Отмена» clicked while the box waits does not end the load")
        elif ended != "ended cancelled=1 files=0":
            fail("the load did not stop at the cancel: " + ended)
        if not xt.wait_for(lambda: not screen.find(BOX, True), 10):
            fail("the box is still shown after the cancel")
        try:
            rc = proc.wait(20)
        except subprocess.TimeoutExpired:
            fail("the helper did not end")
            return
        if rc != 0:
            log.seek(0)
            fail("the helper ended with %d\n%s" % (rc, log.read()[-2000:].decode("utf-8", "replace")))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        log.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    helper = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="qvx-loadbox-")
    screen = None
    try:
        home = os.path.join(work, "home")
        os.makedirs(home)
        screen = xt.Screen(home)
        run(screen, helper)
    finally:
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
