#!/usr/bin/env python3
"""The extension's picker on a page of image results while the page scrolls, in a headless
Chromium: for each kind of page and count of images, the picker's own work in each frame (every
callback it runs, timed inside the page, and the processor time of those calls from a trace), the
gaps between the page's frames, and after the scroll how many of the images in the window have
their marks on them.

usage: bench_picker.py [--extension <folder> | --bare] [--pane] [--page <kind>,…] [--chromium <program>]
                       [--frames N] [count…]
       (default: the source tree's share/extension, chromium on PATH, 300 frames, 100 400 1000, the
       plain page; --bare scrolls the page alone, without the picker; --pane puts the results in a
       pane that scrolls on its own, as some pages do, instead of scrolling the window; --page names
       the kinds of page, with commas between them, "all" for every kind:
         plain     the results as they are;
         lazy      images that arrive as they come near the view, their classes and their card's
                   swapped and faded in;
         infinite  smaller results that come in batches of an eighth as the end comes near;
         ticker    the results under a news ticker that moves every frame and changes its text;
         carousel  the results under a carousel of twelve of the images that a CSS animation
                   slides on and on)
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
from chromium_probe import (LAZY_LOADER, Pages, in_picker, open_page, png, serve, start_browser,  # noqa: E402
                            stop_browser)

PHOTO = png(160, 120)


KINDS = ["plain", "lazy", "infinite", "ticker", "carousel"]
# An image of a pixel that lazy pages show until the real one comes.
PLACEHOLDER = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"


def card(i, lazy=False):
    link = f"/imgres?imgurl=https%3A%2F%2Fphotos.example.com%2F{i}.jpg"
    image = (f'<img class="lazy" alt="Sonuç {i}" src="{PLACEHOLDER}" data-src="/photos/{i}.png">' if lazy
             else f'<img alt="Sonuç {i}" src="/photos/{i}.png">')
    return (f'<div class="card{" loading" if lazy else ""}"><a href="{link}">{image}</a>'
            f'<div class="caption">Sonuç {i}</div></div>')


# What each kind of page adds: style, what comes before the results, the results' own cards
# (count → HTML), and script.
LAZY_SCRIPT = LAZY_LOADER % "{rootMargin: '200px'}"
INFINITE_SCRIPT = """
const total = %d, batch = Math.ceil(total / 8);
let made = 0;
const results = document.getElementById('results');
function more() {
    const cards = [];
    for (const end = Math.min(total, made + batch); made < end; made++)
        cards.push(`<div class="card"><a href="/imgres?imgurl=https%%3A%%2F%%2Fphotos.example.com%%2F${made}.jpg">` +
                   `<img alt="Sonuç ${made}" src="/photos/${made}.png"></a><div class="caption">Sonuç ${made}</div></div>`);
    results.insertAdjacentHTML('beforeend', cards.join(''));
}
more();
new IntersectionObserver(entries => { if (entries[0].isIntersecting && made < total) more(); },
                         {rootMargin: '1000px'}).observe(document.getElementById('more'));"""
TICKER_SCRIPT = """
const strip = document.getElementById('strip'), items = strip.children;
let shift = 0, tick = 0;
const roll = () => {
    shift = (shift + 2) %% strip.scrollWidth;
    strip.style.transform = `translateX(${-shift}px)`;
    requestAnimationFrame(roll);
};
requestAnimationFrame(roll);
setInterval(() => {
    const item = items[tick++ %% items.length];
    item.firstChild.textContent = (100 + Math.random() * 50).toFixed(2);
    item.className = Math.random() < 0.5 ? 'up' : 'down';
}, 250);"""


def page_of(kind, count, pane):
    """A page of image results: a header, then cards of a linked image and a caption; in a pane
    that fills the window and scrolls on its own, or in the page itself."""
    style = ""
    before = ""
    cards = "".join(card(i) for i in range(count))
    script = ""
    if kind == "lazy":
        style = """.card.loading .caption { visibility: hidden; }
            .card img.lazy { opacity: 0; } .card img.loaded { opacity: 1; transition: opacity 0.3s; }"""
        cards = "".join(card(i, lazy=True) for i in range(count))
        script = LAZY_SCRIPT
    elif kind == "infinite":
        style = """.card { width: 100px; } .card img { width: 100px; height: 75px; } #results { gap: 8px; }
            #more { height: 1px; }"""
        cards = ""
        script = INFINITE_SCRIPT % count
    elif kind == "ticker":
        style = """#ticker { height: 32px; overflow: hidden; white-space: nowrap; font: 14px sans-serif;
                background: #222; color: #eee; }
            #strip { display: inline-block; padding: 8px 0; } #strip span { margin-right: 40px; }
            #strip .up { color: #6c6; } #strip .down { color: #e66; }"""
        before = '<div id="ticker"><div id="strip">' + "".join(
            f"<span>{100 + i}.00 <b>HİSSE{i}</b></span>" for i in range(24)) + "</div></div>"
        script = TICKER_SCRIPT
    elif kind == "carousel":
        slides = min(12, count)
        style = """#carousel { width: 900px; height: 200px; overflow: hidden; margin: 0 16px 12px; }
            #slides { display: flex; width: max-content; animation: slide 20s linear infinite; }
            #slides img { width: 300px; height: 200px; object-fit: cover; }
            @keyframes slide { from { transform: translateX(0); } to { transform: translateX(-50%); } }"""
        before = '<div id="carousel"><div id="slides">' + "".join(
            f'<img alt="Vitrin {i}" src="/photos/vitrin-{i}.png">' for i in range(slides)) + "</div></div>"
        cards = "".join(card(i) for i in range(count - slides))
    return f"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>Sonuçlar</title><style>
        header {{ height: 120px; }}
        #results {{ display: flex; flex-wrap: wrap; gap: 12px; margin: 0 16px; }}
        .card {{ position: relative; width: 180px; }}
        .card img {{ display: block; width: 180px; height: 135px; object-fit: cover; }}
        .caption {{ font: 12px sans-serif; overflow: hidden; white-space: nowrap; }}
        {'#pane { height: 100vh; overflow: auto; } body { margin: 0; }' if pane else ''}
        {style}
        </style></head><body>{'<div id="pane">' if pane else ''}<header>Görseller</header>{before}
        <div id="results">{cards}</div>{'<div id="more"></div>' if kind == "infinite" else ''}
        {'</div>' if pane else ''}<script>{script}</script></body></html>"""


class ResultPages(Pages):
    def content(self):
        if self.path.startswith(tuple(f"/{kind}-" for kind in KINDS)):
            kind, count, *pane = self.path[1:].split(".")[0].split("-")
            return page_of(kind, int(count), bool(pane)).encode(), "text/html; charset=utf-8"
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


# After the scroll, for the images wholly in the window, how many have a mark of the picker's over
# their middle that lies on them to a pixel, in an animation frame after the picker's own
# placement; `this` is the picker's shadow root, or the document in builds before. Images under
# the picker's bar are not looked at.
MARKS_ON = """async function () {
    await new Promise(next => requestAnimationFrame(next));
    let shown = 0, on = 0;
    for (const img of document.images) {
        const box = img.getBoundingClientRect();
        if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight)
            continue;
        const top = this.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        if (top?.closest(this.host ? '.bar' : '#vellumo-picker'))
            continue;
        shown++;
        if (!top || !(this.host ? top.classList.contains('mark') : top.parentElement?.id === 'vellumo-marks'))
            continue;
        const mark = top.getBoundingClientRect();
        if (Math.max(Math.abs(mark.left - box.left), Math.abs(mark.top - box.top), Math.abs(mark.right - box.right),
                     Math.abs(mark.bottom - box.bottom)) <= 1)
            on++;
    }
    return [on, shown];
}"""


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def renderer_cpu(devtools):
    """The processor time the browser's page processes have taken, in seconds: unlike the times
    in the page, it does not grow while a loaded machine holds the page back."""
    processes = devtools.call("SystemInfo.getProcessInfo")["processInfo"]
    return sum(each["cpuTime"] for each in processes if each["type"] == "renderer")


def run(devtools, page, source):
    """Runs the script in the page as a script of its own, so that a trace tells its calls apart;
    gives its id and its value."""
    devtools.call("Runtime.enable", {}, page)
    script = devtools.call("Runtime.compileScript", {"expression": source, "sourceURL": "",
                                                     "persistScript": True}, page)["scriptId"]
    result = devtools.call("Runtime.runScript", {"scriptId": script, "awaitPromise": True,
                                                 "returnByValue": True}, page)
    if "exceptionDetails" in result:
        raise RuntimeError(str(result["exceptionDetails"]))
    return script, result["result"].get("value")


def traced(devtools, deadline):
    """Ends the trace and gives its events."""
    devtools.traced.clear()
    devtools.call("Tracing.end")
    events = []
    while True:
        for message in devtools.traced:
            if message["method"] == "Tracing.dataCollected":
                events += message["params"]["value"]
            elif message["method"] == "Tracing.tracingComplete":
                return events
        devtools.traced.clear()
        if time.time() > deadline:
            raise RuntimeError("the trace did not end")
        devtools.call("Browser.getVersion")


def measure(devtools, picker, origin, kind, count, frames, pane, deadline):
    page = open_page(devtools, f"{origin}/{kind}-{count}{'-pane' if pane else ''}.html", deadline)
    loaded = "[...document.images].every(i => i.complete)"
    while not devtools.evaluate(page, loaded):
        if time.time() > deadline:
            raise RuntimeError("the images did not load")
        time.sleep(0.1)
    timed, _ = run(devtools, page, TIMED_PICKER % picker)
    time.sleep(1)  # the picker's first look at the page is over
    devtools.evaluate(page, "window.pickerWork.length = 0")
    # The trace gives the processor time of each call of the picker's on the page's thread: unlike
    # the times in the page, it does not grow while a loaded machine holds the page back.
    devtools.call("Tracing.start", {"traceConfig": {"includedCategories": ["devtools.timeline"]},
                                    "transferMode": "ReportEvents"})
    cpu = renderer_cpu(devtools)
    scroller, starts = run(devtools, page, SCROLL % frames)
    cpu = renderer_cpu(devtools) - cpu
    calls = [(event["ts"], event.get("tdur", event.get("dur", 0)) / 1000, event["args"]["data"].get("scriptId"))
             for event in traced(devtools, deadline) if event.get("name") == "FunctionCall"]
    beats = sorted(ts for ts, _, script in calls if script == scroller)
    thread = [sum(took for ts, took, script in calls if script == timed and a <= ts < b)
              for a, b in zip(beats, beats[1:])]
    work = devtools.evaluate(page, "window.pickerWork")
    # The marks lie in the picker's closed shadow root, or, in builds before, in a layer of the page.
    marks = in_picker(devtools, page, "function () { return this.querySelectorAll('.mark').length; }")
    time.sleep(0.5)
    on = in_picker(devtools, page, MARKS_ON)
    if marks is None:
        marks = devtools.evaluate(page, "document.getElementById('vellumo-marks')?.childElementCount ?? 0")
        on = devtools.evaluate(page, f"({MARKS_ON}).call(document)") if marks else [0, 0]
    # A frame's work is what the picker did from the frame's start to the next one's.
    per_frame = [sum(end - start for start, end in work if a <= start < b) for a, b in zip(starts, starts[1:])]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    devtools.call("Target.closeTarget", {"targetId": devtools.call("Target.getTargetInfo", {}, page)
                                         ["targetInfo"]["targetId"]})
    return {"images": count, "marks": marks, "on": on, "frames": len(gaps), "cpu": round(1000 * cpu / len(gaps), 1),
            "placement": [round(percentile(per_frame, p), 2) for p in (0.5, 0.95, 1.0)],
            "thread": [round(percentile(thread, p), 2) for p in (0.5, 0.95, 1.0)],
            "gaps": [round(percentile(gaps, p), 1) for p in (0.5, 0.95, 1.0)]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--extension", default=os.path.join(HERE, "..", "share", "extension"))
    parser.add_argument("--bare", action="store_true")
    parser.add_argument("--pane", action="store_true")
    parser.add_argument("--page", default="plain", help="kinds of page, with commas between them, or all")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--frames", type=int, default=300)
    parser.add_argument("counts", type=int, nargs="*", default=[100, 400, 1000])
    options = parser.parse_args()
    kinds = KINDS if options.page == "all" else options.page.split(",")
    if not set(kinds) <= set(KINDS):
        parser.error(f"--page: kinds are {', '.join(KINDS)} or all")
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
        for kind, count in [(kind, count) for kind in kinds for count in options.counts]:
            figures = measure(devtools, picker, origin, kind, count, options.frames, options.pane, time.time() + 60)
            print(f"{kind}, {count} images ({figures['marks']} marks, {figures['on'][0]} of {figures['on'][1]} in the "
                  f"window on their images, {figures['frames']} frames): picker's work "
                  f"per frame {' / '.join(map(str, figures['placement']))} (processor time "
                  f"{' / '.join(map(str, figures['thread']))}); frame gaps "
                  f"{' / '.join(map(str, figures['gaps']))}; page processes' CPU {figures['cpu']} ms a frame")
    finally:
        if browser:
            stop_browser(browser)
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
