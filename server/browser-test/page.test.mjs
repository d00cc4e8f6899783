// The page of orvek-server as a person uses it, in Debian's chromium: text pasted, the
// button pressed, then the entities marked by class and the category shown, each checked
// against the API's own answer for the same text. ORVEK_SERVER is the program; the
// screenshots go to SCREENSHOT_DIR.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import path from "node:path";
import { chromium } from "playwright-core";

const MAX_BYTES = 4096;
let server;
let base;
let browser;

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.env.ORVEK_SERVER,
      ["--port", "0", "--threads", "2", "--max-bytes", String(MAX_BYTES)],
      { stdio: ["ignore", "pipe", "inherit"] });
    const timer = setTimeout(() => reject(new Error("the server printed no address in 60 s")), 60000);
    child.on("exit", (code) => reject(new Error(`the server ended with status ${code}`)));
    createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      const match = /^listening on (http:\/\/\S+)$/.exec(line);
      if (!match) reject(new Error(`unexpected first line: ${line}`));
      resolve({ child, url: match[1] });
    });
  });
}

before(async () => {
  const started = await startServer();
  server = started.child;
  base = started.url;
  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox"] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.removeAllListeners("exit");
    const ended = new Promise((resolve) => server.once("exit", (code, signal) => resolve({ code, signal })));
    server.kill("SIGTERM");
    assert.deepEqual(await ended, { code: 0, signal: null });
  }
});

async function api(route, payload) {
  const response = await fetch(base + route, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(payload),
  });
  assert.equal(response.status, 200);
  return response.json();
}

// A fresh page with the text analysed; `problems` collects script errors and refusals of
// the page's content security policy.
async function analysed(text, { keyboard = false } = {}) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error" && /Content Security Policy/.test(message.text())) problems.push(message.text());
  });
  await page.goto(base + "/");
  await page.fill("#text", text);
  if (keyboard) {
    await page.press("#text", "Control+Enter");
  } else {
    await page.click("#analyse");
  }
  await page.waitForFunction(() => {
    const done = !document.getElementById("analyse").disabled && document.getElementById("status").textContent === "";
    return done && (!document.getElementById("results").hidden || !document.getElementById("error").hidden);
  });
  return { page, problems };
}

function marksOf(page) {
  return page.$$eval("#marked mark", (marks) =>
    marks.map((mark) => ({
      text: mark.textContent,
      class: mark.dataset.class,
      title: mark.title,
      colour: getComputedStyle(mark).backgroundColor,
    })));
}

const NAMES = { Nh: "person", Ns: "place", Ni: "organisation", Nz: "other name", Nr: "date", Nt: "time", Nm: "number" };

test("entities are marked by class, the category shown with its probability", async () => {
  // A character beyond U+FFFF first: the server's offsets count code points, a JavaScript
  // string UTF-16 units.
  const text = "𠀀李明到上海参加中国科学院的会议。\n1998年1月5日上午9点，姚明在北京得了30分。";
  const { page, problems } = await analysed(text);
  const expected = (await api("/v1/entities", { text })).entities;
  const marks = await marksOf(page);
  assert.deepEqual(marks.map(({ text: t, class: c }) => ({ text: t, class: c })),
    expected.map((e) => ({ text: e.text, class: e.class })));
  for (const [word, label] of [["李明", "Nh"], ["上海", "Ns"], ["北京", "Ns"], ["30", "Nm"]]) {
    assert.ok(marks.some((m) => m.text === word && m.class === label), `${word} marked ${label}`);
  }
  for (const mark of marks) assert.equal(mark.title, `${NAMES[mark.class]} (${mark.class})`);
  // Each class its own colour.
  const colours = new Map(marks.map((m) => [m.class, m.colour]));
  assert.equal(new Set(colours.values()).size, colours.size);
  assert.ok(![...colours.values()].includes("rgba(0, 0, 0, 0)"));
  // The marked-up text is the text sent, character for character.
  assert.equal(await page.textContent("#marked"), text);
  assert.equal(await page.textContent("#count"), `(${expected.length})`);

  const category = await api("/v1/classify", { text, top: 3 });
  const shown = Array.isArray(category.class) ? category.class.join(" or ") : category.class;
  assert.equal(await page.textContent("#category .name"), shown);
  const best = category.top[0].probability * 100;
  assert.match(await page.textContent("#category"), new RegExp(`\\(${best.toFixed(best >= 10 ? 1 : 2)} %\\)`));
  assert.deepEqual(await page.$$eval("#top li", (items) => items.map((i) => i.textContent.split(" ")[0])),
    category.top.map((c) => c.class));

  const legend = await page.$$eval("#legend li", (items) => items.map((i) => i.textContent.replace(/\s+/g, " ").trim()));
  assert.deepEqual(legend, ["persons Nh", "places Ns", "organisations Ni", "other names Nz", "dates Nr", "times Nt",
    "numbers Nm"]);
  await page.screenshot({ path: path.join(process.env.SCREENSHOT_DIR, "page.png"), fullPage: true });
  assert.deepEqual(problems, []);
  await page.close();
});

test("markup in the text stays text", async () => {
  const text = '<img src=x onerror="window.injected=1">李明<b>到</b>上海<script>window.injected=2</script>';
  const { page, problems } = await analysed(text, { keyboard: true });
  assert.equal(await page.$$eval("#marked *:not(mark), #category *:not(span)", (found) => found.length), 0);
  assert.equal(await page.textContent("#marked"), text);
  assert.ok((await marksOf(page)).some((m) => m.text === "李明" && m.class === "Nh"));
  await page.waitForTimeout(200);
  assert.equal(await page.evaluate(() => window.injected), undefined);
  assert.deepEqual(problems, []);
  await page.close();
});

test("a text the classifier knows no word of has no category, and says why", async () => {
  const { page } = await analysed("   ");
  assert.match(await page.textContent("#category"), /No category: no word of the text is known/);
  assert.equal(await page.$$eval("#marked mark", (marks) => marks.length), 0);
  await page.close();
});

test("a refusal of the server is shown", async () => {
  const { page } = await analysed("李".repeat(MAX_BYTES));
  assert.equal(await page.isVisible("#error"), true);
  assert.match(await page.textContent("#error"), /413 the body is too large/);
  await page.screenshot({ path: path.join(process.env.SCREENSHOT_DIR, "page-refused.png") });
  await page.close();
});
