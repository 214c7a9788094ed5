// Control+Shift+Y opens the picker on the page; the picked images go to the bridge as one job.
const HOST = "com.layvo.bridge";

chrome.commands.onCommand.addListener(async (command, tab) => {
  if (command !== "pick-images" || !tab || tab.id === undefined) return;
  try {
    await chrome.scripting.executeScript({ target: { tabId: tab.id }, files: ["picker.js"] });
  } catch (error) {
    console.warn("Vellumo: the picker cannot run on this page:", error);
  }
});

// The picker sends {kind: "job", job}; the bridge's reply goes back to it.
chrome.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (!message || message.kind !== "job") return false;
  chrome.runtime.sendNativeMessage(HOST, message.job, (reply) => {
    if (chrome.runtime.lastError) {
      sendResponse({ ok: false, error: chrome.runtime.lastError.message });
    } else {
      sendResponse(reply || { ok: false, error: "no reply" });
    }
  });
  return true; // the answer comes later
});
