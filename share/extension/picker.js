// Lets the operator tick images on the page, then sends them as one browser job.
(() => {
  if (document.getElementById("vellumo-picker")) return;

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

  // The largest entry of a srcset: by width, else by density.
  function largestOf(srcset) {
    let best = null;
    let bestSize = -1;
    for (const entry of (srcset || "").split(/,\s+/)) {
      const [address, descriptor = "1x"] = entry.trim().split(/\s+/);
      if (!address) continue;
      const size = parseFloat(descriptor) * (/w$/.test(descriptor) ? 1 : 10000);
      if (size > bestSize) {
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

  const chosen = new Set();
  const marks = new Map(); // image → its mark

  const bar = document.createElement("div");
  bar.id = "vellumo-picker";
  bar.style.cssText =
    "position:fixed;z-index:2147483647;top:12px;right:12px;background:#1d2430;color:#fff;padding:10px 12px;" +
    "border-radius:8px;font:13px sans-serif;box-shadow:0 4px 16px rgba(0,0,0,.3);display:flex;gap:8px;align-items:center";
  bar.innerHTML =
    '<span id="vellumo-count">0 görsel</span>' +
    '<select id="vellumo-paper"><option>A3</option><option selected>A4</option><option>A5</option></select>' +
    '<select id="vellumo-per-page"></select>' +
    '<button id="vellumo-send">Gönder</button><button id="vellumo-cancel">Vazgeç</button>' +
    '<span id="vellumo-result"></span>';
  document.documentElement.appendChild(bar);
  const perPage = bar.querySelector("#vellumo-per-page");
  for (let n = 1; n <= 36; n++) perPage.add(new Option(`${n} / sayfa`, String(n), n === 1, n === 1));
  const result = bar.querySelector("#vellumo-result");

  function showCount() {
    bar.querySelector("#vellumo-count").textContent = `${chosen.size} görsel`;
  }

  function place(img, mark) {
    const box = img.getBoundingClientRect();
    mark.style.left = `${box.left + scrollX}px`;
    mark.style.top = `${box.top + scrollY}px`;
    mark.style.width = `${box.width}px`;
    mark.style.height = `${box.height}px`;
  }

  function offer(img) {
    const mark = document.createElement("div");
    mark.style.cssText =
      "position:absolute;z-index:2147483646;box-sizing:border-box;border:3px solid transparent;cursor:pointer";
    place(img, mark);
    mark.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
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
    document.body.appendChild(mark);
    marks.set(img, mark);
  }

  // Offers the images not offered yet and keeps every mark over its image as the page moves.
  function scan() {
    if (!bar.isConnected) return;
    for (const img of document.images) {
      const mark = marks.get(img);
      if (mark) place(img, mark);
      else if (isCandidate(img)) offer(img);
    }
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
  watcher.observe(document.documentElement, {
    childList: true,
    subtree: true,
    attributes: true,
    attributeFilter: ["src", "srcset", "width", "height", ...LAZY_SOURCES, ...LAZY_SOURCE_SETS],
  });
  document.addEventListener("load", scanSoon, true);
  document.addEventListener("error", scanSoon, true);
  addEventListener("resize", scanSoon);
  scan();

  function close() {
    watcher.disconnect();
    document.removeEventListener("load", scanSoon, true);
    document.removeEventListener("error", scanSoon, true);
    removeEventListener("resize", scanSoon);
    marks.forEach((mark) => mark.remove());
    bar.remove();
  }

  bar.querySelector("#vellumo-cancel").addEventListener("click", close);
  bar.querySelector("#vellumo-send").addEventListener("click", () => {
    const ticked = [...chosen].sort((a, b) =>
      a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);
    if (ticked.length === 0) return;
    const photos = [];
    const sent = [];
    let leftOut = 0;
    for (const img of ticked) {
      const request = requestOf(img);
      if (request) {
        photos.push(request);
        sent.push(img);
      } else {
        // Marked and set aside, so it is not tried again.
        leftOut++;
        chosen.delete(img);
        marks.get(img).style.borderColor = LEFT_OUT;
        marks.get(img).style.borderStyle = "dashed";
      }
    }
    showCount();
    const leftOutNote = leftOut ? `${leftOut} görselin adresi kabul edilmiyor; kırmızıyla işaretlendi.` : "";
    if (photos.length === 0) {
      result.textContent = leftOutNote;
      return;
    }
    const job = {
      version: 1,
      paper: bar.querySelector("#vellumo-paper").value,
      count: Number(perPage.value),
      photos,
    };
    result.textContent = "…";
    chrome.runtime.sendMessage({ kind: "job", job }, (reply) => {
      if (!(reply && reply.ok)) {
        result.textContent = (reply && reply.error) || "Gönderilemedi.";
      } else if (leftOut === 0) {
        close();
      } else {
        // What was sent is no longer ticked; what was left out stays marked.
        for (const img of sent) {
          chosen.delete(img);
          marks.get(img).style.borderColor = "transparent";
        }
        showCount();
        result.textContent = `${photos.length} görsel gönderildi. ${leftOutNote}`;
      }
    });
  });
})();
