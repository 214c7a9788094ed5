#!/usr/bin/env python3
"""The extension's picker on a page of image results while the page scrolls, in a headless
Chromium: for each count of images, the picker's own work in each frame (every callback it runs,
timed inside the page) and the gaps between the page's frames.

usage: bench_picker.py [--extension <folder> | --bare] [--pane] [--chromium <program>] [--frames N]
                       [count…]
       (default: the source tree's share/extension, chromium on PATH, 300 frames, 100 400 1000;
       --bare scrolls the page alone, without the picker; --pane puts the results in a pane that
       scrolls on its own, as some pages do, instead of scrolling the window)
"""
import argparse
import os
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing of this run is left in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
from chromium_probe import Pages, in_picker, open_page, png, serve, start_browser, stop_browser  # noqa: E402

PHOTO = png(160, 120)


def results_page(count, pane):
    """A page of image results: a header, then cards of a linked image and a caption; in a pane
    that fills the window and scrolls on its own, or in the page itself."""
    cards = "".join(
        f"""<div class="card"><a href="/imgres?imgurl=https%3A%2F%2Fphotos.example.com%2F{i}.jpg">
        <img alt="Sonuç {i}" src="/photos/{i}.png"></a><div class="caption">Sonuç {i}</div></div>"""
        for i in range(count))
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Sonuçlar</title><style>
        header {{ height: 120px; }}
        #results {{ display: flex; flex-wrap: wrap; gap: 12px; margin: 0 16px; }}
        .card {{ position: relative; width: 180px; }}
        .card img {{ display: block; width: 180px; height: 135px; object-fit: cover; }}
        .caption {{ font: 12px sans-serif; overflow: hidden; white-space: nowrap; }}
        {'#pane { height: 100vh; overflow: auto; } body { margin: 0; }' if pane else ''}
        </style></head><body>{'<div id="pane">' if pane else ''}<header>Görseller</header>
        <div id="results">{cards}</div>{'</div>' if pane else ''}</body></html>"""


class ResultPages(Pages):
    def content(self):
        if self.path.startswith(("/results-", "/pane-")):
            count = int(self.path.split("-")[1].split(".")[0])
            return results_page(count, self.path.startswith("/pane-")).encode(), "text/html; charset=utf-8"
        return (PHOTO, "image/png") if self.path.startswith("/photos/") else None


# The picker with every callback it hands the page timed: its listeners, timers, animation
# frames and observers. What each call took goes into window.pickerWork as [start, end].
TIMED_PICKER = """(() => {
    const work = window.pickerWork = [];
    const timed = fn => function (...args) {
        const start = performance.now();
        try { return fn.apply(this, args); } finally { work.push([start, performance.now()]); }
    };
    const wrapped = new WeakMap();
    const wrap = fn => {
        if (typeof fn !== 'function') return fn;
        if (!wrapped.has(fn)) wrapped.set(fn, timed(fn));
        return wrapped.get(fn);
    };
    const add = EventTarget.prototype.addEventListener, remove = EventTarget.prototype.removeEventListener;
    document.addEventListener = function (type, fn, options) { return add.call(this, type, wrap(fn), options); };
    document.removeEventListener = function (type, fn, options) { return remove.call(this, type, wrap(fn), options); };
    const observer = Base => Base && class extends Base { constructor(fn, options) { super(timed(fn), options); } };
    ((chrome, addEventListener, removeEventListener, requestAnimationFrame, setTimeout, setInterval,
      MutationObserver, ResizeObserver, IntersectionObserver) => { %s })(
        {runtime: {id: "bench", sendMessage: () => {}}},
        (type, fn, options) => add.call(window, type, wrap(fn), options),
        (type, fn, options) => remove.call(window, type, wrap(fn), options),
        fn => window.requestAnimationFrame(timed(fn)),
        (fn, delay) => window.setTimeout(timed(fn), delay),
        (fn, delay) => window.setInterval(timed(fn), delay),
        observer(window.MutationObserver), observer(window.ResizeObserver), observer(window.IntersectionObserver));
})()"""

# Scrolls the page down and back up, a step each frame, and notes when each frame began.
SCROLL = """new Promise(done => {
    const frames = [], page = document.getElementById('pane') || document.scrollingElement;
    const step = 40, total = %d;
    let down = true;
    const next = () => {
        frames.push(performance.now());
        if (frames.length > total) return done(frames);
        const end = page.scrollHeight - page.clientHeight;
        if (down && page.scrollTop + step > end) down = false;
        if (!down && page.scrollTop - step < 0) down = true;
        page.scrollTop += down ? step : -step;
        requestAnimationFrame(next);
    };
    requestAnimationFrame(next);
})"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def renderer_cpu(devtools):
    """The processor time the browser's page processes have taken, in seconds: unlike the times
    in the page, it does not grow while a loaded machine holds the page back."""
    processes = devtools.call("SystemInfo.getProcessInfo")["processInfo"]
    return sum(each["cpuTime"] for each in processes if each["type"] == "renderer")


def measure(devtools, picker, origin, count, frames, pane, deadline):
    page = open_page(devtools, f"{origin}/{'pane' if pane else 'results'}-{count}.html", deadline)
    loaded = f"[...document.images].filter(i => i.complete).length === {count}"
    while not devtools.evaluate(page, loaded):
        if time.time() > deadline:
            raise RuntimeError("the images did not load")
        time.sleep(0.1)
    devtools.evaluate(page, TIMED_PICKER % picker)
    time.sleep(1)  # the picker's first look at the page is over
    # The marks lie in the picker's closed shadow root, or, in builds before, in a layer of the page.
    marks = in_picker(devtools, page, "function () { return this.querySelectorAll('.mark').length; }")
    if marks is None:
        marks = devtools.evaluate(page, "document.getElementById('vellumo-marks')?.childElementCount ?? 0")
    devtools.evaluate(page, "window.pickerWork.length = 0")
    cpu = renderer_cpu(devtools)
    starts = devtools.evaluate(page, SCROLL % frames)
    cpu = renderer_cpu(devtools) - cpu
    work = devtools.evaluate(page, "window.pickerWork")
    # A frame's work is what the picker did from the frame's start to the next one's.
    per_frame = [sum(end - start for start, end in work if a <= start < b) for a, b in zip(starts, starts[1:])]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    devtools.call("Target.closeTarget", {"targetId": devtools.call("Target.getTargetInfo", {}, page)
                                         ["targetInfo"]["targetId"]})
    return {"images": count, "marks": marks, "frames": len(gaps), "cpu": round(1000 * cpu / len(gaps), 1),
            "placement": [round(percentile(per_frame, p), 2) for p in (0.5, 0.95, 1.0)],
            "gaps": [round(percentile(gaps, p), 1) for p in (0.5, 0.95, 1.0)]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--extension", default=os.path.join(HERE, "..", "share", "extension"))
    parser.add_argument("--bare", action="store_true")
    parser.add_argument("--pane", action="store_true")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("counts", type=int, nargs="*", default=[100, 400, 1000])
    options = parser.parse_args()
    picker = ""
    if not options.bare:
        with open(os.path.join(options.extension, "picker.js"), encoding="utf-8") as source:
            picker = source.read()

    server, origin = serve(ResultPages)
    profile = tempfile.mkdtemp(prefix="bench-picker-")
    browser = None
    try:
        deadline = time.time() + 60
        # The build before took up to 300 ms a frame at 1,000 images.
        browser, devtools = start_browser(options.chromium, profile, deadline, "--window-size=1280,900",
                                          timeout=options.frames)
        print(f"load average {os.getloadavg()[0]:.1f}; median / 95th percentile / worst, ms")
        for count in options.counts:
            figures = measure(devtools, picker, origin, count, options.frames, options.pane, time.time() + 60)
            print(f"{count} images ({figures['marks']} marks, {figures['frames']} frames): picker's work "
                  f"per frame {' / '.join(map(str, figures['placement']))}; frame gaps "
                  f"{' / '.join(map(str, figures['gaps']))}; page processes' CPU {figures['cpu']} ms a frame")
    finally:
        if browser:
            stop_browser(browser)
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
