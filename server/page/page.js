// The page of orvek-server: sends the text to /v1/entities and /v1/classify and shows the
// text with its entities marked, and its category. Every piece of text goes into the page
// as a text node (textContent, append of a string), never as markup.
"use strict";

const CLASS_NAMES = {
  Nh: "person", Ns: "place", Ni: "organisation", Nz: "other name", Nr: "date", Nt: "time", Nm: "number",
};
const TOP = 3;

const $ = (id) => document.getElementById(id);

async function post(path, payload) {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(payload),
  });
  let body = null;
  try {
    body = await response.json();
  } catch (_) {
    // Not JSON: the status line says what went wrong.
  }
  if (!response.ok) {
    const why = body && body.error ? body.error : response.statusText;
    throw new Error(`${path}: ${response.status} ${why}`);
  }
  return body;
}

// The server counts offsets in code points; a JavaScript string indexes UTF-16 units, which
// differ after any character beyond U+FFFF, so the text is cut as an array of code points.
function renderEntities(container, text, entities) {
  const chars = Array.from(text);
  container.replaceChildren();
  let at = 0;
  for (const entity of entities) {
    if (entity.start > at) container.append(chars.slice(at, entity.start).join(""));
    const mark = document.createElement("mark");
    mark.className = "entity";
    mark.dataset.class = entity.class;
    mark.title = `${CLASS_NAMES[entity.class] || "entity"} (${entity.class})`;
    mark.textContent = chars.slice(entity.start, entity.end).join("");
    container.append(mark);
    at = entity.end;
  }
  if (at < chars.length) container.append(chars.slice(at).join(""));
}

function percent(probability) {
  return `${(probability * 100).toFixed(probability >= 0.1 ? 1 : 2)} %`;
}

function renderCategory(category) {
  const line = $("category");
  line.replaceChildren();
  if (category.class === null) {
    const reason = document.createElement("span");
    reason.className = "reason";
    reason.textContent = `No category: ${category.reason}.`;
    line.append(reason);
  } else {
    const name = document.createElement("span");
    name.className = "name";
    name.textContent = Array.isArray(category.class) ? category.class.join(" or ") : category.class;
    line.append(name);
    const best = (category.top || [])[0];
    if (best) line.append(` (${percent(best.probability)})`);
  }
  const list = $("top");
  list.replaceChildren();
  for (const entry of category.top || []) {
    const item = document.createElement("li");
    item.textContent = `${entry.class} ${percent(entry.probability)}`;
    const bar = document.createElement("span");
    bar.className = "bar";
    bar.style.width = `${Math.max(1, Math.round(entry.probability * 160))}px`;
    item.append(bar);
    list.append(item);
  }
}

async function analyse() {
  const text = $("text").value;
  const button = $("analyse");
  const error = $("error");
  button.disabled = true;
  error.hidden = true;
  $("status").textContent = "working…";
  try {
    const [found, category] = await Promise.all([
      post("/v1/entities", { text }),
      post("/v1/classify", { text, top: TOP }),
    ]);
    renderEntities($("marked"), text, found.entities);
    $("count").textContent = `(${found.entities.length})`;
    renderCategory(category);
    $("results").hidden = false;
    $("status").textContent = "";
  } catch (failure) {
    $("results").hidden = true;
    error.textContent = failure.message;
    error.hidden = false;
    $("status").textContent = "";
  } finally {
    button.disabled = false;
  }
}

document.addEventListener("DOMContentLoaded", () => {
  $("form").addEventListener("submit", (event) => {
    event.preventDefault();
    analyse();
  });
  $("text").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      analyse();
    }
  });
});
