#!/usr/bin/env python3
"""Drives a headless Chromium over its DevTools protocol: waits for the extension to load, opens its
popup, pings the bridge from it and sends one job through the extension's background worker.
Then runs the extension's picker on pages served here: on a page of image results it ticks the
images like an operator and hands the job it makes to the bridge the same way; on a page with a
placed body and a scrolling pane, and on one whose banner collapses, it looks where the marks
lie; on a page of large inline thumbnails it sends until nothing is left. "Gönder" is pressed
twice each time, as in a hurried double click.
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

PAGES = {"/results.html": RESULTS, "/placed.html": PLACED, "/large.html": LARGE_PAGE, "/banner.html": BANNER}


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
        self.wfile.write(body)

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


# Looks at what lies over the middle of each image, true where that is a mark laid over it, and
# when told clicks that mark as the operator would. The picker lays a mark within a few frames
# of its image coming into view.
TICK = """(async ids => {
    const found = [];
    for (const id of ids) {
        const img = document.getElementById(id);
        img.scrollIntoView({block: 'center'});
        let top = null, marked = false;
        for (let frame = 0; frame < 30 && !marked; frame++) {
            await new Promise(next => requestAnimationFrame(next));
            const box = img.getBoundingClientRect();
            top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            marked = !!top && top !== img && top.tagName === 'DIV' && !top.closest('#vellumo-picker');
        }
        if (marked && %s)
            top.click();
        found.push(marked);
    }
    return found;
})(%s)"""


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

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, session)
        if "exceptionDetails" in result:
            raise RuntimeError(json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")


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
    return """(chrome => { %s })({runtime: {sendMessage: (message, answer) => {
        window.vellumoSent.push({job: message.job, answer}); }}})""" % picker


def double_click(devtools, page, selector):
    """Two presses of the left button in quick succession over the element, as a hurried operator
    gives them; False when the element is not there."""
    centre = devtools.evaluate(page, """(e => e && (box => [box.left + box.width / 2, box.top + box.height / 2])(
        e.getBoundingClientRect()))(document.querySelector(%s))""" % json.dumps(selector))
    if not centre:
        return False
    x, y = centre
    devtools.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y}, page)
    for count in (1, 2):
        for kind in ("mousePressed", "mouseReleased"):
            devtools.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                       "clickCount": count}, page)
    return True


def send(devtools, page, popup):
    """Double-clicks "Gönder", notes what the bar shows while no answer has come, hands every job
    the picker made to the bridge through the extension and gives the picker the bridge's answers.
    Returns the first job, the last answer, how many jobs were made and what the bar showed."""
    devtools.evaluate(page, "window.vellumoSent = []")
    if not double_click(devtools, page, "#vellumo-send"):
        return {"job": None, "reply": None, "sent": 0}
    step = {"sending": devtools.evaluate(page, """[document.getElementById('vellumo-result').textContent,
        document.getElementById('vellumo-send').disabled]""")}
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
    report["offered"] = devtools.evaluate(page, TICK % ("true", json.dumps(ticked)))
    # An image that arrives after the picker opened is offered too.
    devtools.evaluate(page, """document.body.insertAdjacentHTML('beforeend',
        '<img id="late" alt="Geç" width="100" height="80" src="/photos/gec.png">')""")
    late_by = time.time() + 5
    while not devtools.evaluate(page, TICK % ("false", '["late"]'))[0] and time.time() < late_by:
        time.sleep(0.1)
    report["lateOffered"] = devtools.evaluate(page, TICK % ("true", '["late"]'))[0]
    report.update(send(devtools, page, popup))
    report["shown"] = devtools.evaluate(page, "document.getElementById('vellumo-result')?.textContent")
    report["leftOutMarks"] = devtools.evaluate(
        page, "[...document.querySelectorAll('div')].filter(m => m.style.borderStyle === 'dashed').length")

    # A hundred and one more images: the hundred and first tick is refused.
    devtools.evaluate(page, "document.getElementById('vellumo-cancel')?.click()")
    devtools.evaluate(page, """document.body.insertAdjacentHTML('beforeend', Array.from({length: 101},
        (_, i) => `<img id="many${i}" style="width: 64px; height: 64px" src="/photos/many${i}.png">`).join(''))""")
    devtools.evaluate(page, run_picker)
    many = devtools.evaluate(page, TICK % ("true", json.dumps([f"many{i}" for i in range(101)])))
    report["manyOffered"] = sum(many)
    report["manyCount"] = devtools.evaluate(page, "document.getElementById('vellumo-count').textContent")
    report["manyShown"] = devtools.evaluate(page, "document.getElementById('vellumo-result').textContent")
    return report


# For each image, how far the picker's mark found over its middle lies from the image's box (the
# largest difference of a side, in pixels), or null where no mark of the picker's is there.
MARK_OFFSETS = """(ids => ids.map(id => {
    const img = document.getElementById(id);
    const box = img.getBoundingClientRect();
    const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!top || top === img || 'page' in top.dataset || top.closest('#vellumo-picker'))
        return null;
    const mark = top.getBoundingClientRect();
    return Math.round(Math.max(Math.abs(mark.left - box.left), Math.abs(mark.top - box.top),
                               Math.abs(mark.right - box.right), Math.abs(mark.bottom - box.bottom)));
}))(%s)"""


def place(devtools, extension, origin, deadline):
    """Where the picker's marks lie on a page with a placed body, and in a pane once it scrolled."""
    page = open_page(devtools, origin + "/placed.html", deadline)
    # What the page had is told apart from what the picker lays over it.
    devtools.evaluate(page, "document.querySelectorAll('*').forEach(e => e.dataset.page = '')")
    devtools.evaluate(page, picker_script(extension))
    # The picker's own second look at the page, after it laid its marks, is over before the pane
    # scrolls: what moves the marks then is the scrolling.
    time.sleep(0.5)
    report = {"before": devtools.evaluate(page, MARK_OFFSETS % '["loose", "first", "second"]')}
    # The first image scrolls out of the pane, the second into it; the scroll event comes later.
    devtools.evaluate(page, "document.getElementById('pane').scrollTop = 200")
    scrolled_by = time.time() + 5
    while time.time() < scrolled_by:
        after = devtools.evaluate(page, MARK_OFFSETS % '["loose", "first", "second"]')
        if after[2] == 0:
            break
        time.sleep(0.1)
    report["after"] = after
    return report


def collapse(devtools, extension, origin, deadline):
    """Where the marks lie once a banner above their images has collapsed, with no scroll."""
    page = open_page(devtools, origin + "/banner.html", deadline)
    devtools.evaluate(page, "document.querySelectorAll('*').forEach(e => e.dataset.page = '')")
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
        offsets = devtools.evaluate(page, MARK_OFFSETS % json.dumps(ids))
        if all(offset == 0 for offset in offsets) or time.time() > until:
            return offsets
        time.sleep(0.1)


def send_large(devtools, popup, extension, origin, deadline):
    """Sixteen large inline thumbnails ticked at once: the jobs the picker makes of them, and
    what it shows after each."""
    page = open_page(devtools, origin + "/large.html", deadline)
    devtools.evaluate(page, picker_script(extension))
    report = {"offered": sum(devtools.evaluate(page, TICK % ("true", json.dumps([f"b{i}" for i in range(1, 17)]))))}
    report["rounds"] = []
    for _ in range(2):
        step = send(devtools, page, popup)
        job = step.pop("job")
        step.update({
            "shown": devtools.evaluate(page, "document.getElementById('vellumo-result')?.textContent"),
            "count": devtools.evaluate(page, "document.getElementById('vellumo-count')?.textContent"),
            "open": devtools.evaluate(page, "!!document.getElementById('vellumo-picker')")})
        if job:
            # The photos in short: the preview only as which of the page's two it is.
            kinds = {LARGE: "large", THUMBNAIL: "small"}
            step["photos"] = [[p["title"], p["quality"], p["url"], kinds.get(p.get("preview"), p.get("preview"))]
                              for p in job["photos"]]
        report["rounds"].append(step)
    return report


def pages(devtools, popup, extension, deadline):
    server, origin = serve(Pages)
    try:
        return {"picker": pick(devtools, popup, extension, origin, deadline),
                "placing": place(devtools, extension, origin, deadline),
                "collapsing": collapse(devtools, extension, origin, deadline),
                "large": send_large(devtools, popup, extension, origin, deadline)}
    finally:
        server.shutdown()


def main():
    chromium, profile, extension, extension_id, job = sys.argv[1:6]
    deadline = time.time() + 90
    report = {}
    browser = None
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
