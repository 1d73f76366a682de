// The demo of the remote web application: what the native shell tells the
// page, the full-screen switch through the bound Player, and links that
// ask for new windows.
(() => {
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
    if (!window.kivo) {
      result.textContent = "no native bridge (window.kivo) in this browser";
      return;
    }
    try {
      await window.kivo.call("Player.SetFullscreen", want);
      on = want;
      document.body.classList.toggle("fullscreen", on);
      button.textContent = on ? "Leave full screen" : "Full screen";
      result.textContent = `Player.SetFullscreen(${want}): ok`;
    } catch (err) {
      result.textContent = `Player.SetFullscreen(${want}) failed: ${err && err.message ? err.message : err}`;
    }
  });

  // Long after the tap, so the request carries no user gesture: the shell
  // must not open anything for it.
  document.getElementById("scripted").addEventListener("click", () => {
    setTimeout(() => window.open("https://example.net/", "_blank"), 3000);
  });
})();
