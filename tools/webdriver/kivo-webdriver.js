#!/usr/bin/env node
// Runs a product's WebDriver tests against the product in the real engine.
//
//   node kivo-webdriver.js --binary PRODUCT [--arg ARG]... [--env NAME=VALUE]...
//        [--serve DIR] [--capabilities JSON] [--driver PATH] -- TEST.js...
//
// Starts WebKitWebDriver on a free loopback port (its log, with the
// product's own output, goes to standard error and to a file), optionally
// serves DIR over HTTP on another loopback port, and runs the test files
// with node's test runner, one at a time. Each session a test opens starts
// the product afresh: the server launches PRODUCT with "--automation" and
// the ARGs, in the environment given by --env ("@SERVE_URL@" in a value is
// the address DIR is served at). The tests find everything in their
// environment, read by the helper module "kivo-webdriver" (lib/):
//   KIVO_WEBDRIVER_URL           the server's address
//   KIVO_WEBDRIVER_CAPABILITIES  the capabilities a session asks for (JSON)
//   KIVO_WEBDRIVER_LOG           the file the server's and product's output goes to
//   KIVO_WEBDRIVER_SERVE_URL     where DIR is served (with --serve)
// The exit status is the test runner's; every process started here is ended.
"use strict";
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");

function fail(text) {
  process.stderr.write(`kivo-webdriver: ${text}\n`);
  process.exit(2);
}

function parse(argv) {
  const o = { args: [], env: [], tests: [], driver: "WebKitWebDriver", capabilities: {} };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) fail(`${a} needs a value`);
      return argv[++i];
    };
    if (a === "--") {
      o.tests.push(...argv.slice(i + 1));
      break;
    } else if (a === "--binary") o.binary = value();
    else if (a === "--arg") o.args.push(value());
    else if (a === "--env") o.env.push(value());
    else if (a === "--serve") o.serve = value();
    else if (a === "--driver") o.driver = value();
    else if (a === "--capabilities") {
      try {
        o.capabilities = JSON.parse(value());
      } catch (e) {
        fail(`--capabilities is not JSON: ${e.message}`);
      }
    } else fail(`unknown option ${a}`);
  }
  if (!o.binary) fail("--binary PRODUCT is required");
  if (!o.tests.length) fail("no test files after --");
  return o;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json", ".png": "image/png", ".svg": "image/svg+xml",
  ".ts": "text/plain; charset=utf-8", ".ico": "image/x-icon", ".webp": "image/webp",
};

// A static file server for the product's web application, on loopback.
function serve(dir) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    let rel;
    try {
      rel = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    let file = path.join(root, path.normalize(rel));
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, "index.html");
    fs.readFile(file, (err, body) => {
      if (err) {
        res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
        return;
      }
      const type = types[path.extname(file).toLowerCase()] || "application/octet-stream";
      res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" }).end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

async function ready(url, child, seconds) {
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    if (child.exitCode !== null) return false;
    try {
      const r = await fetch(`${url}/status`);
      if (r.ok && (await r.json()).value?.ready) return true;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

async function main() {
  const o = parse(process.argv.slice(2));
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY)
    fail("no display: run the tests under one (xvfb-run -a ctest ...)");
  const binary = path.resolve(o.binary);
  if (!fs.existsSync(binary)) fail(`no product at ${binary}`);

  const work = fs.mkdtempSync(path.join(os.tmpdir(), "kivo-webdriver-"));
  const logFile = path.join(work, "driver.log");
  const log = fs.openSync(logFile, "a");

  let server = null;
  let serveURL = "";
  if (o.serve) {
    server = await serve(o.serve);
    serveURL = `http://127.0.0.1:${server.address().port}/`;
  }
  const productEnv = {};
  for (const e of o.env) {
    const eq = e.indexOf("=");
    if (eq <= 0) fail(`--env ${e}: not NAME=VALUE`);
    productEnv[e.slice(0, eq)] = e.slice(eq + 1).replaceAll("@SERVE_URL@", serveURL);
  }

  // The product is the server's child and inherits its environment; both
  // are in a process group of their own, ended as one.
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driver = spawn(o.driver, [`--host=127.0.0.1`, `--port=${port}`], {
    env: { ...process.env, ...productEnv },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  driver.on("error", (e) => fail(`cannot start ${o.driver}: ${e.message}`));
  for (const stream of [driver.stdout, driver.stderr]) {
    stream.on("data", (chunk) => {
      fs.writeSync(log, chunk);
      process.stderr.write(chunk);
    });
  }
  const stop = () => {
    try {
      process.kill(-driver.pid, "SIGTERM");
    } catch {}
    if (server) server.close();
  };
  process.on("exit", stop);
  for (const sig of ["SIGINT", "SIGTERM"]) process.on(sig, () => process.exit(1));
  if (!(await ready(url, driver, 15))) {
    stop();
    fail(`${o.driver} did not come up on ${url}`);
  }

  const capabilities = { ...o.capabilities };
  capabilities["webkitgtk:browserOptions"] = {
    ...(o.capabilities["webkitgtk:browserOptions"] || {}),
    binary,
    args: ["--automation", ...o.args],
  };
  const here = __dirname;
  const nodePath = [path.join(here, "lib"), path.join(here, "node_modules"), process.env.NODE_PATH]
    .filter(Boolean)
    .join(path.delimiter);
  const tests = spawn(process.execPath, ["--test", "--test-concurrency=1", ...o.tests], {
    env: {
      ...process.env,
      NODE_PATH: nodePath,
      KIVO_WEBDRIVER_URL: url,
      KIVO_WEBDRIVER_CAPABILITIES: JSON.stringify(capabilities),
      KIVO_WEBDRIVER_LOG: logFile,
      KIVO_WEBDRIVER_SERVE_URL: serveURL,
    },
    stdio: "inherit",
  });
  const status = await new Promise((resolve) => tests.on("exit", (code, sig) => resolve(sig ? 1 : code)));
  stop();
  fs.closeSync(log);
  // The log is kept where a test failed, and said where.
  if (status === 0) fs.rmSync(work, { recursive: true, force: true });
  else process.stderr.write(`kivo-webdriver: the server's and product's output is in ${logFile}\n`);
  process.exitCode = status;
}

main().catch((e) => fail(e.stack || String(e)));
