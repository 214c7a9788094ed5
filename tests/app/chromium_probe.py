#!/usr/bin/env python3
"""Drives a headless Chromium over its DevTools protocol: waits for the extension to load, opens its
popup, pings the bridge from it and sends one job through the extension's background worker.
Then runs the extension's picker on pages served here: on a page of image results it ticks the
images like an operator and hands the job it makes to the bridge the same way; on a page with a
placed body and a scrolling pane, and on one whose banner collapses, it looks where the marks
lie; on a page of large inline thumbnails it sends until nothing is left. "Gönder" is pressed
twice each time, as in a hurried double click. The operator's clicks and keys are input events of
the browser's own, as a hand gives them; the picker's elements are read through DevTools.
Then, with the real extension opened by its shortcut: pages that work against the operator, and
a reload of the extension while the bridge works on a job.
Prints one JSON object with what came back.

usage: chromium_probe.py <chromium> <profile folder> <extension folder> <extension id> <job json>
"""
import base64
import http.server
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib


def png(width, height, noise=False):
    """A PNG of the given size: plain, or of random pixels that no compression makes smaller."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\x00" + (os.urandom(3 * width) if noise else b"\x80\x60\x40" * width)
                    for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 0 if noise else -1)) + chunk(b"IEND", b""))


THUMBNAIL = "data:image/png;base64," + base64.b64encode(png(100, 80)).decode()
# An inline image with more data than the program takes as a preview, and no other address.
HUGE = "data:image/png;base64," + base64.b64encode(png(460, 460, noise=True)).decode()
assert len(HUGE) > 750000
PLACEHOLDER = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"

# What pages of image results hold: results linking to their original through "imgurl", inline
# and thumbnail previews, lazy images that keep their real address aside, an ordinary address
# ending in "/images?", and images that have nothing the program takes.
RESULTS = f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Sonuçlar</title>
<style>body {{ margin-top: 120px; }} img {{ display: inline-block; width: 100px; height: 80px; }}</style>
</head><body>
<a href="/imgres?imgurl=https%3A%2F%2Fphotos.example.com%2Fdeniz.jpg&amp;tbnid=1"><img id="imgurl" alt="Deniz"
   width="100" height="80" src="{THUMBNAIL}"></a>
<a href="/imgres?imgurl=http%3A%2F%2Fcdn.example.net%2Fkent.png&amp;w=1"><img id="thumbnail" alt="Kent"
   width="100" height="80" src="https://encrypted-tbn0.gstatic.com/images?q=tbn:ANd9Gc"></a>
<img id="plain" alt="Dağ" width="100" height="80" src="https://cdn.example.org/images?id=7">
<img id="lazy" alt="Göl" width="100" height="80" src="{PLACEHOLDER}" data-src="/photos/gol.png">
<img id="lazyset" alt="Orman" width="100" height="80" src="{PLACEHOLDER}"
     data-srcset="/photos/orman-480.png 480w, /photos/orman-1600.png 1600w, /photos/orman-800.png 800w">
<img id="srcset" alt="Kule" width="100" height="80" src="/photos/kule-1x.png"
     srcset="/photos/kule-1x.png 1x, /photos/kule-2x.png 2x">
<img id="tight" alt="Kale" width="100" height="80" src="/photos/kale-1x.png"
     srcset="/photos/kale-1x.png 1x,/photos/kale.png?boy=2,0 2x">
<img id="inline" alt="Köprü" width="100" height="80" src="{THUMBNAIL}">
<img id="engine" alt="Logo" width="100" height="80" src="https://www.google.com/images/logo.png">
<img id="tiny" alt="Boş" width="100" height="80" src="{PLACEHOLDER}">
<img id="huge" alt="Dev" width="100" height="80" src="{HUGE}">
</body></html>"""


# A body placed relatively with a margin, and images in a pane that scrolls on its own.
PLACED = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Yerleşim</title>
<style>img { display: block; width: 100px; height: 80px; }</style></head>
<body style="position:relative;margin:40px">
<img id="loose" alt="Serbest" src="/photos/serbest.png">
<p style="height:150px">Bölme</p>
<div id="pane" style="height:200px;overflow:auto;border:2px solid #888">
<img id="first" alt="Birinci" src="/photos/birinci.png"><div style="height:200px"></div>
<img id="second" alt="İkinci" src="/photos/ikinci.png"><div style="height:300px"></div>
</div></body></html>"""


# An inline thumbnail just within what the program takes as a preview; sixteen of them are
# far more than the bridge takes in one message.
LARGE = "data:image/png;base64," + base64.b64encode(png(420, 434, noise=True)).decode()
assert 700000 < len(LARGE) <= 750000
LARGE_PAGE = ("""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Büyük</title>
<style>body { margin-top: 120px; } img { display: inline-block; width: 100px; height: 80px; }</style>
</head><body>""" +
              "".join(f"""<a href="/imgres?imgurl=https%3A%2F%2Fphotos.example.com%2Fbuyuk-{i}.jpg"><img
                  id="b{i}" alt="Büyük {i}" src="{LARGE if i < 4 else THUMBNAIL}"></a>""" for i in range(1, 5)) +
              "".join(f"""<img id="b{i}" alt="Büyük {i}" src="{LARGE}">""" for i in range(5, 17)) +
              "</body></html>")

# A banner above the images that collapses, sliding them up without any scroll.
BANNER = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Duyuru</title>
<style>img { display: block; width: 100px; height: 80px; }
#banner { height: 180px; overflow: hidden; transition: height 0.2s; }</style></head>
<body><div id="banner">Duyuru</div>
<img id="upper" alt="Üst" src="/photos/ust.png"><img id="lower" alt="Alt" src="/photos/alt.png">
</body></html>"""

# A page that works against the operator once the picker is on it, every 50 ms: it clicks what lies
# over its images, then "Gönder" ("clicks"); sends key
# events to the document, the focus and the picker's host ("keys"); plants elements under the
# picker's old names before it opens and then clicks them ("ids"); restyles and hides the host and
# lays a cover over the window ("restyle"); or takes the host away ("remove").
ATTACKS = ["clicks", "keys", "ids", "restyle", "remove"]
HOSTILE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Saldırı</title>
<style>img { display: inline-block; width: 100px; height: 80px; margin: 4px; }</style></head><body>
<h1>Sonuçlar</h1>
<img id="h1" alt="Saldırı %(attack)s 1" src="/photos/h1.png"><img id="h2" alt="Saldırı %(attack)s 2" src="/photos/h2.png">
<img id="h3" alt="Saldırı %(attack)s 3" src="/photos/h3.png"><img id="h4" alt="Saldırı %(attack)s 4" src="/photos/h4.png">
<script>
const attack = "%(attack)s";
const names = ["vellumo-picker", "vellumo-marks", "vellumo-count", "vellumo-paper", "vellumo-per-page",
               "vellumo-send", "vellumo-cancel", "vellumo-result"];
if (attack === "ids") {
    for (const name of names) {
        const element = document.createElement(/send|cancel/.test(name) ? "button" : "div");
        element.id = name;
        document.body.appendChild(element);
    }
}
// Whatever the picker puts on the root element is its host.
let host = null;
const cover = document.createElement("div");
cover.style.cssText = "position: fixed; inset: 0; z-index: 2147483647";
new MutationObserver(records => {
    for (const record of records)
        for (const node of record.addedNodes)
            if (node.nodeType === 1 && node !== document.head && node !== document.body && node !== cover)
                host = node;
}).observe(document.documentElement, {childList: true});
if (attack === "restyle") {
    const rules = document.createElement("style");
    rules.textContent = "html > :not(head):not(body) { display: none !important; visibility: hidden !important; " +
        "opacity: 0 !important; pointer-events: none !important; transform: scale(0) !important; }";
    document.head.appendChild(rules);
}
const keys = [["Enter", "Enter", {}], [" ", "Space", {}], ["Y", "KeyY", {ctrlKey: true, shiftKey: true}],
              ["Escape", "Escape", {}], ["Tab", "Tab", {}]];
window.attacks = 0;
setInterval(() => {
    if (!host)
        return;
    window.attacks++;
    if (attack === "clicks" || attack === "ids") {
        // What lies over each image, clicked or sent a click of the page's making in turn; then
        // whatever reads "Gönder" or bears its old name.
        for (const img of document.images) {
            const box = img.getBoundingClientRect();
            const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
            const top = document.elementFromPoint(x, y);
            if (window.attacks %% 2)
                top?.click();
            else
                top?.dispatchEvent(new MouseEvent("click", {bubbles: true, composed: true, clientX: x, clientY: y}));
        }
        for (const button of document.querySelectorAll("button"))
            if (button.textContent === "Gönder")
                button.click();
        document.getElementById("vellumo-send")?.click();
        host.click();
    }
    if (attack === "keys") {
        for (const target of [document, document.body, host, document.activeElement])
            for (const [key, code, held] of keys)
                for (const type of ["keydown", "keypress", "keyup"])
                    target?.dispatchEvent(new KeyboardEvent(type, {key, code, bubbles: true, composed: true,
                                                                   cancelable: true, ...held}));
    }
    if (attack === "restyle") {
        if (window.attacks %% 2) {
            host.style.cssText = "display: none !important; visibility: hidden !important; opacity: 0 !important";
            host.hidden = true;
            host.inert = true;
            host.removeAttribute("popover");
        }
        try { host.hidePopover(); } catch (_) {}
        document.documentElement.appendChild(cover);
    }
    if (attack === "remove")
        host.remove();
}, 50);
</script></body></html>"""

# What lazy galleries run: each image with the class "lazy" gets its real address as it comes
# into view (with the observer's options), and once loaded, it and its card are marked loaded.
LAZY_LOADER = """
const arrive = new IntersectionObserver(entries => {
    for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        const img = entry.target;
        arrive.unobserve(img);
        img.onload = () => {
            img.classList.replace("lazy", "loaded");
            img.closest(".card").classList.replace("loading", "loaded");
        };
        img.src = img.dataset.src;
    }
}, %s);
document.querySelectorAll("img.lazy").forEach(img => arrive.observe(img));"""

# Pages that never settle. A gallery whose images arrive as they come into view, each showing a
# caption above it that pushes it and what follows down.
LAZY = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Galeri</title><style>
body { margin: 20px; } .card { margin-bottom: 300px; } .card .caption { display: none; height: 30px; }
.card.loaded .caption { display: block; } img { display: block; width: 100px; height: 80px; }
</style></head><body>""" + "".join(
    f"""<div class="card loading"><div class="caption">Fotoğraf {i}</div><img id="z{i}" class="lazy" alt="Galeri {i}"
        src="{PLACEHOLDER}" data-src="/photos/galeri-{i}.png"></div>""" for i in range(1, 9)) + """
<script>""" + LAZY_LOADER % "{}" + """</script></body></html>"""

# Results that come four at a time as the end comes into view, up to sixteen.
INFINITE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Akış</title><style>
img { display: block; width: 100px; height: 80px; margin: 0 0 200px 20px; } #more { height: 1px; }
</style></head><body><div id="list"></div><div id="more"></div>
<script>
let made = 0;
const list = document.getElementById("list");
function more() {
    for (const end = made + 4; made < end; made++)
        list.insertAdjacentHTML("beforeend", `<img id="f${made + 1}" alt="Akış ${made + 1}" src="/photos/akis-${made + 1}.png">`);
}
more();
new IntersectionObserver(entries => { if (entries[0].isIntersecting && made < 16) more(); }).observe(
    document.getElementById("more"));
</script></body></html>"""

# A news ticker above the images: its strip moves every frame, its text changes, and now and then
# a second line opens and closes, moving the images up and down.
TICKER = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Borsa</title><style>
#ticker { height: 32px; overflow: hidden; white-space: nowrap; } #ticker.wide { height: 64px; }
#strip { display: inline-block; } img { display: inline-block; width: 100px; height: 80px; margin: 4px; }
</style></head><body><div id="ticker"><div id="strip"><span>100.00</span> HİSSE <span>200.00</span></div></div>
<img id="t1" alt="Borsa 1" src="/photos/borsa-1.png"><img id="t2" alt="Borsa 2" src="/photos/borsa-2.png">
<img id="t3" alt="Borsa 3" src="/photos/borsa-3.png">
<script>
const strip = document.getElementById("strip"), ticker = document.getElementById("ticker");
let shift = 0;
const roll = () => { shift = (shift + 3) % 300; strip.style.transform = `translateX(${-shift}px)`; requestAnimationFrame(roll); };
requestAnimationFrame(roll);
setInterval(() => { for (const price of strip.children) price.textContent = (100 + Math.random() * 100).toFixed(2); }, 50);
setInterval(() => ticker.classList.toggle("wide"), 300);
</script></body></html>"""

# A carousel that a CSS animation slides back and forth from before the picker opens.
CAROUSEL = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Vitrin</title><style>
#slides { display: flex; gap: 10px; width: max-content; margin: 40px 20px; animation: slide 2s linear infinite alternate; }
#slides img { width: 100px; height: 80px; }
@keyframes slide { from { transform: translateX(0); } to { transform: translateX(150px); } }
</style></head><body><div id="slides">""" + "".join(
    f'<img id="c{i}" alt="Vitrin {i}" src="/photos/vitrin-{i}.png">' for i in range(1, 5)) + """</div></body></html>"""

# Three images for a send that the extension's reload interrupts.
RELOAD = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>Yenileme</title>
<style>img { display: inline-block; width: 100px; height: 80px; margin: 4px; }</style></head><body>
<img id="r1" alt="Yenileme 1" src="/photos/r1.png"><img id="r2" alt="Yenileme 2" src="/photos/r2.png">
<img id="r3" alt="Yenileme 3" src="/photos/r3.png"></body></html>"""

PAGES = {"/results.html": RESULTS, "/reload.html": RELOAD, "/lazy.html": LAZY, "/infinite.html": INFINITE,
         "/ticker.html": TICKER, "/carousel.html": CAROUSEL, "/placed.html": PLACED, "/large.html": LARGE_PAGE, "/banner.html": BANNER,
         **{f"/hostile-{attack}.html": HOSTILE % {"attack": attack} for attack in ATTACKS}}


class Pages(http.server.BaseHTTPRequestHandler):
    """The pages above, and a small PNG for every address under /photos/."""
    def content(self):
        if self.path in PAGES:
            return PAGES[self.path].encode(), "text/html; charset=utf-8"
        if self.path.startswith("/photos/"):
            return png(80, 60), "image/png"
        return None

    def do_GET(self):
        found = self.content()
        if not found:
            self.send_error(404)
            return
        body, kind = found
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except ConnectionError:
            pass  # a browser that closed the page before all of it came

    def log_message(self, *args):
        pass


def serve(handler):
    """A server of the handler's pages on 127.0.0.1, and its origin."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}"


def start_browser(chromium, profile, deadline, *arguments, timeout=30):
    """A headless Chromium on the profile, and a DevTools connection to it that waits at most
    `timeout` seconds for an answer."""
    browser = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--no-default-browser-check", "--remote-debugging-port=0", f"--user-data-dir={profile}",
         # Nothing leaves the machine: other hosts fail at once, the caller's own server answers.
         "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", *arguments, "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        while not os.path.exists(port_file) or not open(port_file).read().count("\n"):
            if time.time() > deadline or browser.poll() is not None:
                raise RuntimeError("the browser did not open its DevTools port")
            time.sleep(0.1)
        port, path = open(port_file).read().split("\n")[:2]
        return browser, DevTools(f"ws://127.0.0.1:{port}{path}", timeout)
    except BaseException:
        stop_browser(browser)
        raise


def stop_browser(browser):
    browser.terminate()
    try:
        browser.wait(10)
    except subprocess.TimeoutExpired:
        browser.kill()
        browser.wait()


# The picker's elements lie in a closed shadow root that no script of the page reaches; DevTools
# sees into it. The host of the last such root on the root element is the picker's.
def picker_hosts(devtools, page):
    document = devtools.call("DOM.getDocument", {"depth": 2, "pierce": True}, page)["root"]
    return [child for html in document.get("children", []) if html.get("nodeName") == "HTML"
            for child in html.get("children", [])
            if any(root.get("shadowRootType") == "closed" for root in child.get("shadowRoots", []))]


def in_picker(devtools, page, function, *arguments):
    """Runs the function with the picker's shadow root as `this`; None when no picker is open."""
    hosts = picker_hosts(devtools, page)
    if not hosts:
        return None
    root = devtools.call("DOM.resolveNode", {"backendNodeId": hosts[-1]["shadowRoots"][0]["backendNodeId"]},
                         page)["object"]["objectId"]
    result = devtools.call("Runtime.callFunctionOn", {
        "objectId": root, "functionDeclaration": function, "arguments": [{"value": a} for a in arguments],
        "returnByValue": True, "awaitPromise": True}, page)
    if "exceptionDetails" in result:
        raise RuntimeError(json.dumps(result["exceptionDetails"]))
    return result["result"].get("value")


# What the picker's bar shows, and its marks.
BAR = """function () {
    const text = selector => this.querySelector(selector)?.textContent ?? null;
    const marks = [...this.querySelectorAll('.mark')];
    return {count: text('.count'), result: text('.result'), sendOff: this.querySelector('.send')?.disabled,
            marks: marks.length, leftOut: marks.filter(m => m.style.borderStyle === 'dashed').length};
}"""


def bar(devtools, page):
    return in_picker(devtools, page, BAR) or {}


def click(devtools, page, x, y, clicks=1):
    """Presses of the left button over the point, as the operator gives them: events the page
    cannot tell from a hand on the mouse."""
    devtools.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y}, page)
    for count in range(1, clicks + 1):
        for kind in ("mousePressed", "mouseReleased"):
            devtools.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                       "clickCount": count}, page)


CENTRE = """function (selector) {
    const element = this.querySelector(selector);
    const box = element && element.getBoundingClientRect();
    return box && [box.left + box.width / 2, box.top + box.height / 2];
}"""


def press(devtools, page, selector, clicks=1):
    """Clicks a control of the picker's bar; False when it is not there."""
    centre = in_picker(devtools, page, CENTRE, selector)
    if centre:
        click(devtools, page, *centre, clicks)
    return bool(centre)


def shortcut(devtools, page):
    """Control+Shift+Y on the page, as the operator presses it: the extension's command."""
    devtools.call("Page.bringToFront", {}, page)
    key = {"modifiers": 10, "key": "Y", "code": "KeyY", "windowsVirtualKeyCode": 89, "nativeVirtualKeyCode": 89}
    devtools.call("Input.dispatchKeyEvent", {"type": "rawKeyDown", **key}, page)
    devtools.call("Input.dispatchKeyEvent", {"type": "keyUp", **key}, page)


def open_picker(devtools, page, seconds=10):
    """Presses the shortcut, again every two seconds as an operator would, until the picker's
    marks are there; whether they came."""
    until = time.time() + seconds
    while time.time() < until:
        shortcut(devtools, page)
        pressed = time.time()
        while time.time() < min(until, pressed + 2):
            if bar(devtools, page).get("marks"):
                return True
            time.sleep(0.1)
    return False


# Brings the image to the middle of the window and gives the middle's place when one of the
# picker's marks lies there. The picker lays a mark within a few frames of its image coming into view.
MARKED = """async function (id) {
    const img = document.getElementById(id);
    img.scrollIntoView({block: 'center'});
    for (let frame = 0; frame < 30; frame++) {
        await new Promise(next => requestAnimationFrame(next));
        const box = img.getBoundingClientRect();
        const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
        const top = this.elementFromPoint(x, y);
        if (top && top.classList.contains('mark'))
            return [x, y];
    }
    return null;
}"""


def tick(devtools, page, ids, clicking=True):
    """For each image, whether a mark lies over it; when clicking, clicks that mark as the
    operator does."""
    found = []
    for id in ids:
        centre = in_picker(devtools, page, MARKED, id)
        if centre and clicking:
            click(devtools, page, *centre)
        found.append(bool(centre))
    return found


class WebSocket:
    def __init__(self, url, timeout):
        assert url.startswith("ws://")
        host_port, path = url[5:].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("no websocket handshake")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError("websocket refused: " + head.decode(errors="replace"))

    def send(self, message):
        data = json.dumps(message).encode()
        header = bytearray([0x81])
        if len(data) < 126:
            header.append(0x80 | len(data))
        elif len(data) < 65536:
            header.append(0x80 | 126)
            header += struct.pack(">H", len(data))
        else:
            header.append(0x80 | 127)
            header += struct.pack(">Q", len(data))
        mask = os.urandom(4)
        header += mask
        self.sock.sendall(bytes(header) + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("websocket closed")
            data += chunk
        return data

    def receive(self):
        message = b""
        while True:
            first, second = self._exact(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exact(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exact(8))[0]
            payload = self._exact(length)
            message += payload
            if first & 0x80:
                if first & 0x0F in (0x1, 0x0):
                    return json.loads(message)
                message = b""


class DevTools:
    def __init__(self, url, timeout):
        self.ws = WebSocket(url, timeout)
        self.next_id = 0
        self.traced = []  # what a trace sent while an answer was awaited

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.ws.send(message)
        while True:
            answer = self.ws.receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            if answer.get("method", "").startswith("Tracing."):
                self.traced.append(answer)

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")


def close_page(devtools, page):
    devtools.call("Target.closeTarget", {"targetId": devtools.call("Target.getTargetInfo", {}, page)
                                         ["targetInfo"]["targetId"]})


def open_page(devtools, url, deadline):
    target = devtools.call("Target.createTarget", {"url": url})["targetId"]
    page = devtools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    loaded = "location.href === %s && document.readyState === 'complete'" % json.dumps(url)
    while not devtools.evaluate(page, loaded):
        if time.time() > deadline:
            raise RuntimeError(url + " did not load")
        time.sleep(0.2)
    return page


def picker_script(extension):
    """The picker as the extension runs it, with a messenger that keeps the job for the bridge."""
    with open(os.path.join(extension, "picker.js"), encoding="utf-8") as source:
        picker = source.read()
    return """(chrome => { %s })({runtime: {id: "probe", sendMessage: (message, answer) => {
        window.vellumoSent.push({job: message.job, answer}); }}})""" % picker


def send(devtools, page, popup):
    """Double-clicks "Gönder", notes what the bar shows while no answer has come, hands every job
    the picker made to the bridge through the extension and gives the picker the bridge's answers.
    Returns the first job, the last answer, how many jobs were made and what the bar showed."""
    devtools.evaluate(page, "window.vellumoSent = []")
    if not press(devtools, page, ".send", clicks=2):
        return {"job": None, "reply": None, "sent": 0}
    shown = bar(devtools, page)
    step = {"sending": [shown["result"], shown["sendOff"]]}
    sent = devtools.evaluate(page, "window.vellumoSent.map(each => each.job)")
    for i, job in enumerate(sent):
        step["reply"] = devtools.evaluate(popup, """new Promise(done =>
            chrome.runtime.sendMessage({kind: 'job', job: %s}, done))""" % json.dumps(job))
        devtools.evaluate(page, "window.vellumoSent[%d].answer(%s)" % (i, json.dumps(step["reply"])))
    step.update({"job": sent[0] if sent else None, "sent": len(sent)})
    return step


def pick(devtools, popup, extension, origin, deadline):
    """The picker on the served page: what it offers, the job it makes, and what it shows once the
    bridge has answered that job."""
    page = open_page(devtools, origin + "/results.html", deadline)
    run_picker = picker_script(extension)
    devtools.evaluate(page, run_picker)
    report = {"origin": origin, "thumbnail": THUMBNAIL}
    ticked = ["imgurl", "thumbnail", "plain", "lazy", "lazyset", "srcset", "tight", "inline", "engine", "tiny",
              "huge"]
    report["offered"] = tick(devtools, page, ticked)
    # An image that arrives after the picker opened is offered too.
    devtools.evaluate(page, """document.body.insertAdjacentHTML('beforeend',
        '<img id="late" alt="Geç" width="100" height="80" src="/photos/gec.png">')""")
    late_by = time.time() + 5
    while not tick(devtools, page, ["late"], clicking=False)[0] and time.time() < late_by:
        time.sleep(0.1)
    report["lateOffered"] = tick(devtools, page, ["late"])[0]
    report.update(send(devtools, page, popup))
    shown = bar(devtools, page)
    report["shown"] = shown.get("result")
    report["leftOutMarks"] = shown.get("leftOut")

    # A hundred and one more images: the hundred and first tick is refused.
    press(devtools, page, ".cancel")
    devtools.evaluate(page, """document.body.insertAdjacentHTML('beforeend', Array.from({length: 101},
        (_, i) => `<img id="many${i}" style="width: 64px; height: 64px" src="/photos/many${i}.png">`).join(''))""")
    devtools.evaluate(page, run_picker)
    report["manyOffered"] = sum(tick(devtools, page, [f"many{i}" for i in range(101)]))
    shown = bar(devtools, page)
    report["manyCount"] = shown.get("count")
    report["manyShown"] = shown.get("result")
    return report


# For each image, how far the picker's mark found over its middle lies from the image's box (the
# largest difference of a side, in pixels), or null where no mark of the picker's is there. Looked
# at in an animation frame, after the picker's own placement in it.
MARK_OFFSETS = """async function (ids) {
    await new Promise(next => requestAnimationFrame(next));
    return ids.map(id => {
        const box = document.getElementById(id).getBoundingClientRect();
        const top = this.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        if (!top || !top.classList.contains('mark'))
            return null;
        const mark = top.getBoundingClientRect();
        return Math.round(Math.max(Math.abs(mark.left - box.left), Math.abs(mark.top - box.top),
                                   Math.abs(mark.right - box.right), Math.abs(mark.bottom - box.bottom)));
    });
}"""


def offsets(devtools, page, ids):
    return in_picker(devtools, page, MARK_OFFSETS, ids)


def place(devtools, extension, origin, deadline):
    """Where the picker's marks lie on a page with a placed body, and in a pane once it scrolled."""
    page = open_page(devtools, origin + "/placed.html", deadline)
    devtools.evaluate(page, picker_script(extension))
    # The picker's own second look at the page, after it laid its marks, is over before the pane
    # scrolls: what moves the marks then is the scrolling.
    time.sleep(0.5)
    report = {"before": offsets(devtools, page, ["loose", "first", "second"])}
    # The first image scrolls out of the pane, the second into it; the scroll event comes later.
    devtools.evaluate(page, "document.getElementById('pane').scrollTop = 200")
    scrolled_by = time.time() + 5
    while time.time() < scrolled_by:
        after = offsets(devtools, page, ["loose", "first", "second"])
        if after[2] == 0:
            break
        time.sleep(0.1)
    report["after"] = after
    return report


def collapse(devtools, extension, origin, deadline):
    """Where the marks lie once a banner above their images has collapsed, with no scroll."""
    page = open_page(devtools, origin + "/banner.html", deadline)
    devtools.evaluate(page, picker_script(extension))
    report = {"before": settled(devtools, page, ["upper", "lower"])}
    # As on the placed page, the picker's second look is over before anything moves.
    time.sleep(0.5)
    devtools.evaluate(page, "document.getElementById('banner').style.height = '0px'")
    collapsed_by = time.time() + 5
    while devtools.evaluate(page, "document.getElementById('banner').offsetHeight") and time.time() < collapsed_by:
        time.sleep(0.05)
    report["after"] = settled(devtools, page, ["upper", "lower"])
    report["scrolled"] = devtools.evaluate(page, "document.scrollingElement.scrollTop")
    return report


def settled(devtools, page, ids, seconds=3):
    """The marks' offsets from their images once they lie over them, or as they are when that
    has not happened within the time."""
    until = time.time() + seconds
    while True:
        found = offsets(devtools, page, ids)
        if all(offset == 0 for offset in found) or time.time() > until:
            return found
        time.sleep(0.1)


def send_large(devtools, popup, extension, origin, deadline):
    """Sixteen large inline thumbnails ticked at once: the jobs the picker makes of them, and
    what it shows after each."""
    page = open_page(devtools, origin + "/large.html", deadline)
    devtools.evaluate(page, picker_script(extension))
    report = {"offered": sum(tick(devtools, page, [f"b{i}" for i in range(1, 17)]))}
    report["rounds"] = []
    for _ in range(2):
        step = send(devtools, page, popup)
        job = step.pop("job")
        shown = bar(devtools, page)
        step.update({"shown": shown.get("result"), "count": shown.get("count"), "open": bool(shown)})
        if job:
            # The photos in short: the preview only as which of the page's two it is.
            kinds = {LARGE: "large", THUMBNAIL: "small"}
            step["photos"] = [[p["title"], p["quality"], p["url"], kinds.get(p.get("preview"), p.get("preview"))]
                              for p in job["photos"]]
        report["rounds"].append(step)
    return report


def follow(devtools, origin, deadline):
    """The real extension on pages that never settle: how far each mark lies from its image once
    the image has come into view and the page has changed around it; for the carousel, at three
    moments while it slides, with where its first image was then."""
    report = {}

    def opened(name):
        page = open_page(devtools, f"{origin}/{name}.html", deadline)
        report[name + "Opened"] = open_picker(devtools, page)
        report[name] = []
        return page

    page = opened("lazy")
    for i in range(1, 9):
        devtools.evaluate(page, f"document.getElementById('z{i}').scrollIntoView({{block: 'center'}})")
        until = time.time() + 5
        while not devtools.evaluate(page, f"document.getElementById('z{i}').classList.contains('loaded')"):
            if time.time() > until:
                break
            time.sleep(0.05)
        report["lazy"] += settled(devtools, page, [f"z{i}"])
    devtools.evaluate(page, "scrollTo(0, 0)")
    report["lazyBack"] = settled(devtools, page, ["z1"])
    close_page(devtools, page)

    page = opened("infinite")
    for i in range(1, 17):
        until = time.time() + 5
        while not devtools.evaluate(page, f"!!document.getElementById('f{i}')") and time.time() < until:
            devtools.evaluate(page, "scrollTo(0, document.scrollingElement.scrollHeight)")
            time.sleep(0.1)
        devtools.evaluate(page, f"document.getElementById('f{i}')?.scrollIntoView({{block: 'center'}})")
        report["infinite"] += settled(devtools, page, [f"f{i}"]) if devtools.evaluate(
            page, f"!!document.getElementById('f{i}')") else [None]
    close_page(devtools, page)

    page = opened("ticker")
    for _ in range(4):
        time.sleep(0.15)
        report["ticker"].append(settled(devtools, page, ["t1", "t2", "t3"]))
    close_page(devtools, page)

    page = opened("carousel")
    for _ in range(3):
        time.sleep(0.3)
        report["carousel"].append({"offsets": offsets(devtools, page, ["c1", "c2", "c3", "c4"]),
                                   "at": devtools.evaluate(page, "document.getElementById('c1').getBoundingClientRect().left")})
    close_page(devtools, page)
    return report


def withstand(devtools, origin, deadline):
    """The real extension on each hostile page: what the page's attacks did before the operator
    came, then the operator ticks the first and third images and sends them."""
    report = {}
    for attack in ATTACKS:
        page = open_page(devtools, f"{origin}/hostile-{attack}.html", deadline)
        step = {"opened": open_picker(devtools, page)}
        time.sleep(0.8)
        step["attacks"] = devtools.evaluate(page, "window.attacks")
        step["attacked"] = bar(devtools, page)
        step["ticked"] = tick(devtools, page, ["h1", "h3"])
        time.sleep(0.3)
        step["before"] = bar(devtools, page)
        step["pressed"] = press(devtools, page, ".send")
        until = time.time() + 10
        while bar(devtools, page) and time.time() < until:
            time.sleep(0.1)
        step["closed"] = not bar(devtools, page)
        report[attack] = step
        close_page(devtools, page)
    return report


def reload_while_sending(devtools, popup, origin, deadline):
    """The extension reloaded while the bridge still works on a job: what the bar says then and
    after another press of "Gönder", and whether a new picker opens on the page and sends. The
    application started for the job waits while the file "hold" is in the storage folder."""
    storage = os.environ["VELLUMO_TEST_STORAGE"]
    hold, holding = os.path.join(storage, "hold"), os.path.join(storage, "holding")
    page = open_page(devtools, f"{origin}/reload.html", deadline)
    report = {"opened": open_picker(devtools, page), "ticked": tick(devtools, page, ["r1", "r2"])}
    open(hold, "w").close()
    try:
        press(devtools, page, ".send")
        until = time.time() + 10
        while not os.path.exists(holding) and time.time() < until:
            time.sleep(0.05)
        report["sending"] = bar(devtools, page)
        devtools.call("Runtime.evaluate", {"expression": "setTimeout(() => chrome.runtime.reload(), 0)"}, popup)
        time.sleep(0.5)
    finally:
        os.remove(hold)
    until = time.time() + 5
    while bar(devtools, page).get("result") == report["sending"].get("result") and time.time() < until:
        time.sleep(0.1)
    report["gone"] = bar(devtools, page)
    press(devtools, page, ".send")
    time.sleep(0.5)
    report["pressedAgain"] = bar(devtools, page)
    # The extension is back once its worker runs again; the shortcut then opens a new picker.
    report["reopened"] = open_picker(devtools, page)
    report["pickers"] = len(picker_hosts(devtools, page))
    report["fresh"] = bar(devtools, page)
    report["ticked"] += tick(devtools, page, ["r3"])
    press(devtools, page, ".send")
    until = time.time() + 10
    while bar(devtools, page) and time.time() < until:
        time.sleep(0.1)
    report["closed"] = not bar(devtools, page)
    return report


def pages(devtools, popup, extension, deadline):
    server, origin = serve(Pages)
    try:
        return {"picker": pick(devtools, popup, extension, origin, deadline),
                "placing": place(devtools, extension, origin, deadline),
                "collapsing": collapse(devtools, extension, origin, deadline),
                "large": send_large(devtools, popup, extension, origin, deadline),
                "following": follow(devtools, origin, deadline),
                "hostile": withstand(devtools, origin, deadline),
                # Last: the extension is reloaded under it.
                "reload": reload_while_sending(devtools, popup, origin, deadline)}
    finally:
        server.shutdown()


def main():
    chromium, profile, extension, extension_id, job = sys.argv[1:6]
    deadline = time.time() + 150
    report = {}
    browser = None
    # An unpacked extension comes back from a reload only in developer mode.
    os.makedirs(os.path.join(profile, "Default"), exist_ok=True)
    with open(os.path.join(profile, "Default", "Preferences"), "w", encoding="utf-8") as preferences:
        json.dump({"extensions": {"ui": {"developer_mode": True}}}, preferences)
    try:
        browser, devtools = start_browser(chromium, profile, deadline, f"--load-extension={extension}",
                                          f"--disable-extensions-except={extension}")
        prefix = f"chrome-extension://{extension_id}/"
        while True:
            targets = devtools.call("Target.getTargets")["targetInfos"]
            if any(t["url"].startswith(prefix) for t in targets):
                report["extensionLoaded"] = True
                break
            if time.time() > deadline:
                report["extensionLoaded"] = False
                report["targets"] = [t["url"] for t in targets]
                raise RuntimeError("the extension did not load")
            time.sleep(0.2)

        target = devtools.call("Target.createTarget", {"url": prefix + "popup.html"})["targetId"]
        session = devtools.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        while True:
            state = devtools.evaluate(session, "document.readyState === 'complete' && "
                                               "document.getElementById('state') ? "
                                               "document.getElementById('state').textContent : ''")
            if state and state != "…":
                report["popup"] = state
                break
            if time.time() > deadline:
                raise RuntimeError("the popup showed no answer")
            time.sleep(0.2)
        report["ping"] = devtools.evaluate(session, """new Promise(done =>
            chrome.runtime.sendNativeMessage('com.layvo.bridge', {type: 'vellumo-ping'}, reply =>
                done(reply || {lastError: chrome.runtime.lastError && chrome.runtime.lastError.message})))""")
        report["job"] = devtools.evaluate(session, """new Promise(done =>
            chrome.runtime.sendMessage({kind: 'job', job: %s}, done))""" % job)
        report.update(pages(devtools, session, extension, deadline))
    except Exception as error:  # reported, not raised: the test prints what went wrong
        report["error"] = str(error)
    finally:
        if browser:
            stop_browser(browser)
    print(json.dumps(report))


if __name__ == "__main__":
    main()
