"""A small client of the DevTools protocol over Chromium's debugging pipe.

Chromium started with --remote-debugging-pipe reads commands on its
descriptor 3 and writes replies and events on 4, each one JSON text ended by
a NUL byte: no socket, no port and nothing to install beyond the standard
library. One Browser starts one headless Chromium; a Tab is one page target
attached in flat mode, whose events are kept for the caller to count.

Run as a program, it photographs a page:
  python3 cdp.py screenshot CHROMIUM URL OUT.png WIDTH HEIGHT [light|dark]
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, chromium, timeout=60):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="quorrin-cdp.")
        to_browser_r, to_browser_w = os.pipe()
        from_browser_r, from_browser_w = os.pipe()
        flags = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--disable-extensions",
                 "--no-default-browser-check", "--disable-quic", "--hide-scrollbars",
                 "--user-data-dir=" + self.profile, "--remote-debugging-pipe",
                 "about:blank"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")

        # The pipes are close-on-exec; their copies on 3 and 4 are not. They
        # are copied out of the way first, since a pipe may be on 3 or 4.
        def onto_3_and_4():
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(flags, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=(None if os.environ.get("CDP_DEBUG") else subprocess.DEVNULL), preexec_fn=onto_3_and_4,
                                        close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.out = os.fdopen(to_browser_w, "wb", buffering=0)
        self.inp = os.fdopen(from_browser_r, "rb", buffering=0)
        self.pending = b""
        self.next_id = 0
        self.events = []  # (sessionId, method, params), in order of arrival

    def close(self):
        try:
            self.out.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.inp.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _message(self, deadline):
        while b"\0" not in self.pending:
            if time.monotonic() > deadline:
                raise ProtocolError("no answer from the browser in time")
            chunk = self.inp.read(1 << 16)
            if not chunk:
                raise ProtocolError("the browser closed its pipe")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\0", 1)
        return json.loads(text)

    def send(self, method, params=None, session=None, timeout=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.out.write(json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            reply = self._message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append((reply.get("sessionId"), reply["method"], reply.get("params", {})))

    def wait_for(self, method, session=None, timeout=None, since=0):
        """The first event METHOD at or after index SINCE of the events."""
        deadline = time.monotonic() + (timeout or self.timeout)
        at = since
        while True:
            while at < len(self.events):
                s, m, p = self.events[at]
                at += 1
                if m == method and (session is None or s == session):
                    return p
            message = self._message(deadline)
            if "method" in message:
                self.events.append((message.get("sessionId"), message["method"], message.get("params", {})))

    def tab(self, width, height, scheme="light"):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Tab(self, session, width, height, scheme)


class Tab:
    KEYS = {"Enter": (13, "\r"), "Escape": (27, ""), "ArrowLeft": (37, ""), "ArrowRight": (39, ""),
            "ArrowUp": (38, ""), "ArrowDown": (40, ""), "Tab": (9, "")}

    def __init__(self, browser, session, width, height, scheme):
        self.browser = browser
        self.session = session
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(domain + ".enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.send("Emulation.setEmulatedMedia",
                  {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        # Violations of the page's policy, as the page itself is told of them.
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": (
            "window.__violations = [];"
            "document.addEventListener('securitypolicyviolation', e =>"
            " window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));")})

    def send(self, method, params=None, timeout=None):
        return self.browser.send(method, params, self.session, timeout)

    def open(self, url, timeout=None):
        since = len(self.browser.events)
        self.send("Page.navigate", {"url": url})
        self.browser.wait_for("Page.loadEventFired", self.session, timeout, since)

    def eval(self, expression, timeout=None):
        """The value of EXPRESSION (a promise is awaited); raises on an exception."""
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression[:80], result["exceptionDetails"]))
        return result["result"].get("value")

    def key(self, name):
        code, text = self.KEYS[name]
        down = {"type": "keyDown", "key": name, "code": name, "windowsVirtualKeyCode": code}
        if text:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", "key": name, "code": name,
                                             "windowsVirtualKeyCode": code})

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def events(self, method):
        return [p for s, m, p in self.browser.events if s == self.session and m == method]

    def troubles(self, page_url):
        """Console errors, exceptions, policy violations and requests that left the page."""
        found = []
        for p in self.events("Runtime.consoleAPICalled"):
            if p.get("type") in ("error", "assert"):
                found.append("console %s: %s" % (p["type"], [a.get("value") for a in p.get("args", [])]))
        for p in self.events("Runtime.exceptionThrown"):
            found.append("exception: %s" % p["exceptionDetails"].get("text"))
        for p in self.events("Log.entryAdded"):
            if p["entry"].get("level") == "error":
                found.append("log: %s" % p["entry"].get("text"))
        for p in self.events("Network.requestWillBeSent"):
            url = p["request"]["url"]
            if not url.startswith("data:") and url != page_url:
                found.append("request: %s" % url[:120])
        found += ["policy: %s" % v for v in self.eval("window.__violations") or []]
        return found


def main(argv):
    if len(argv) >= 7 and argv[1] == "screenshot":
        chromium, url, out, width, height = argv[2], argv[3], argv[4], int(argv[5]), int(argv[6])
        scheme = argv[7] if len(argv) > 7 else "light"
        with Browser(chromium) as browser:
            tab = browser.tab(width, height, scheme)
            tab.open(url)
            # Every picture on screen decoded before the picture is taken.
            tab.eval("Promise.all([...document.images].map(i => i.decode().catch(() => 0)))")
            tab.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
            tab.screenshot(out)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
