#!/usr/bin/env python3
"""Files dropped on the viewer as a file manager drops them: a virtual X
display with a window manager, the viewer with a good log open, and a drag
source of our own that speaks XDND (enter, position, drop, the text/uri-list
selection, and the finish). Checks that the drop is finished before any
message box of the open is answered, and that the program then ends the way
an open through the open dialog ends it.

xdnd_drop_test.py BIN_DIR   (BIN_DIR holds Quarvex3, qvbsample, qvbconv)
Exit 0: passed, 1: failed, 77: Xvfb, openbox or python3-xlib missing.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zipfile

SKIP = 77

try:
    from Xlib import X, XK, Xatom, display, error, protocol
    from Xlib.ext import xtest
except ImportError:
    print("SKIP: python3-xlib is not installed")
    sys.exit(SKIP)

for tool in ("Xvfb", "openbox"):
    if not shutil.which(tool):
        print("SKIP: %s is not installed" % tool)
        sys.exit(SKIP)

MAIN_CAPTION = "Tavrisol Quarvex 3"
failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def wait_for(what, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        got = what()
        if got:
            return got
        time.sleep(step)
    return None


class Screen:
    """The X server, the window manager and our connection to them."""

    def __init__(self, home):
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=(wfd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(wfd)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rfd)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name, HOME=home,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"), QT_QPA_PLATFORM="xcb")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.env.pop("QVX_EXIT_AFTER_OPEN", None)
        self.d = display.Display(self.name)
        self.root = self.d.screen().root
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check = self.atom("_NET_SUPPORTING_WM_CHECK")
        if not wait_for(lambda: self.root.get_full_property(check, X.AnyPropertyType), 20):
            raise RuntimeError("the window manager did not start")

    def atom(self, name):
        return self.d.intern_atom(name)

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()

    def title(self, w):
        try:
            p = w.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if p:
                return bytes(p.value).decode("utf-8", "replace")
            p = w.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
            return bytes(p.value).decode("latin-1") if p else ""
        except error.XError:
            return ""

    def find(self, prefix, exact=False):
        """A shown client window whose title starts with prefix (or, exact,
        is it; Qt may add the program's name after a dash)."""
        def matches(title):
            if not exact:
                return title.startswith(prefix)
            return title == prefix or title.startswith(prefix + " \u2014 ")
        def walk(w, depth):
            try:
                children = w.query_tree().children
            except error.XError:
                return None
            for c in children:
                try:
                    viewable = c.get_attributes().map_state == X.IsViewable
                except error.XError:
                    continue
                if viewable and matches(self.title(c)):
                    return c
                if depth < 3:
                    found = walk(c, depth + 1)
                    if found:
                        return found
            return None
        return walk(self.root, 0)

    def press_return(self, w):
        """Return on a window, as a user types it (activate, focus, key)."""
        active = self.atom("_NET_ACTIVE_WINDOW")
        ev = protocol.event.ClientMessage(window=w, client_type=active, data=(32, [2, X.CurrentTime, 0, 0, 0]))
        self.root.send_event(ev, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()
        time.sleep(0.3)
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()
        time.sleep(0.2)
        code = self.d.keysym_to_keycode(XK.string_to_keysym("Return"))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()


class DragSource:
    """One drag of a list of files onto a window, as a file manager makes it."""

    def __init__(self, screen, files):
        self.s = screen
        self.d = screen.d
        self.uris = "".join("file://" + urllib.parse.quote(f) + "\r\n" for f in files).encode()
        self.win = screen.root.create_window(0, 0, 10, 10, 0, X.CopyFromParent, override_redirect=True,
                                             event_mask=X.PropertyChangeMask)
        self.uri_atom = screen.atom("text/uri-list")
        self.sel = screen.atom("XdndSelection")
        self.finished = None
        self.status = None
        self.requests = 0

    def timestamp(self):
        self.win.change_property(Xatom.WM_NAME, Xatom.STRING, 8, b"drag")
        self.d.sync()
        while True:
            ev = self.d.next_event()
            if ev.type == X.PropertyNotify and ev.window == self.win:
                return ev.time

    def send(self, target, name, data):
        ev = protocol.event.ClientMessage(window=target, client_type=self.s.atom(name), data=(32, data))
        target.send_event(ev, event_mask=0, propagate=False)
        self.d.flush()

    def handle(self, ev):
        if ev.type == X.ClientMessage and ev.window == self.win:
            kind = self.d.get_atom_name(ev.client_type)
            if kind == "XdndStatus":
                self.status = ev.data[1][1]
            elif kind == "XdndFinished":
                self.finished = ev.data[1][1]
        elif ev.type == X.SelectionRequest:
            self.requests += 1
            prop = ev.property
            if ev.target == self.uri_atom:
                ev.requestor.change_property(prop, self.uri_atom, 8, self.uris)
            elif ev.target == self.s.atom("TARGETS"):
                ev.requestor.change_property(prop, Xatom.ATOM, 32, [self.uri_atom])
            else:
                prop = X.NONE
            note = protocol.event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                                  target=ev.target, property=prop)
            ev.requestor.send_event(note)
            self.d.flush()

    def pump(self):
        while self.d.pending_events():
            self.handle(self.d.next_event())

    def drop_on(self, target):
        t = self.timestamp()
        self.win.set_selection_owner(self.sel, t)
        geo = target.get_geometry()
        # The middle of the window in root coordinates.
        pos = self.s.root.translate_coords(target, geo.width // 2, geo.height // 2)
        x, y = pos.x, pos.y
        self.send(target, "XdndEnter", [self.win.id, 5 << 24, self.uri_atom, 0, 0])
        self.send(target, "XdndPosition", [self.win.id, 0, (x << 16) | y, t, self.s.atom("XdndActionCopy")])
        if not wait_for(lambda: (self.pump(), self.status is not None)[1], 10, 0.02):
            return "no XdndStatus"
        if not self.status & 1:
            return "the window refused the drag"
        self.send(target, "XdndDrop", [self.win.id, 0, t, 0, 0])
        return None


def make_logs(bin_dir, folder):
    dump = os.path.join(folder, "good.qvb")
    subprocess.run([os.path.join(bin_dir, "qvbsample"), "004-01", dump], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(bin_dir, "qvbconv"), dump], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    good = os.path.join(folder, "good.qvd")
    other = os.path.join(folder, "Журнал другой.qvd")
    shutil.copy(good, other)
    broken = os.path.join(folder, "broken.qvd")
    with open(broken, "wb") as f:
        f.write(random.Random(16).randbytes(5000))
    tampered = os.path.join(folder, "tampered.qvd")
    with zipfile.ZipFile(good) as src, zipfile.ZipFile(tampered, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            data = src.read(info)
            if info.filename.lower().endswith("root.xml"):
                data += b"\r\n<!-- changed after signing -->"
            dst.writestr(info.filename, data)
    notes = os.path.join(folder, "notes.txt")
    with open(notes, "w") as f:
        f.write("no log\n")
    return good, other, broken, tampered, notes


def run_case(screen, prog, good, name, dropped, ask_for_exit, boxes, new_title=None):
    """Starts the viewer on good, drops dropped, answers the boxes whose
    captions start as in boxes (in order, each with Return); new_title: the
    title expected after the drop, then the window is closed by the window
    manager's close and its question answered."""
    print("-- case: %s (AskForExit=%d)" % (name, ask_for_exit))
    with open(os.path.join(os.path.dirname(prog), "Quarvex3.ini"), "w") as f:
        f.write("[COMMON]\nAskForExit=%d\n" % ask_for_exit)
    log = open(os.path.join(os.path.dirname(prog), "viewer-%s.log" % name.replace(" ", "-")), "w+")
    viewer = subprocess.Popen([prog, good], env=screen.env, stdout=log, stderr=subprocess.STDOUT)
    try:
        main = wait_for(lambda: screen.find(MAIN_CAPTION + " - " + good, True), 30)
        if not main:
            fail("%s: the viewer's window with the good log did not show" % name)
            return
        time.sleep(0.3)
        source = DragSource(screen, [dropped])
        problem = source.drop_on(main)
        if problem:
            fail("%s: %s" % (name, problem))
            return
        for caption in boxes:
            box = None
            end = time.monotonic() + 30
            while time.monotonic() < end:
                source.pump()
                box = screen.find(caption)
                if box or viewer.poll() is not None:
                    break
                time.sleep(0.02)
            if not box:
                fail("%s: no box %r (the viewer's exit code: %s)" % (name, caption, viewer.poll()))
                return
            time.sleep(0.2)
            source.pump()
            if source.finished is None:
                fail("%s: the box %r is shown while the drop is not finished" % (name, caption))
            screen.press_return(box)
            wait_for(lambda: (source.pump(), not screen.find(caption) or viewer.poll() is not None)[1], 10)
        if new_title is not None:
            if not wait_for(lambda: (source.pump(), screen.find(new_title, True))[1], 20):
                fail("%s: the window does not show %r" % (name, new_title))
            protocols = screen.atom("WM_PROTOCOLS")
            ev = protocol.event.ClientMessage(window=main, client_type=protocols,
                                              data=(32, [screen.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            main.send_event(ev)
            screen.d.flush()
            if ask_for_exit:
                q = wait_for(lambda: screen.find("Выход из программы"), 10)
                if not q:
                    fail("%s: no exit question" % name)
                else:
                    screen.press_return(q)
        wait_for(lambda: (source.pump(), source.finished is not None)[1], 5)
        if source.finished is None:
            fail("%s: the drag source never got XdndFinished" % name)
        elif not source.finished & 1:
            fail("%s: XdndFinished says the drop was not accepted" % name)
        if source.requests == 0:
            fail("%s: the viewer never asked for the dropped names" % name)
        try:
            rc = viewer.wait(20)
        except subprocess.TimeoutExpired:
            fail("%s: the viewer did not end" % name)
            return
        if rc != 0:
            log.seek(0)
            fail("%s: the viewer ended with %d\n%s" % (name, rc, log.read()[-2000:]))
        else:
            print("   ended with 0")
    finally:
        if viewer.poll() is None:
            viewer.kill()
            viewer.wait()
        log.close()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="qvx-xdnd-")
    screen = None
    try:
        home = os.path.join(work, "home")
        prog_dir = os.path.join(work, "prog")
        logs = os.path.join(work, "logs")
        for f in (home, prog_dir, logs):
            os.makedirs(f)
        prog = os.path.join(prog_dir, "Quarvex3")
        shutil.copy(os.path.join(bin_dir, "Quarvex3"), prog)
        good, other, broken, tampered, notes = make_logs(bin_dir, logs)
        screen = Screen(home)
        exit_q = "Выход из программы"
        # A damaged archive: its error, then the exit question; or with
        # AskForExit=0 the error alone.
        run_case(screen, prog, good, "broken archive", broken, 1, ["Quarvex", exit_q])
        run_case(screen, prog, good, "broken archive no question", broken, 0, ["Quarvex"])
        run_case(screen, prog, good, "root changed after signing", tampered, 1, ["Quarvex", exit_q])
        # A good archive: no box; a file that is no log: said, once the drop
        # is finished; each then closed by hand.
        run_case(screen, prog, good, "good archive", other, 1, [], MAIN_CAPTION + " - " + other)
        run_case(screen, prog, good, "text file", notes, 0, ["Quarvex"], MAIN_CAPTION)
    finally:
        if screen:
            screen.close()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
