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

  // Worth offering: big enough on the page and with some address of its own. Gives its box in the
  // window, or null.
  function candidateBox(img) {
    const box = img.getBoundingClientRect();
    const worth = box.width >= MIN_SIDE && box.height >= MIN_SIDE &&
      (img.closest("a[href]") || img.currentSrc || img.src || ownAddresses(img).length > 0);
    return worth ? box : null;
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
    .pulse { position: absolute; left: 0; top: 0; width: 1px; height: 1px; visibility: hidden; }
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
  const imageOf = new Map(); // mark → its image

  function showCount() {
    count.textContent = `${chosen.size} görsel`;
  }

  // The offered images in document order, so that the images a change can have moved are found
  // by halving rather than by looking at each.
  let order = [];
  let orderChanged = true;
  const FOLLOWING = Node.DOCUMENT_POSITION_FOLLOWING;
  const CONTAINED = Node.DOCUMENT_POSITION_CONTAINED_BY;
  function firstWhere(test) {
    let low = 0;
    let high = order.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (test(order[middle])) high = middle;
      else low = middle + 1;
    }
    return low;
  }
  const positions = new Map(); // an offered image → where it is in the order
  let positionsKnown = true;
  function positionOf(img) {
    if (!positionsKnown) {
      positionsKnown = true;
      positions.clear();
      order.forEach((each, i) => positions.set(each, i));
    }
    return positions.get(img);
  }
  // Where the images inside the node and after it begin, and where those after it begin.
  function atOrAfter(node) {
    const at = positionOf(node);
    return at !== undefined ? at : firstWhere((img) => (node.compareDocumentPosition(img) & FOLLOWING) !== 0);
  }
  function after(node) {
    const at = positionOf(node);
    return at !== undefined ? at + 1
      : firstWhere((img) => (node.compareDocumentPosition(img) & (FOLLOWING | CONTAINED)) === FOLLOWING);
  }
  // Images came or went: the order is made again.
  function sortImages() {
    orderChanged = false;
    resort = true;
    positionsKnown = false;
    order = [];
    for (const img of document.images) {
      if (marks.has(img)) order.push(img);
    }
    inPane.clear();
  }
  // A new image goes in where it belongs.
  function insertImage(img, box) {
    if (orderChanged) return;
    order.splice(firstWhere((other) => (img.compareDocumentPosition(other) & FOLLOWING) !== 0), 0, img);
    positionsKnown = false;
    if (resort) return;
    let low = 0;
    let high = byTop.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (known.get(byTop[middle]).top < box.top) low = middle + 1;
      else high = middle;
    }
    byTop.splice(low, 0, img);
    tallest = Math.max(tallest, box.bottom - box.top);
  }

  // Computed styles asked for in this frame: many images share the boxes they lie in.
  let styles = new Map();
  function styleOf(element) {
    if (!styles.has(element)) styles.set(element, getComputedStyle(element));
    return styles.get(element);
  }

  // Cuts the box down to what an element shows of its content, on the sides where it clips what
  // overflows (a scrolled or hidden overflow).
  // Each container's showing area is measured once a frame, however many images it clips.
  let areas = new Map();
  function clipBy({ element, clipsX, clipsY }, box) {
    if (!areas.has(element)) {
      const outer = element.getBoundingClientRect();
      const left = outer.left + element.clientLeft;
      const top = outer.top + element.clientTop;
      areas.set(element, { left, top, right: left + element.clientWidth, bottom: top + element.clientHeight });
    }
    const area = areas.get(element);
    if (clipsX) {
      box.left = Math.max(box.left, area.left);
      box.right = Math.min(box.right, area.right);
    }
    if (clipsY) {
      box.top = Math.max(box.top, area.top);
      box.bottom = Math.min(box.bottom, area.bottom);
    }
  }

  // Boxes whose overflow setting clips nothing.
  const BOXLESS = /^(?:inline|contents|none|table-(?:row|column|header|footer).*)$/;

  // The scrolled or clipping containers that an image shows through. Only the containers the
  // image is laid out in clip it: one placed absolutely skips the unpositioned ones, a fixed one
  // none. Styles do not change as the page scrolls, so they are read again only after a change
  // around the image.
  const clipsKnown = new Map();
  function clipsOf(img) {
    if (clipsKnown.has(img)) return clipsKnown.get(img);
    const clips = [];
    const root = document.documentElement;
    // The body's overflow is the window's unless the root sets its own.
    const rootStyle = styleOf(root);
    const bodyClips = rootStyle.overflowX !== "visible" || rootStyle.overflowY !== "visible";
    let placed = styleOf(img).position;
    for (let element = img.parentElement; element && element !== root && placed !== "fixed";
         element = element.parentElement) {
      if (placed === "sticky") floating.add(img);
      const style = styleOf(element);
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

  // Each image's box in the layer (the document's coordinates) when last measured. The window's
  // scroll moves images and layer alike, and a pane's scroll moves the images in it by as much,
  // so a scroll shifts known boxes instead of measuring them again. A change of the page measures
  // only what it can have moved (see below).
  const known = new Map();
  const stale = new Set(); // boxes a change may have moved: measured near the view, the rest a few a frame
  const recheck = new Set(); // images measured again in this frame if they are near the view
  const reclip = new Set(); // images whose known box holds but not what of it shows
  const panes = new Map(); // a scrolled pane → the scroll offsets that the known boxes agree with
  const floating = new Set(); // images in fixed or sticky boxes, which move as the page scrolls

  function measure(img, origin) {
    const own = img.getBoundingClientRect();
    const box = { left: own.left - origin.left, top: own.top - origin.top, right: own.right - origin.left,
                  bottom: own.bottom - origin.top };
    const was = known.get(img);
    if (!was || was.top !== box.top || was.bottom !== box.bottom) resort = true;
    known.set(img, box);
    stale.delete(img);
    unknown.delete(img);
    return box;
  }

  function shift(box, dx, dy) {
    box.left += dx;
    box.right += dx;
    box.top += dy;
    box.bottom += dy;
    if (dy) resort = true;
  }

  function forget(img) {
    known.delete(img);
    unknown.add(img);
  }

  // The offered images with known boxes by the tops of those boxes, so that the ones near the
  // view are found without looking at each; put in order again once boxes moved.
  const unknown = new Set(); // offered images whose boxes are not known
  let byTop = [];
  let tallest = 0;
  let resort = true;
  function sortByTop() {
    resort = false;
    byTop = order.filter((img) => known.has(img));
    byTop.sort((a, b) => known.get(a).top - known.get(b).top);
    tallest = 0;
    for (const img of byTop) tallest = Math.max(tallest, known.get(img).bottom - known.get(img).top);
  }
  function nearImages(view, origin) {
    const near = new Set();
    for (const img of unknown) {
      if (img.isConnected) measure(img, origin);
    }
    for (const img of floating) {
      if (img.isConnected && meets(measure(img, origin), view)) near.add(img);
    }
    if (resort) sortByTop();
    let low = 0;
    let high = byTop.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (known.get(byTop[middle]).top < view.top - tallest) low = middle + 1;
      else high = middle;
    }
    for (let i = low; i < byTop.length; i++) {
      const box = known.get(byTop[i]);
      if (box.top > view.bottom) break;
      if (meets(box, view) && !floating.has(byTop[i])) near.add(byTop[i]);
    }
    return near;
  }
  const meets = (box, view) =>
    box.right >= view.left && box.left <= view.right && box.bottom >= view.top && box.top <= view.bottom;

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
    const sorted = !resort;
    let shifted = 0;
    for (const img of imagesIn(pane)) {
      // What of it the pane shows changed, not where it is.
      reclip.add(img);
      const box = known.get(img);
      if (!box) continue;
      if (was) {
        shift(box, was[0] - now[0], was[1] - now[1]);
        shifted++;
      } else {
        forget(img);
      }
    }
    // All the images moved alike: their order by their tops holds.
    if (sorted && shifted === byTop.length) resort = false;
  }

  // How far a change inside the element can have moved the images after it: to the end of the
  // first box around it whose size it left as it was (or that lies outside the flow), else to the
  // end of the document. A box seen for the first time has no size to compare with.
  const REPLACED = /^(?:IMG|VIDEO|CANVAS|IFRAME|EMBED|OBJECT|INPUT|SELECT|TEXTAREA)$/;
  let sizes = new WeakMap();
  let reached = new Map(); // in this frame: a box → how far a change inside it reaches
  function reach(element) {
    const passed = [];
    const found = (end) => {
      for (const box of passed) reached.set(box, end);
      return end;
    };
    for (let box = element; box && box !== document.documentElement; box = box.parentElement) {
      if (!(box instanceof HTMLElement)) continue;
      // Its size was compared in this frame already, and is now on record.
      if (reached.has(box)) return found(reached.get(box));
      passed.push(box);
      let size;
      let was = sizes.get(box);
      if (box.tagName === "IMG") {
        // Its box says all: an image that loaded into the size it was given moved nothing.
        const own = box.getBoundingClientRect();
        size = [own.width, own.height];
        const last = known.get(box);
        if (!was && last) was = [last.right - last.left, last.bottom - last.top];
      } else {
        const style = styleOf(box);
        // An inline box can change the lines it lies on and keep its own size.
        if (style.display === "contents" || (style.display === "inline" && !REPLACED.test(box.tagName))) continue;
        if (style.position === "absolute" || style.position === "fixed") return found(after(box));
        size = [box.offsetWidth, box.offsetHeight];
      }
      sizes.set(box, size);
      if (was && (size[0] || size[1]) && was[0] === size[0] && was[1] === size[1]) return found(after(box));
    }
    return found(order.length);
  }

  // The page's changes since the last frame, taken in the next one, when the layout is settled.
  let records = [];
  let changedNodes = [];
  let everything = false;
  // Whether images came or went: the order is made again.
  const bearsImages = (node) => node.nodeType === Node.ELEMENT_NODE &&
    (node.nodeName === "IMG" || node.getElementsByTagName("img").length > 0);
  function layoutChanged(list) {
    for (const record of list) {
      if (record.target === host) continue;
      records.push(record);
      if (!orderChanged && record.type === "childList" &&
          ([...record.addedNodes].some(bearsImages) || [...record.removedNodes].some(bearsImages))) {
        orderChanged = true;
      }
    }
    placeSoon();
  }
  function nodeChanged(event) {
    const node = event.target;
    // A style sheet that comes late can change any box.
    if (node instanceof HTMLLinkElement || node instanceof HTMLStyleElement) everything = true;
    else if (node instanceof Element) changedNodes.push(node);
    placeSoon();
  }
  function everythingChanged() {
    everything = true;
    placeSoon();
  }

  // Elements in a running animation or transition that can move boxes → where they were in the
  // last frame. An animation that has finished, is paused or holds its last frame moves nothing;
  // nor does one of colours, shadows or opacity alone, as the fading in of an image.
  const live = new Map();
  const UNMOVING = new RegExp("^(?:opacity|visibility|color|filter|backdrop-filter|(?:box|text)-shadow|" +
    "background(?:-color|-image|-position|-size)?|outline(?:-color|-width|-offset)?|" +
    "border(?:-(?:top|right|bottom|left))?-color|fill|stroke|caret-color|accent-color|" +
    "text-decoration-color|column-rule-color|offset|easing|composite|computed-offset)$");
  const movesKnown = new WeakMap();
  function moves(animation) {
    if (!movesKnown.has(animation)) {
      const properties = typeof animation.transitionProperty === "string" ? [animation.transitionProperty]
        : animation.effect && animation.effect.getKeyframes
          ? animation.effect.getKeyframes().flatMap((keyframe) => Object.keys(keyframe))
            .map((name) => name.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`))
          : ["all"];
      movesKnown.set(animation, properties.some((name) => !UNMOVING.test(name)));
    }
    return movesKnown.get(animation);
  }
  const movingNow = (element) =>
    element.getAnimations().some((animation) =>
      (animation.playState === "running" || animation.pending) && moves(animation));
  // Looked at in the next placement, when the styles are settled: asking for an element's
  // animations in the event would make the browser work out its styles before their time.
  const started = new Set();
  function follow(element) {
    if (element instanceof Element && !live.has(element) && movingNow(element)) live.set(element, null);
  }
  function animated(event) {
    if (event.type === "transitionrun" && UNMOVING.test(event.propertyName)) return;
    started.add(event.target);
    placeSoon();
  }
  // Animations that run without telling: those started before the picker opened, or by a script.
  let lookForAnimations = true;
  function findAnimations() {
    lookForAnimations = false;
    for (const animation of document.getAnimations()) {
      if (animation.effect && animation.effect.target) follow(animation.effect.target);
    }
  }

  // The spans of the document order that the changes can have moved, each [from, to).
  function changedSpans(origin) {
    const spans = [];
    if (everything) {
      everything = false;
      records = [];
      changedNodes = [];
      sizes = new WeakMap();
      clipsKnown.clear();
      floating.clear();
      spans.push([0, order.length]);
    }
    // Styles within what changed may have changed too: how the images there are clipped is read again.
    const restyled = (from, to) => {
      for (let i = from; i < to; i++) {
        clipsKnown.delete(order[i]);
        floating.delete(order[i]);
        recheck.add(order[i]);
      }
    };
    const seen = new Set(); // an element whose attributes or text changed, once whatever changed
    for (const record of records) {
      const target = record.target;
      if (!target.isConnected) continue;
      if (record.type === "characterData") {
        const element = target.parentElement;
        if (element && !seen.has(element)) {
          seen.add(element);
          spans.push([atOrAfter(element), reach(element)]);
        }
        continue;
      }
      if (record.type === "attributes") {
        if (seen.has(target)) continue;
        seen.add(target);
        const from = atOrAfter(target);
        restyled(from, after(target));
        spans.push([from, reach(target)]);
        continue;
      }
      // What came in moved what follows it; so did what went out. What comes in together lies
      // side by side.
      let from = order.length;
      const added = [...record.addedNodes].filter((node) => node.isConnected);
      if (added.length) {
        from = atOrAfter(added[0]);
        restyled(from, after(added[added.length - 1]));
      }
      if (record.removedNodes.length) {
        const next = record.nextSibling;
        const previous = record.previousSibling;
        from = Math.min(from, next && next.isConnected ? atOrAfter(next)
          : previous && previous.isConnected ? after(previous) : atOrAfter(target));
      }
      spans.push([from, reach(target)]);
    }
    records = [];
    if (lookForAnimations) findAnimations();
    for (const element of started) follow(element);
    started.clear();
    // An image not offered yet has no size on record to tell whether its loading moved anything:
    // all that follows the first of them is looked at once, at both ends.
    let first = null;
    for (const node of changedNodes) {
      if (!node.isConnected) continue;
      if (positionOf(node) !== undefined) spans.push([atOrAfter(node), reach(node)]);
      else if (!first || (node.compareDocumentPosition(first) & FOLLOWING)) first = node;
    }
    if (first) spans.push([atOrAfter(first), order.length]);
    changedNodes = [];
    for (const [element, was] of live) {
      if (!element.isConnected || !movingNow(element)) {
        // It came to rest: where it ended is measured like any other change.
        live.delete(element);
        if (element.isConnected) spans.push([atOrAfter(element), reach(element)]);
        continue;
      }
      const own = element.getBoundingClientRect();
      const now = [own.left - origin.left, own.top - origin.top, own.width, own.height];
      live.set(element, now);
      if (was && now.every((value, i) => value === was[i])) continue;
      // It moved or changed its size: the images in it move with it, those near the view are
      // measured, and it may push what follows it.
      const end = after(element);
      for (let i = atOrAfter(element); i < end; i++) {
        const box = known.get(order[i]);
        if (box && was) shift(box, now[0] - was[0], now[1] - was[1]);
        recheck.add(order[i]);
      }
      const to = reach(element);
      if (to > end) spans.push([end, to]);
    }
    return spans;
  }

  // Images from `from` to `to` may have moved, all alike as in the flow of a page. The first and
  // the last with a known box are measured: where neither moved, nothing between them did; else
  // the others are taken to have moved as far as the first until they are measured in their turn.
  function moveSpan(from, to, origin) {
    // Images in fixed or sticky boxes are measured anyway and show nothing of the flow.
    const inFlow = (i) => known.has(order[i]) && !floating.has(order[i]);
    let first = from;
    while (first < to && !inFlow(first)) first++;
    let last = to - 1;
    while (last > first && !inFlow(last)) last--;
    if (first >= to) return;
    const probe = (img) => {
      const was = known.get(img);
      const now = measure(img, origin);
      recheck.add(img);
      return [now.left - was.left, now.top - was.top];
    };
    const [dx, dy] = probe(order[first]);
    if (last === first) return;
    const [lastX, lastY] = probe(order[last]);
    if (!dx && !dy && !lastX && !lastY) return;
    for (let i = first + 1; i < last; i++) {
      const box = known.get(order[i]);
      if (!box) continue;
      if (dx || dy) shift(box, dx, dy);
      stale.add(order[i]);
    }
  }

  function moveSpans(spans, origin) {
    if (spans.length === 0) return;
    const cuts = [...new Set(spans.flat())].sort((a, b) => a - b);
    for (let c = 0; c + 1 < cuts.length; c++) {
      const from = cuts[c];
      const to = cuts[c + 1];
      if (spans.some(([a, b]) => a <= from && to <= b)) moveSpan(from, to, origin);
    }
  }

  // What of the image shows through its containers, in the layer: of its box as it is now, or of
  // the one given.
  function shownBox(img, origin, own = measure(img, origin)) {
    const clips = clipsOf(img);
    const box = { left: own.left + origin.left, top: own.top + origin.top, right: own.right + origin.left,
                  bottom: own.bottom + origin.top };
    for (const clip of clips) clipBy(clip, box);
    return { left: box.left - origin.left, top: box.top - origin.top, right: box.right - origin.left,
             bottom: box.bottom - origin.top };
  }

  // Where each mark was last laid, so that a mark is only touched when its image moved.
  const laid = new Map();
  const shown = new Set(); // the marks laid where they show
  function lay(mark, where, style) {
    if (laid.get(mark) === where) return false;
    laid.set(mark, where);
    if (where) shown.add(mark);
    else shown.delete(mark);
    Object.assign(mark.style, style);
    return true;
  }
  const hide = (mark) => lay(mark, "", { display: "none" });

  // Boxes that a change may have moved and that lie away from the view are measured in the time
  // left of this much a frame, so that none stays wrong for long.
  const AUDIT_MS = 0.5;
  // And a few of the images near the view are measured again each frame in turn, against what
  // moves them unseen.
  const RECHECKS = 8;
  let turn = 0;

  // Lays the marks of the images in or near the view (half a window around it) over what shows
  // of their images; the others wait hidden. All boxes are measured before any mark moves. Says
  // whether one moved.
  function placeInView(origin) {
    for (const pane of panes.keys()) {
      if (pane.isConnected) followPane(pane);
      else panes.delete(pane);
    }
    const x = innerWidth / 2;
    const y = innerHeight / 2;
    const view = { left: -origin.left - x, top: -origin.top - y, right: x - origin.left + innerWidth,
                   bottom: y - origin.top + innerHeight };
    const nearby = nearImages(view, origin);
    const near = [...nearby];
    const away = [...shown].filter((mark) => !nearby.has(imageOf.get(mark)));
    for (let n = 0; n < Math.min(RECHECKS, near.length); n++) recheck.add(near[turn++ % near.length]);
    // A mark already laid stays where it is unless its image may have moved.
    const boxes = near.map((img) => {
      if (stale.has(img) || recheck.has(img) || floating.has(img) || !laid.get(marks.get(img))) {
        return shownBox(img, origin);
      }
      return reclip.has(img) ? shownBox(img, origin, known.get(img)) : null;
    });
    recheck.clear();
    reclip.clear();
    const until = performance.now() + AUDIT_MS;
    for (const img of stale) {
      if (performance.now() > until) break;
      if (img.isConnected) measure(img, origin);
      else stale.delete(img);
    }
    let moved = false;
    layer.append(...unborn.splice(0));
    for (const mark of away) moved = hide(mark) || moved;
    near.forEach((img, i) => {
      const mark = marks.get(img);
      const box = boxes[i];
      if (!box) return;
      if (box.right <= box.left || box.bottom <= box.top) {
        moved = hide(mark) || moved;
        return;
      }
      const [left, top, width, height] = [box.left, box.top, box.right - box.left, box.bottom - box.top];
      moved = lay(mark, [left, top, width, height].join(), {
        display: "block", left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`,
      }) || moved;
    });
    return moved;
  }

  // At most one placement a frame, however many scrolls and changes came in it. The marks are
  // followed a few frames past the last movement, so that a transition that starts a frame late
  // or runs on is followed to its end; and on while an animation runs or a moved box waits.
  const STILL_FRAMES = 3;
  let frame = 0;
  let due = false; // a placement is on its way
  let beaten = 0; // when the pulse last changed
  let still = 0;
  function placeSoon() {
    still = 0;
    placeNext();
  }
  function placeNext() {
    // A pulse lost on a page that took the picker away for the moment is given again.
    if (!open || gone || (due && (frame || performance.now() - beaten < 200))) return;
    due = true;
    frame = requestAnimationFrame(beat);
  }
  // The placement runs once the browser has laid the frame out, so that it reads settled boxes
  // instead of making the browser lay the page out before its time: the browser reports a change
  // of size after its layout, and a small element of the picker's own changes its size for that.
  const pulse = document.createElement("div");
  pulse.className = "pulse";
  root.append(pulse);
  let pulseWidth = 1;
  function beat() {
    frame = 0;
    beaten = performance.now();
    pulseWidth = 3 - pulseWidth;
    pulse.style.width = `${pulseWidth}px`;
  }
  const afterLayout = new ResizeObserver(placeFrame);
  afterLayout.observe(pulse);
  function placeFrame() {
    due = false;
    if (!open || gone) return;
    keepShown();
    styles = new Map();
    areas = new Map();
    reached = new Map();
    if (scanDue) scan();
    if (orderChanged) sortImages();
    const origin = layer.getBoundingClientRect();
    moveSpans(changedSpans(origin), origin);
    still = placeInView(origin) || stale.size || live.size ? 0 : still + 1;
    if (still < STILL_FRAMES) placeNext();
  }
  function scrolled(event) {
    if (event.target instanceof Element) followPane(event.target);
    placeSoon();
  }

  // New marks join the layer with the placement's other changes, after all it reads.
  const unborn = [];
  function offer(img, box) {
    const mark = document.createElement("div");
    mark.className = "mark";
    unborn.push(mark);
    marks.set(img, mark);
    imageOf.set(mark, img);
    known.set(img, box);
    insertImage(img, box);
    inPane.clear();
  }

  // Only the operator's own clicks tick and untick; whatever the page makes up does nothing.
  layer.addEventListener("click", (event) => {
    const img = imageOf.get(event.target);
    if (!img || !event.isTrusted) return;
    event.preventDefault();
    event.stopPropagation();
    if (gone) return;
    if (contextGone()) {
      orphaned();
      return;
    }
    const mark = marks.get(img);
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

  // Offers the images not offered yet and keeps every mark over its image as the page moves.
  // Past the first look, a placement looks at new images for this long at most and goes on from
  // there in the next one.
  const SCAN_MS = 1;
  let scanned = 0;
  function scan(limit = SCAN_MS) {
    scanDue = false;
    if (!open || gone) return;
    const until = performance.now() + limit;
    const images = document.images;
    let origin = null;
    for (let n = 0, count = images.length; n < count; n++) {
      const at = (scanned + n) % count;
      const img = images[at];
      if (marks.has(img)) continue;
      if (performance.now() > until) {
        scanned = at;
        scanDue = true;
        break;
      }
      const box = candidateBox(img);
      if (!box) continue;
      origin = origin || layer.getBoundingClientRect();
      offer(img, { left: box.left - origin.left, top: box.top - origin.top, right: box.right - origin.left,
                   bottom: box.bottom - origin.top });
    }
    placeSoon();
  }

  // Images that load, arrive or change their address after the picker opened are offered too,
  // at most every tenth of a second, in the next placement; in a tab in the background, which
  // has none, at once.
  let pending = false;
  let scanDue = false;
  function scanSoon() {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      if (document.hidden) {
        scan(Infinity);
      } else {
        scanDue = true;
        placeSoon();
      }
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
  const layoutWatcher = new MutationObserver(layoutChanged);
  layoutWatcher.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  function loaded(event) {
    nodeChanged(event);
    scanSoon();
  }
  function resized() {
    everythingChanged();
    scanSoon();
  }
  // A transition or an animation of the page moves what is in it, and maybe what follows it.
  const ANIMATION_STARTS = ["transitionrun", "animationstart", "animationiteration"];
  const ANIMATION_ENDS = ["transitionend", "transitioncancel", "animationend", "animationcancel"];
  document.addEventListener("load", loaded, true);
  document.addEventListener("error", loaded, true);
  document.addEventListener("contentvisibilityautostatechange", nodeChanged, true);
  if (document.fonts) document.fonts.addEventListener("loadingdone", everythingChanged);
  addEventListener("resize", resized);
  // Scrolling any container moves the images in it; its scroll events reach the document only
  // while capturing.
  document.addEventListener("scroll", scrolled, { capture: true, passive: true });
  for (const type of ANIMATION_STARTS) document.addEventListener(type, animated, true);
  for (const type of ANIMATION_ENDS) document.addEventListener(type, placeSoon, true);
  scan(Infinity);

  // Now and then: whether the extension is still there, and animations that began unannounced.
  const checks = setInterval(() => {
    keepShown();
    if (gone) return;
    if (contextGone()) {
      orphaned();
    } else {
      lookForAnimations = true;
      placeSoon();
    }
  }, 1000);

  function stopFollowing() {
    watcher.disconnect();
    layoutWatcher.disconnect();
    afterLayout.disconnect();
    cancelAnimationFrame(frame);
    document.removeEventListener("load", loaded, true);
    document.removeEventListener("error", loaded, true);
    document.removeEventListener("contentvisibilityautostatechange", nodeChanged, true);
    if (document.fonts) document.fonts.removeEventListener("loadingdone", everythingChanged);
    removeEventListener("resize", resized);
    document.removeEventListener("scroll", scrolled, { capture: true });
    for (const type of ANIMATION_STARTS) document.removeEventListener(type, animated, true);
    for (const type of ANIMATION_ENDS) document.removeEventListener(type, placeSoon, true);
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
