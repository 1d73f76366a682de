// The product driven through WebDriver in the real engine, over the demo web
// application: one session (one product process) for the whole file, the
// steps in the order a user would take them; full screen comes last, as it
// hides the rest of the page.
"use strict";
const { describe, it, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const zlib = require("node:zlib");
const { session, output, servedAt, By, until } = require("kivo-webdriver");

// The pixels of a PNG (8-bit RGB or RGBA, not interlaced), unfiltered.
function decodePNG(buf) {
  assert.deepEqual([...buf.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], "PNG signature");
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString("latin1", at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "bit depth");
      assert.equal(body[12], 0, "interlace");
      channels = { 2: 3, 6: 4 }[body[9]];
      assert.ok(channels, `colour type ${body[9]}`);
    } else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      assert.notEqual(predictor, undefined, `filter ${filter}`);
      px[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, channels, px };
}

const traced = (name) =>
  output().split("\n").filter((l) => new RegExp(`^trace: call\\s+${name}\\b`).test(l)).length;

async function eventually(check, what, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) assert.fail(`not within ${ms} ms: ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe("vantoro-app over WebDriver", () => {
  let driver;
  before(async () => {
    if (process.env.VANTORO_LINKS_OPENED) fs.rmSync(process.env.VANTORO_LINKS_OPENED, { force: true });
    driver = await session();
    await driver.wait(until.elementLocated(By.id("fullscreen")), 15000);
  });
  after(async () => {
    if (driver) await driver.quit();
  });

  it("is a session of the product, on its own main page", async () => {
    const caps = await driver.getCapabilities();
    assert.equal(caps.get("browserName"), "Vantoro");
    assert.equal(caps.get("browserVersion"), "0.4");
    assert.equal(await driver.getTitle(), "Vantoro demo");
    assert.ok((await driver.getCurrentUrl()).startsWith(servedAt() + "?appv=0.4.0"));
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  it("shows the configuration global the shell put in the page", async () => {
    const app = await driver.executeScript("return window.__VANTORO_APP__");
    assert.equal(app.version, "0.4.0");
    assert.equal(app.platform, "ios");
    assert.equal(await driver.findElement(By.id("app")).getText(),
                 "version 0.4.0 on ios, native full screen");
  });

  it("navigates within the web application, and back", async () => {
    const home = await driver.getCurrentUrl();
    await driver.navigate().to(servedAt() + "index.html?appv=0.4.0&again=1");
    await driver.wait(until.urlContains("again=1"), 5000);
    // Every document of the application gets the global again.
    assert.equal(await driver.executeScript("return window.__VANTORO_APP__.version"), "0.4.0");
    await driver.navigate().back();
    await driver.wait(until.urlIs(home), 5000);
    await driver.wait(until.elementLocated(By.id("fullscreen")), 5000);
  });

  it("hands an https link to the desktop once and opens no second window", async () => {
    const before = traced("OpenURL");
    await driver.findElement(By.linkText("https link")).click();
    await eventually(() => traced("OpenURL") > before, "an OpenURL call");
    await driver.sleep(500);  // a second call would come as soon
    assert.equal(traced("OpenURL") - before, 1);
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    assert.ok((await driver.getCurrentUrl()).startsWith(servedAt()), "the page stayed");
    const opened = process.env.VANTORO_LINKS_OPENED;
    if (opened) {
      const lines = await eventually(
        () => fs.existsSync(opened) && fs.readFileSync(opened, "utf8").split("\n").filter(Boolean),
        "the desktop's link handler to run");
      assert.deepEqual(lines, ["https://example.org/"]);
    }
  });

  // Script dialogs are the session's: it reads them and answers them.
  for (const c of [
    { script: 'confirm("Leave the player?")', text: "Leave the player?", answer: "dismiss", seen: false },
    { script: 'confirm("Keep going?")', text: "Keep going?", answer: "accept", seen: true },
    { script: 'prompt("Your name?", "guest")', text: "Your name?", keys: "Ada", answer: "accept", seen: "Ada" },
    { script: 'prompt("Your name?", "guest")', text: "Your name?", answer: "dismiss", seen: null },
  ]) {
    it(`${c.script}: ${c.answer}${c.keys ? ` after typing ${c.keys}` : ""} → ${c.seen}`, async () => {
      await driver.executeScript(`window.__seen = undefined;
        setTimeout(() => { window.__seen = ${c.script}; }, 0);`);
      await driver.wait(until.alertIsPresent(), 5000);
      const dialog = await driver.switchTo().alert();
      assert.equal(await dialog.getText(), c.text);
      if (c.keys) await dialog.sendKeys(c.keys);
      await (c.answer === "accept" ? dialog.accept() : dialog.dismiss());
      assert.equal(await driver.executeScript("return window.__seen"), c.seen);
    });
  }

  it("types into the page's fields", async () => {
    await driver.executeScript(`const f = document.createElement("input");
      f.id = "typed"; document.body.prepend(f);`);
    const field = await driver.findElement(By.id("typed"));
    await field.sendKeys("héllo 42");
    assert.equal(await field.getAttribute("value"), "héllo 42");
    await driver.executeScript('document.getElementById("typed").remove()');
    assert.equal((await driver.findElements(By.id("typed"))).length, 0);
  });

  it("takes a screenshot that is a PNG of the page", async () => {
    const png = Buffer.from(await driver.takeScreenshot(), "base64");
    if (process.env.VANTORO_WEBDRIVER_SCREENSHOT) fs.writeFileSync(process.env.VANTORO_WEBDRIVER_SCREENSHOT, png);
    const image = decodePNG(png);
    const [w, h] = await driver.executeScript(
      "return [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]");
    assert.deepEqual([image.width, image.height], [w, h]);
    // Not one colour: the page's text and the player are in it. The demo's
    // background is its most common colour, and the button's text is dark.
    const counts = new Map();
    for (let i = 0; i < image.px.length; i += image.channels) {
      const key = (image.px[i] << 16) | (image.px[i + 1] << 8) | image.px[i + 2];
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    assert.ok(counts.size > 50, `${counts.size} colours`);
    const [top] = [...counts.entries()].sort((a, b) => b[1] - a[1]);
    assert.ok(top[1] < image.width * image.height * 0.95, "mostly one colour");
  });

  it("goes full screen through Player.SetFullscreen(true): the window turns landscape", async () => {
    const portrait = await driver.manage().window().getRect();
    assert.ok(portrait.height > portrait.width, JSON.stringify(portrait));
    await driver.findElement(By.id("fullscreen")).click();
    const result = await driver.findElement(By.id("result"));
    await driver.wait(until.elementTextIs(result, "Player.SetFullscreen(true): ok"), 5000);
    const rect = await eventually(async () => {
      const r = await driver.manage().window().getRect();
      return r.width > r.height && r;
    }, "a landscape window");
    assert.deepEqual([rect.width, rect.height], [portrait.height, portrait.width]);
  });
});

describe("vantoro-app started without --automation", () => {
  it("refuses the server's session, and says why", async () => {
    const caps = JSON.parse(process.env.KIVO_WEBDRIVER_CAPABILITIES);
    const options = { ...caps["webkitgtk:browserOptions"], args: ["--webkit"] };
    await assert.rejects(session({ "webkitgtk:browserOptions": options }),
                         { name: "SessionNotCreatedError" });
    await eventually(() => /kivo\[automation\] error: automation session \S+ refused: automation is not allowed/
                             .test(output()), "the refusal in the product's log");
  });
});
