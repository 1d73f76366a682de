// The helper a product's WebDriver test requires: a session of the standard
// client (selenium-webdriver) on the server that kivo-webdriver.js started,
// with the product as its browser. Everything of the client is re-exported.
//
//   const { session, By, until } = require("kivo-webdriver");
//   const driver = await session();          // starts the product
//   await driver.findElement(By.id("go")).click();
//   await driver.quit();                      // ends it
"use strict";
const fs = require("node:fs");
const webdriver = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

function need(name) {
  const v = process.env[name];
  if (!v) throw new Error(`kivo-webdriver: ${name} is not set: run the test through kivo-webdriver.js`);
  return v;
}

// A new session, and with it a new product process; `extra` capabilities
// are added to the kit's. (The client's Builder insists on a browser name,
// which here is the product's own; the session is made directly instead.)
async function session(extra = {}) {
  const capabilities = new webdriver.Capabilities({
    ...JSON.parse(need("KIVO_WEBDRIVER_CAPABILITIES")),
    ...extra,
  });
  const executor = new Executor(new HttpClient(need("KIVO_WEBDRIVER_URL")));
  const driver = webdriver.WebDriver.createSession(executor, capabilities);
  await driver.getSession();
  return driver;
}

// What the server and the product have written so far (the product's log
// and, with KIVO_TRACE=1 in its environment, the boundary trace).
function output() {
  return fs.readFileSync(need("KIVO_WEBDRIVER_LOG"), "utf8");
}

// Where the folder given to --serve is served, ending in "/".
function servedAt() {
  return need("KIVO_WEBDRIVER_SERVE_URL");
}

module.exports = { ...webdriver, session, output, servedAt };
