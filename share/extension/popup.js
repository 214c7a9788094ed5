// Asks the bridge who it is: the application's version and whether the application is there.
chrome.runtime.sendNativeMessage("com.layvo.bridge", { type: "vellumo-ping" }, (reply) => {
  const state = document.getElementById("state");
  if (chrome.runtime.lastError || !reply || !reply.ok) {
    state.textContent = "Bağlantı yok: " + ((chrome.runtime.lastError && chrome.runtime.lastError.message) ||
                                           (reply && reply.error) || "yanıt gelmedi");
    return;
  }
  state.textContent = `Sürüm ${reply.version} · ` +
    (reply.desktopInstalled ? "uygulama kurulu" : "uygulama bulunamadı");
});
