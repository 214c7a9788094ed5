#!/usr/bin/env python3
"""Drives a headless Chromium over its DevTools protocol: waits for the extension to load, opens its
popup, pings the bridge from it and sends one job through the extension's background worker.
Prints one JSON object with what came back.

usage: chromium_probe.py <chromium> <profile folder> <extension folder> <extension id> <job json>
"""
import base64
import json
import os
import socket
import struct
import subprocess
import sys
import time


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


def main():
    chromium, profile, extension, extension_id, job = sys.argv[1:6]
    deadline = time.time() + 90
    browser = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--no-default-browser-check", "--remote-debugging-port=0", f"--user-data-dir={profile}",
         f"--load-extension={extension}", f"--disable-extensions-except={extension}", "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    report = {}
    try:
        port_file = os.path.join(profile, "DevToolsActivePort")
        while not os.path.exists(port_file) or not open(port_file).read().count("\n"):
            if time.time() > deadline or browser.poll() is not None:
                raise RuntimeError("the browser did not open its DevTools port")
            time.sleep(0.1)
        port, path = open(port_file).read().split("\n")[:2]
        devtools = DevTools(f"ws://127.0.0.1:{port}{path}", 30)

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
    except Exception as error:  # reported, not raised: the test prints what went wrong
        report["error"] = str(error)
    finally:
        browser.terminate()
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
    print(json.dumps(report))


if __name__ == "__main__":
    main()
