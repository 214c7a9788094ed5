// Lets the operator tick images on the page, then sends them as one browser job.
(() => {
  // Pressed again, the shortcut brings the open picker back in front of whatever the page laid
  // over it. Only this extension's own scripts see this name: the page has a world of its own.
  if (globalThis.vellumoPicker && globalThis.vellumoPicker.raise()) return;
  // A picker left on the page by an extension since reloaded can send nothing more: it steps aside.
  const OPENS = "vellumo-picker-opens";
  document.dispatchEvent(new Event(OPENS));

  const PREVIEW_LIMIT = 750000;
  const MIN_SIDE = 60;
  const MAX_PHOTOS = 100;
  const CHOSEN = "#2f8cff";
  const LEFT_OUT = "#e5484d";

  // The program's address rules, so that no image it would refuse goes into the job: one refused
  // photo fails the whole job there.
  const THUMBNAIL_HOST = /^encrypted-tbn[0-9]\.gstatic\.com$/;
  const PINTEREST_HOST = "i.pinimg.com";
  const SEARCH_ENGINE_HOST = /(?:^|\.)(?:google\.[a-z.]+|gstatic\.com|googleusercontent\.com)$/;
  const PINTEREST_PREVIEW_PATH =
    /^\/[1-9][0-9]{1,3}x(?:[1-9][0-9]{1,3})?\/(?:[a-f0-9]{2}\/){3}[a-f0-9]{32}\.(?:jpe?g|png|webp|gif|avif)$/i;
  const DATA_PREFIX = /^data:image\/(png|jpe?g|webp|gif|avif);base64$/i;
  // Strict Base64: padding, when there is any, completes the last group.
  const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}(?:==)?|[A-Za-z0-9+/]{3}=?)?$/;
  // What the program's strict address reading takes as it is or escapes itself.
  const ADDRESS_CHARACTERS = /^[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%|^{}`\\]*$/;

  // The address as the browser writes it (escaped, host in lower case), or null.
  function parsed(text) {
    try {
      const url = new URL(text, location.href);
      const rest = url.href.slice(url.origin.length);
      if (url.origin === "null" || !url.hostname || !ADDRESS_CHARACTERS.test(rest)) return null;
      if (url.username || url.password) return null;
      return url;
    } catch (_) {
      return null;
    }
  }

  function bareHost(url) {
    return url.hostname.replace(/\.$/, "");
  }

  function decodedPath(url) {
    try {
      return decodeURIComponent(url.pathname);
    } catch (_) {
      return null;
    }
  }

  function isPreviewData(text) {
    if (new TextEncoder().encode(text).length > PREVIEW_LIMIT) return false;
    const comma = text.indexOf(",");
    if (comma < 0 || !DATA_PREFIX.test(text.slice(0, comma))) return false;
    const data = text.slice(comma + 1);
    return data.length > 0 && BASE64.test(data);
  }

  // A thumbnail address the program fetches as a preview, or null.
  function previewAddress(text) {
    const url = parsed(text);
    if (!url || url.protocol !== "https:" || url.port) return null;
    const host = bareHost(url);
    if (THUMBNAIL_HOST.test(host)) return decodedPath(url) === "/images" ? url.href : null;
    if (host === PINTEREST_HOST && PINTEREST_PREVIEW_PATH.test(decodedPath(url) || "")) return url.href;
    return null;
  }

  // An original image address, or null: a web address on any host but the search engine's own.
  function originalAddress(text) {
    const url = parsed(text);
    if (!url || (url.protocol !== "http:" && url.protocol !== "https:")) return null;
    return SEARCH_ENGINE_HOST.test(bareHost(url)) ? null : url.href;
  }

  const SPACE = /[\t\n\f\r ]/;

  // A srcset's descriptors after its address, read as the browser reads them: split at spaces,
  // ended by a comma outside parentheses. Returns them and where reading stopped.
  function descriptorsAt(text, start) {
    const descriptors = [];
    let current = "";
    let inParentheses = false;
    let at = start;
    for (; at < text.length; at++) {
      const c = text[at];
      if (inParentheses) {
        current += c;
        if (c === ")") inParentheses = false;
      } else if (SPACE.test(c)) {
        if (current) descriptors.push(current);
        current = "";
      } else if (c === ",") {
        at++;
        break;
      } else {
        current += c;
        if (c === "(") inParentheses = true;
      }
    }
    if (current) descriptors.push(current);
    return [descriptors, at];
  }

  // A candidate's size for choosing between candidates: its width, else its density (1x when it
  // has neither) weighted above any width; null when the browser would drop the candidate.
  function sizeOf(descriptors) {
    let width = null;
    let density = null;
    let height = null;
    for (const descriptor of descriptors) {
      const value = descriptor.slice(0, -1);
      const unit = descriptor.slice(-1);
      if (unit === "w" && width === null && density === null && /^[0-9]+$/.test(value) && Number(value) > 0) {
        width = Number(value);
      } else if (unit === "x" && width === null && density === null && height === null &&
                 /^-?(?:[0-9]+(?:\.[0-9]+)?|\.[0-9]+)(?:[eE][-+]?[0-9]+)?$/.test(value) && Number(value) >= 0) {
        density = Number(value);
      } else if (unit === "h" && height === null && density === null && /^[0-9]+$/.test(value) &&
                 Number(value) > 0) {
        height = Number(value);
      } else {
        return null;
      }
    }
    if (height !== null && width === null) return null;
    return width !== null ? width : (density === null ? 1 : density) * 10000;
  }

  // The largest entry of a srcset: by width, else by density. Addresses may hold commas; a
  // candidate ends at a comma after its descriptors or at commas ending its address.
  function largestOf(srcset) {
    const text = srcset || "";
    let best = null;
    let bestSize = -1;
    let at = 0;
    while (at < text.length) {
      while (at < text.length && (SPACE.test(text[at]) || text[at] === ",")) at++;
      let end = at;
      while (end < text.length && !SPACE.test(text[end])) end++;
      let address = text.slice(at, end);
      let descriptors = [];
      at = end;
      if (/,$/.test(address)) {
        address = address.replace(/,+$/, "");
      } else {
        [descriptors, at] = descriptorsAt(text, at);
      }
      const size = sizeOf(descriptors);
      if (address && size !== null && size > bestSize) {
        best = address;
        bestSize = size;
      }
    }
    return best;
  }

  const LAZY_SOURCES = ["data-src", "data-lazy-src", "data-original", "data-lazy", "data-url"];
  const LAZY_SOURCE_SETS = ["data-srcset", "data-lazy-srcset"];

  // The image's own addresses, best first: the largest srcset entry, the real address a lazy
  // image keeps in its attributes, then what the browser shows.
  function ownAddresses(img) {
    const found = [largestOf(img.srcset)];
    for (const name of LAZY_SOURCE_SETS) found.push(largestOf(img.getAttribute(name)));
    for (const name of LAZY_SOURCES) found.push(img.getAttribute(name));
    found.push(img.currentSrc, img.src);
    return found.filter((address) => address && !/^data:/i.test(address));
  }

  // An inline image worth keeping: not a placeholder of a pixel or so that stands in for a lazy one.
  function inlinePreview(img) {
    const src = img.currentSrc || img.src || "";
    if (!/^data:/i.test(src) || img.naturalWidth < MIN_SIDE || img.naturalHeight < MIN_SIDE) return null;
    return isPreviewData(src) ? src : null;
  }

  // The original behind a result: a link's imgurl parameter, a link straight to an image file,
  // or the image's own address.
  function originalOf(img) {
    const link = img.closest("a[href]");
    if (link) {
      const href = parsed(link.href);
      const imgurl = href && href.searchParams.get("imgurl");
      if (imgurl) return originalAddress(imgurl);
      if (href && /\.(jpe?g|png|webp|gif|avif)$/i.test(href.pathname)) return originalAddress(href.href);
    }
    for (const address of ownAddresses(img)) {
      const original = originalAddress(address);
      if (original) return original;
    }
    return null;
  }

  function previewOf(img) {
    const inline = inlinePreview(img);
    if (inline) return inline;
    for (const address of ownAddresses(img)) {
      const preview = previewAddress(address);
      if (preview) return preview;
    }
    return null;
  }

  // The photo the program accepts for this image, or null when it has nothing the program takes.
  function requestOf(img) {
    const url = originalOf(img);
    const preview = previewOf(img);
    const title = (img.alt || img.title || document.title || "").trim();
    if (!url && !preview) return null;
    const request = url ? { url, title, quality: "original" } : { url: "", title, quality: "unresolved" };
    if (preview) request.preview = preview;
    return request;
  }

  // Worth offering: big enough on the page and with some address of its own.
  function isCandidate(img) {
    const box = img.getBoundingClientRect();
    return box.width >= MIN_SIDE && box.height >= MIN_SIDE &&
      (img.closest("a[href]") || img.currentSrc || img.src || ownAddresses(img).length > 0);
  }

  // The extension's side of the page ends when the extension is reloaded, updated or removed.
  function contextGone() {
    try {
      return !chrome.runtime || !chrome.runtime.id;
    } catch (_) {
      return true;
    }
  }

  // Everything of the picker lies in a closed shadow root that the page cannot reach, held here
  // and never looked up in the page. Its host goes in the top layer, above all the page shows,
  // and its own rules outrank whatever the page sets on it.
  const STYLE = `
    :host { all: initial !important; display: block !important; position: absolute !important;
      inset: 0 auto auto 0 !important; width: 0 !important; height: 0 !important; margin: 0 !important;
      padding: 0 !important; border: 0 !important; overflow: visible !important;
      visibility: visible !important; opacity: 1 !important; pointer-events: none !important;
      z-index: 2147483647 !important; }
    .layer { position: absolute; left: 0; top: 0; width: 0; height: 0; overflow: visible; }
    .mark { position: absolute; display: none; box-sizing: border-box; border: 3px solid transparent;
      cursor: pointer; pointer-events: auto; }
    .bar { position: fixed; top: 12px; right: 12px; display: flex; gap: 8px; align-items: center;
      padding: 10px 12px; border-radius: 8px; background: #1d2430; color: #fff; font: 13px sans-serif;
      box-shadow: 0 4px 16px rgba(0, 0, 0, .3); pointer-events: auto; }`;
  const host = document.createElement("div");
  const root = host.attachShadow({ mode: "closed" });
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(STYLE);
  root.adoptedStyleSheets = [sheet];
  // The marks lie in a layer at the document's corner, so that the window's scroll moves them
  // with their images.
  const layer = document.createElement("div");
  layer.className = "layer";
  const bar = document.createElement("div");
  bar.className = "bar";
  bar.innerHTML =
    '<span class="count">0 görsel</span>' +
    '<select class="paper"><option>A3</option><option selected>A4</option><option>A5</option></select>' +
    '<select class="per-page"></select>' +
    '<button class="send">Gönder</button><button class="cancel">Vazgeç</button>' +
    '<span class="result"></span>';
  root.append(layer, bar);
  const count = bar.querySelector(".count");
  const paper = bar.querySelector(".paper");
  const perPage = bar.querySelector(".per-page");
  for (let n = 1; n <= 36; n++) perPage.add(new Option(`${n} / sayfa`, String(n), n === 1, n === 1));
  const sendButton = bar.querySelector(".send");
  const cancelButton = bar.querySelector(".cancel");
  const result = bar.querySelector(".result");

  let open = true;
  let gone = false; // the extension went away under the picker
  let sending = 0; // photos on their way to the bridge

  const TOP_LAYER = typeof host.showPopover === "function";
  function inPlace() {
    return host.parentNode === document.documentElement &&
      host.attributes.length === (TOP_LAYER ? 1 : 0) &&
      (!TOP_LAYER || (host.getAttribute("popover") === "manual" && host.matches(":popover-open")));
  }
  // Puts the host back where the page took it from, without anything the page set on it.
  function putBack() {
    const page = document.documentElement;
    if (!page) return;
    if (host.parentNode !== page) page.appendChild(host);
    for (const name of host.getAttributeNames()) {
      if (name !== "popover") host.removeAttribute(name);
    }
    if (!TOP_LAYER) return;
    if (host.getAttribute("popover") !== "manual") host.setAttribute("popover", "manual");
    try {
      if (!host.matches(":popover-open")) host.showPopover();
    } catch (_) {
      // Refused by the page: the host stays above the page's own boxes all the same.
    }
  }
  // Once in each task at most a few times, so that a page that takes the host away as often as it
  // comes back cannot hold its own thread in the tug.
  let putBacks = 0;
  function keepShown() {
    if (!open || inPlace()) return;
    if (putBacks++ === 0) {
      setTimeout(() => {
        putBacks = 0;
        keepShown();
      }, 0);
    }
    if (putBacks <= 3) putBack();
  }
  const guard = new MutationObserver(keepShown);
  guard.observe(document, { childList: true, subtree: true });
  guard.observe(host, { attributes: true });
  // Taken out of the top layer by the page's script: back before the page's task ends.
  host.addEventListener("beforetoggle", (event) => {
    if (event.newState === "closed") queueMicrotask(keepShown);
  });
  putBack();

  function raise() {
    if (!open || gone) return false;
    putBack();
    if (TOP_LAYER) {
      try {
        host.hidePopover();
        host.showPopover();
      } catch (_) {
        // As in putBack.
      }
    }
    return true;
  }
  const picker = { raise };
  globalThis.vellumoPicker = picker;

  const chosen = new Set();
  const marks = new Map(); // image → its mark

  function showCount() {
    count.textContent = `${chosen.size} görsel`;
  }

  // Cuts the box down to what an element shows of its content, on the sides where it clips what
  // overflows (a scrolled or hidden overflow).
  function clipBy({ element, clipsX, clipsY }, box) {
    const outer = element.getBoundingClientRect();
    const left = outer.left + element.clientLeft;
    const top = outer.top + element.clientTop;
    if (clipsX) {
      box.left = Math.max(box.left, left);
      box.right = Math.min(box.right, left + element.clientWidth);
    }
    if (clipsY) {
      box.top = Math.max(box.top, top);
      box.bottom = Math.min(box.bottom, top + element.clientHeight);
    }
  }

  // Boxes whose overflow setting clips nothing.
  const BOXLESS = /^(?:inline|contents|none|table-(?:row|column|header|footer).*)$/;

  // The scrolled or clipping containers that an image shows through. Only the containers the
  // image is laid out in clip it: one placed absolutely skips the unpositioned ones, a fixed one
  // none. Styles do not change as the page scrolls, so they are read again only after a change.
  const clipsKnown = new Map();
  function clipsOf(img) {
    if (clipsKnown.has(img)) return clipsKnown.get(img);
    const clips = [];
    const root = document.documentElement;
    // The body's overflow is the window's unless the root sets its own.
    const rootStyle = getComputedStyle(root);
    const bodyClips = rootStyle.overflowX !== "visible" || rootStyle.overflowY !== "visible";
    let placed = getComputedStyle(img).position;
    for (let element = img.parentElement; element && element !== root && placed !== "fixed";
         element = element.parentElement) {
      if (placed === "sticky") floating.add(img);
      const style = getComputedStyle(element);
      if (placed === "absolute" && style.position === "static" && style.transform === "none") continue;
      const clipsX = style.overflowX !== "visible";
      const clipsY = style.overflowY !== "visible";
      if ((element !== document.body || bodyClips) && !BOXLESS.test(style.display) && (clipsX || clipsY)) {
        clips.push({ element, clipsX, clipsY });
      }
      placed = style.position;
    }
    if (placed === "fixed" || placed === "sticky") floating.add(img);
    clipsKnown.set(img, clips);
    return clips;
  }

  // What of the image shows through its containers, in the window's coordinates.
  function shownBox(img) {
    const own = img.getBoundingClientRect();
    const box = { left: own.left, top: own.top, right: own.right, bottom: own.bottom };
    for (const clip of clipsOf(img)) clipBy(clip, box);
    return box;
  }

  // Where each mark was last laid, so that a mark is only touched when its image moved.
  const laid = new Map();
  function lay(mark, where, style) {
    if (laid.get(mark) === where) return false;
    laid.set(mark, where);
    Object.assign(mark.style, style);
    return true;
  }
  const hide = (mark) => lay(mark, "", { display: "none" });

  // Each image's box in the layer when last measured. The window's scroll moves images and layer
  // alike, and a pane's scroll moves the images in it by as much, so a scroll shifts known boxes
  // instead of measuring them again; any other change of the layout drops them.
  const known = new Map();
  const panes = new Map(); // a scrolled pane → the scroll offsets that the known boxes agree with
  const floating = new Set(); // images in fixed or sticky boxes, which move as the page scrolls

  // The offered images in each scrolled pane, found once rather than on every scroll.
  const inPane = new Map();
  function imagesIn(pane) {
    if (!inPane.has(pane)) inPane.set(pane, [...marks.keys()].filter((img) => pane.contains(img)));
    return inPane.get(pane);
  }

  function followPane(pane) {
    const now = [pane.scrollLeft, pane.scrollTop];
    const was = panes.get(pane);
    panes.set(pane, now);
    if (was && was[0] === now[0] && was[1] === now[1]) return;
    for (const img of imagesIn(pane)) {
      const box = known.get(img);
      if (!box) continue;
      if (!was) {
        known.delete(img);
        continue;
      }
      box.left += was[0] - now[0];
      box.right += was[0] - now[0];
      box.top += was[1] - now[1];
      box.bottom += was[1] - now[1];
    }
  }

  // Only the marks of images in or near the view (half a window around it) are measured; the
  // others wait hidden.
  function nearView(origin) {
    for (const pane of panes.keys()) {
      if (pane.isConnected) followPane(pane);
      else panes.delete(pane);
    }
    const x = innerWidth / 2;
    const y = innerHeight / 2;
    const view = { left: -origin.left - x, top: -origin.top - y, right: x - origin.left + innerWidth,
                   bottom: y - origin.top + innerHeight };
    const near = [];
    for (const [img, mark] of marks) {
      let box = known.get(img);
      if (!box || floating.has(img)) {
        const own = img.getBoundingClientRect();
        box = { left: own.left - origin.left, top: own.top - origin.top, right: own.right - origin.left,
                bottom: own.bottom - origin.top };
        known.set(img, box);
      }
      if (box.right >= view.left && box.left <= view.right && box.bottom >= view.top && box.top <= view.bottom) {
        near.push(img);
      } else {
        hide(mark);
      }
    }
    return near;
  }

  // Lays the marks in view over what shows of their images: all boxes are measured before any
  // mark moves. Says whether one moved.
  function placeInView() {
    const origin = layer.getBoundingClientRect();
    const images = nearView(origin);
    const boxes = images.map(shownBox);
    let moved = false;
    images.forEach((img, i) => {
      const mark = marks.get(img);
      const box = boxes[i];
      if (box.right <= box.left || box.bottom <= box.top) {
        moved = hide(mark) || moved;
        return;
      }
      const [left, top, width, height] =
        [box.left - origin.left, box.top - origin.top, box.right - box.left, box.bottom - box.top];
      moved = lay(mark, [left, top, width, height].join(), {
        display: "block", left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`,
      }) || moved;
    });
    return moved;
  }

  // At most one placement a frame, however many scrolls and changes came in it. The marks are
  // followed a few frames past the last movement, so that a transition that starts a frame late
  // or runs on is followed to its end.
  const STILL_FRAMES = 3;
  let frame = 0;
  let still = 0;
  function placeSoon() {
    still = 0;
    if (!frame && open && !gone) frame = requestAnimationFrame(placeFrame);
  }
  function changed() {
    clipsKnown.clear();
    known.clear();
    floating.clear();
    inPane.clear();
    placeSoon();
  }
  function scrolled(event) {
    if (event.target instanceof Element) followPane(event.target);
    placeSoon();
  }
  function placeFrame() {
    frame = 0;
    if (!open || gone) return;
    keepShown();
    still = placeInView() ? 0 : still + 1;
    if (still < STILL_FRAMES) frame = requestAnimationFrame(placeFrame);
  }

  function offer(img) {
    const mark = document.createElement("div");
    mark.className = "mark";
    // Only the operator's own clicks tick and untick; whatever the page makes up does nothing.
    mark.addEventListener("click", (event) => {
      if (!event.isTrusted) return;
      event.preventDefault();
      event.stopPropagation();
      if (gone) return;
      if (contextGone()) {
        orphaned();
        return;
      }
      if (chosen.has(img)) {
        chosen.delete(img);
      } else if (chosen.size >= MAX_PHOTOS) {
        result.textContent = `En fazla ${MAX_PHOTOS} görsel seçilebilir.`;
        return;
      } else {
        chosen.add(img);
      }
      mark.style.borderStyle = "solid";
      mark.style.borderColor = chosen.has(img) ? CHOSEN : "transparent";
      result.textContent = "";
      showCount();
    });
    layer.appendChild(mark);
    marks.set(img, mark);
    inPane.clear();
  }

  // Offers the images not offered yet and keeps every mark over its image as the page moves.
  function scan() {
    if (!open || gone) return;
    for (const img of document.images) {
      if (!marks.has(img) && isCandidate(img)) offer(img);
    }
    placeSoon();
  }

  // Images that load, arrive or change their address after the picker opened are offered too.
  let pending = false;
  function scanSoon() {
    if (pending) return;
    pending = true;
    // A timer, not an animation frame: those wait while the tab is in the background.
    setTimeout(() => {
      pending = false;
      scan();
    }, 100);
  }
  const watcher = new MutationObserver(scanSoon);
  watcher.observe(document, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["src", "srcset", "width", "height", ...LAZY_SOURCES, ...LAZY_SOURCE_SETS],
  });
  // The page's layout may change without a scroll (a banner collapsing, a class set, content
  // arriving): the marks follow.
  const layoutWatcher = new MutationObserver(changed);
  layoutWatcher.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  const sizes = new ResizeObserver(changed);
  sizes.observe(document.documentElement);
  if (document.body) sizes.observe(document.body);
  // A transition or an animation of the page moves what follows it from its start to its end.
  const LAYOUT_EVENTS = ["transitionrun", "transitionend", "animationstart", "animationend"];
  document.addEventListener("load", scanSoon, true);
  document.addEventListener("error", scanSoon, true);
  addEventListener("resize", scanSoon);
  // Scrolling any container moves the images in it; its scroll events reach the document only
  // while capturing.
  document.addEventListener("scroll", scrolled, { capture: true, passive: true });
  for (const type of LAYOUT_EVENTS) document.addEventListener(type, changed, true);
  scan();

  // Now and then: whether the extension is still there.
  const checks = setInterval(() => {
    keepShown();
    if (!gone && contextGone()) orphaned();
  }, 1000);

  function stopFollowing() {
    watcher.disconnect();
    layoutWatcher.disconnect();
    sizes.disconnect();
    cancelAnimationFrame(frame);
    frame = 0;
    document.removeEventListener("load", scanSoon, true);
    document.removeEventListener("error", scanSoon, true);
    removeEventListener("resize", scanSoon);
    document.removeEventListener("scroll", scrolled, { capture: true });
    for (const type of LAYOUT_EVENTS) document.removeEventListener(type, changed, true);
  }

  // The extension was reloaded or removed: nothing can be sent from this bar any more, and what
  // was on its way may well have arrived. The bar says so and stays until it is dismissed or a
  // new picker opens.
  function orphaned() {
    if (gone) return;
    gone = true;
    stopFollowing();
    layer.remove();
    for (const control of [paper, perPage, sendButton]) control.disabled = true;
    result.textContent = sending
      ? `Eklentiyle bağlantı kesildi; ${sending} görsel uygulamaya ulaşmış olabilir. Sayfayı yenileyin.`
      : "Eklentiyle bağlantı kesildi; sayfayı yenileyin.";
    sending = 0;
  }

  function close() {
    if (!open) return;
    open = false;
    stopFollowing();
    guard.disconnect();
    clearInterval(checks);
    document.removeEventListener(OPENS, stepAside);
    host.remove();
    if (globalThis.vellumoPicker === picker) globalThis.vellumoPicker = null;
  }

  function stepAside() {
    if (contextGone()) close();
  }
  document.addEventListener(OPENS, stepAside);

  cancelButton.addEventListener("click", (event) => {
    if (event.isTrusted) close();
  });

  // The bridge takes a message of at most 8 MiB; 64 KiB of it are kept free for whatever the
  // browser's JSON writer does beyond what messageSize counts.
  const MESSAGE_LIMIT = 8388608 - 65536;

  // The size of a value as the bridge receives it: the browser writes it as UTF-8 JSON, as
  // JSON.stringify does except that "<", U+2028 and U+2029 become six-character \u escapes.
  function messageSize(value) {
    const text = JSON.stringify(value);
    const escaped = (text.match(/[<\u2028\u2029]/g) || []).length;
    return new TextEncoder().encode(text).length + 5 * escaped;
  }

  // Each photo in the least the job needs of it: an original can do without its preview.
  function entryOf(img, request) {
    const { preview, ...bare } = request;
    const least = request.quality === "original" ? bare : request;
    return { img, request, least, size: messageSize(least), fullSize: messageSize(request) };
  }

  // The photos that fit in one message, in their order: first every photo in its least form
  // until one does not fit, then previews put back, in order, where they still fit. The rest
  // waits for the next job.
  function fitted(room, entries) {
    const photos = [];
    for (const entry of entries) {
      const size = entry.size + (photos.length ? 1 : 0); // the comma between photos
      if (size > room) break;
      room -= size;
      photos.push(entry.least);
    }
    photos.forEach((photo, i) => {
      const more = entries[i].fullSize - entries[i].size;
      if (photo !== entries[i].request && more <= room) {
        photos[i] = entries[i].request;
        room -= more;
      }
    });
    return photos;
  }

  // An inline image with more data than the program takes as a preview: having no address to
  // fetch it from either, it cannot go in any job.
  function isTooLargeInline(img) {
    const src = img.currentSrc || img.src || "";
    return /^data:/i.test(src) && new TextEncoder().encode(src).length > PREVIEW_LIMIT;
  }

  // Marked and set aside, so it is not tried again.
  function setAside(img) {
    chosen.delete(img);
    marks.get(img).style.borderColor = LEFT_OUT;
    marks.get(img).style.borderStyle = "dashed";
  }

  // How long a send without an answer waits to see whether the extension went away.
  const GOING_MS = 1000;

  sendButton.addEventListener("click", (event) => {
    if (!event.isTrusted || gone) return;
    if (contextGone()) {
      orphaned();
      return;
    }
    const ticked = [...chosen].sort((a, b) =>
      a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);
    if (ticked.length === 0) return;
    const head = { version: 1, paper: paper.value, count: Number(perPage.value) };
    const room = MESSAGE_LIMIT - messageSize({ ...head, photos: [] });
    const entries = [];
    let refused = 0; // nothing of it the program takes
    let tooLarge = 0; // more than a job can carry
    for (const img of ticked) {
      const request = requestOf(img);
      const entry = request && entryOf(img, request);
      if (entry && entry.size <= room) {
        entries.push(entry);
        continue;
      }
      if (entry || isTooLargeInline(img)) tooLarge++;
      else refused++;
      setAside(img);
    }
    showCount();
    const leftOutNote = [
      refused ? `${refused} görselin adresi kabul edilmiyor; kırmızıyla işaretlendi.` : "",
      tooLarge ? `${tooLarge} görsel gönderilemeyecek kadar büyük; kırmızıyla işaretlendi.` : "",
    ].filter((note) => note).join(" ");
    if (entries.length === 0) {
      result.textContent = leftOutNote;
      return;
    }
    const photos = fitted(room, entries);
    const waiting = entries.length - photos.length;
    const waitingNote = waiting ? `${waiting} görsel bu gönderime sığmadı; seçili kaldı, yeniden Gönder'e basın.` : "";
    const job = { ...head, photos };
    // Until the bridge answers, the photos are still ticked: a second press would send them again.
    sendButton.disabled = true;
    sending = photos.length;
    result.textContent = `${photos.length} görsel gönderiliyor…`;
    const answer = (reply, waited = 0) => {
      if (gone) return;
      // No answer at all: the extension may be going away, which the page sees a moment later.
      // Then the job may well have reached the bridge before it went.
      if (!reply && waited < GOING_MS) {
        if (contextGone()) orphaned();
        else setTimeout(() => answer(reply, waited + 100), 100);
        return;
      }
      sending = 0;
      sendButton.disabled = false;
      if (!(reply && reply.ok)) {
        result.textContent = (reply && reply.error) || "Gönderilemedi.";
      } else if (!leftOutNote && waiting === 0) {
        close();
      } else {
        // What was sent is no longer ticked; what was left out stays marked, what waits ticked.
        for (const entry of entries.slice(0, photos.length)) {
          chosen.delete(entry.img);
          marks.get(entry.img).style.borderColor = "transparent";
        }
        showCount();
        result.textContent = [`${photos.length} görsel gönderildi.`, leftOutNote, waitingNote]
          .filter((note) => note)
          .join(" ");
      }
    };
    try {
      chrome.runtime.sendMessage({ kind: "job", job }, answer);
    } catch (error) {
      // Refused at once: nothing left the page.
      sending = 0;
      if (contextGone()) orphaned();
      else answer({ ok: false, error: error.message });
    }
  });
})();
