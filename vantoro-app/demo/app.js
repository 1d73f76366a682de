// The demo of the remote web application: what the native shell tells the
// page, the full-screen switch through the bound Player of the generated
// module, and links that ask for new windows.
import { available, isCallError } from "kivo-runtime";
import { Player } from "./vantoro.js";

const app = window.__VANTORO_APP__;
const appLine = document.getElementById("app");
if (app) {
  appLine.textContent = `version ${app.version} on ${app.platform}` +
    (app.nativeFullscreen ? ", native full screen" : "");
}

const button = document.getElementById("fullscreen");
const result = document.getElementById("result");
let on = false;
button.addEventListener("click", async () => {
  const want = !on;
  if (!available()) {
    result.textContent = "no native bridge (window.kivo) in this browser";
    return;
  }
  try {
    await Player.setFullscreen(want);
    on = want;
    document.body.classList.toggle("fullscreen", on);
    button.textContent = on ? "Leave full screen" : "Full screen";
    result.textContent = `Player.SetFullscreen(${want}): ok`;
  } catch (err) {
    // A CallError carries the native method's own failure text.
    const why = isCallError(err) ? err.message : String(err && err.message ? err.message : err);
    result.textContent = `Player.SetFullscreen(${want}) failed: ${why}`;
  }
});

// Long after the tap, so the request carries no user gesture: the shell
// must not open anything for it.
document.getElementById("scripted").addEventListener("click", () => {
  setTimeout(() => window.open("https://example.net/", "_blank"), 3000);
});
