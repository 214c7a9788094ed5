// Lets the operator tick images on the page, then sends them as one browser job.
(() => {
  if (document.getElementById("vellumo-picker")) return;

  const PREVIEW_LIMIT = 750000;
  const MIN_SIDE = 60;

  // The original behind a result: a link's imgurl parameter, a link straight to an image file,
  // or the image itself when it is an ordinary web address.
  function originalOf(img) {
    const link = img.closest("a[href]");
    if (link) {
      try {
        const href = new URL(link.href, location.href);
        const imgurl = href.searchParams.get("imgurl");
        if (imgurl) return imgurl;
        if (/\.(jpe?g|png|webp|gif|avif)$/i.test(href.pathname)) return href.href;
      } catch (_) { /* not an address */ }
    }
    const src = img.currentSrc || img.src;
    return /^https?:/i.test(src) && !/\/images\?/.test(src) ? src : "";
  }

  // A preview the bridge accepts: an inline image or a thumbnail address.
  function previewOf(img) {
    const src = img.currentSrc || img.src || "";
    if (/^data:image\/(png|jpe?g|webp|gif|avif);base64,/i.test(src) && src.length <= PREVIEW_LIMIT) return src;
    if (/^https:\/\/[^/]+\/images\?/.test(src)) return src;
    return null;
  }

  function requestOf(img) {
    const url = originalOf(img);
    const preview = previewOf(img);
    const title = (img.alt || img.title || document.title || "").trim();
    const request = url ? { url, title, quality: "original" } : { url: "", title, quality: "unresolved" };
    if (preview) request.preview = preview;
    return request;
  }

  const images = [...document.images].filter((img) => {
    const box = img.getBoundingClientRect();
    return box.width >= MIN_SIDE && box.height >= MIN_SIDE && (originalOf(img) || previewOf(img));
  });
  const chosen = new Set();
  const marks = [];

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

  function close() {
    marks.forEach((mark) => mark.remove());
    bar.remove();
  }

  images.forEach((img) => {
    const box = img.getBoundingClientRect();
    const mark = document.createElement("div");
    mark.style.cssText =
      `position:absolute;z-index:2147483646;left:${box.left + scrollX}px;top:${box.top + scrollY}px;` +
      `width:${box.width}px;height:${box.height}px;box-sizing:border-box;border:3px solid transparent;cursor:pointer`;
    mark.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (chosen.has(img)) chosen.delete(img); else chosen.add(img);
      mark.style.borderColor = chosen.has(img) ? "#2f8cff" : "transparent";
      bar.querySelector("#vellumo-count").textContent = `${chosen.size} görsel`;
    });
    document.body.appendChild(mark);
    marks.push(mark);
  });

  bar.querySelector("#vellumo-cancel").addEventListener("click", close);
  bar.querySelector("#vellumo-send").addEventListener("click", () => {
    const photos = images.filter((img) => chosen.has(img)).slice(0, 100).map(requestOf);
    if (photos.length === 0) return;
    const job = {
      version: 1,
      paper: bar.querySelector("#vellumo-paper").value,
      count: Number(perPage.value),
      photos,
    };
    const result = bar.querySelector("#vellumo-result");
    result.textContent = "…";
    chrome.runtime.sendMessage({ kind: "job", job }, (reply) => {
      if (reply && reply.ok) {
        close();
      } else {
        result.textContent = (reply && reply.error) || "Gönderilemedi.";
      }
    });
  });
})();
