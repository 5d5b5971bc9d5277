// The pages' language. Every page loads the catalogs (catalogs.js, written by the build from
// po/*.po: window.gfxCatalogs.LL = {msgid: msgstr}) and then this script, in its head, before
// anything else of the page runs. The page's words are English in the page itself and are
// translated here, where the page runs, so that one page serves every language:
//
//   ?lang=LL         chooses the language and keeps the choice (localStorage "gfx-lang");
//   otherwise the kept choice, otherwise the first of navigator.languages the site has (its
//   language part: ro-RO is ro), otherwise English.
//
// _(msgid, ...args) is a message of the chosen language, each %s (or %1$s, %2$s ...) replaced by
// the next argument (xgettext reads _() and N_() in the page's scripts: po/POTFILES.in). The words
// written in the page are found by the rule po/page_text.py states for the extraction: text
// nodes, data-i18n elements (inner HTML, <var>s numbered), title, aria-label, placeholder and alt;
// never inside script, style, pre, code, var or translate="no".
//
// Every page gets a switch of its language; a program page also the choice of the programs' own
// texts (captions, messages, the console's questions: Romanian as written, or a language the
// build compiled, window.gfxProgramTexts = [[code, its name in itself], ...] in catalogs.js):
// ?texts=LL or the switch keep it in localStorage "gfx-texts", which program.js reads with ?texts=
// to give the program GFX_LANG. Either choice reloads the page:
// what the scripts have already written is then written again in the new language.
"use strict";

(function () {
  const catalogs = window.gfxCatalogs || {};
  const languages = ["en", ...Object.keys(catalogs).filter((l) => l !== "en").sort()];
  const programLanguages = new Map(window.gfxProgramTexts || [["ro", "Română"]]);
  const PROGRAM_TEXTS = [...programLanguages.keys()];

  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function store(key, value) {
    try { localStorage.setItem(key, value); } catch (e) { /* kept for this page only */ }
  }
  function chosen() {
    const asked = new URLSearchParams(location.search).get("lang");
    if (languages.includes(asked)) {
      store("gfx-lang", asked);
      return asked;
    }
    const kept = stored("gfx-lang");
    if (languages.includes(kept)) return kept;
    for (const tag of navigator.languages || [navigator.language || ""]) {
      const base = String(tag).toLowerCase().split("-")[0];
      if (languages.includes(base)) return base;
    }
    return "en";
  }
  const lang = chosen();
  const catalog = catalogs[lang] || {};

  function format(text, args) {
    let next = 0;
    return text.replace(/%(?:(\d+)\$)?s/g, (m, n) => String(args[n ? n - 1 : next++]));
  }
  function _(msgid, ...args) {
    const text = Object.prototype.hasOwnProperty.call(catalog, msgid) ? catalog[msgid] : msgid;
    return args.length ? format(text, args) : text;
  }

  // Words another program sent (the class hub's refusals, hub/page_words.hpp): a message as it
  // is, or one whose %s each hold a value ("no class with the code %s is open"); else as sent.
  let patterns = null;
  function received(text) {
    if (Object.prototype.hasOwnProperty.call(catalog, text)) return catalog[text];
    if (patterns === null) {
      const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
      patterns = Object.keys(catalog).filter((m) => m.includes("%s")).map((m) => [
        new RegExp("^" + m.split("%s").map(escape).join("(.*?)") + "$", "s"), catalog[m]]);
    }
    for (const [pattern, msgstr] of patterns) {
      const m = pattern.exec(text);
      if (m) return format(msgstr, m.slice(1));
    }
    return text;
  }

  const collapse = (s) => s.replace(/\s+/g, " ").trim();
  // The messages that are HTML as the browser writes them back, so that an element's innerHTML
  // finds its message however the catalog escaped it.
  const scratch = document.createElement("template");
  const htmlMessages = new Map();
  for (const [msgid, msgstr] of Object.entries(catalog)) {
    if (!/[<&]/.test(msgid)) continue;
    scratch.innerHTML = msgid;
    htmlMessages.set(collapse(scratch.innerHTML), msgstr);
  }
  const numberVars = (inner) => {
    let n = 0;
    return inner.replace(/<var>[\s\S]*?<\/var>/g, () => "<var>" + ++n + "</var>");
  };

  const ATTRIBUTES = ["title", "aria-label", "placeholder", "alt"];
  const SKIPPED = new Set(["SCRIPT", "STYLE", "PRE", "CODE", "VAR", "TEMPLATE"]);
  // Translates the words written in ROOT (and its attributes) in place.
  function translate(root) {
    if (lang === "en") return;
    const walk = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        const text = collapse(node.data);
        if (text && Object.prototype.hasOwnProperty.call(catalog, text)) {
          const lead = node.data.match(/^\s*/)[0], tail = node.data.match(/\s*$/)[0];
          node.data = lead + catalog[text] + tail;
        }
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE || node.getAttribute("translate") === "no") return;
      for (const name of ATTRIBUTES) {
        const value = node.getAttribute(name);
        if (value !== null && Object.prototype.hasOwnProperty.call(catalog, collapse(value))) {
          node.setAttribute(name, catalog[collapse(value)]);
        }
      }
      if (SKIPPED.has(node.tagName)) return;
      if (node.hasAttribute("data-i18n")) {
        const vars = [...node.getElementsByTagName("var")].map((v) => v.outerHTML);
        const key = numberVars(collapse(node.innerHTML));
        const text = htmlMessages.has(key) ? htmlMessages.get(key) :
          Object.prototype.hasOwnProperty.call(catalog, key) ? catalog[key] : null;
        if (text !== null) {
          node.innerHTML = text.replace(/<var>(\d+)<\/var>/g, (m, n) => vars[n - 1] ?? "");
        }
        return;
      }
      for (const child of [...node.childNodes]) walk(child);
    };
    walk(root);
  }

  // A language's own name, in that language ("română", "English").
  function endonym(code) {
    try {
      const name = new Intl.DisplayNames([code], {type: "language"}).of(code);
      return name.charAt(0).toLocaleUpperCase(code) + name.slice(1);
    } catch (e) {
      return code;
    }
  }

  // A group of buttons, one a language, the one in use pressed; choosing another keeps it under
  // KEY, takes PARAM out of the address and loads the page again.
  function switcher(id, label, codes, current, key, param, name = endonym) {
    const group = document.createElement("div");
    group.id = id;
    group.className = "language-switch";
    group.setAttribute("role", "group");
    const caption = document.createElement("span");
    caption.textContent = label;
    caption.id = id + "-label";
    group.setAttribute("aria-labelledby", caption.id);
    group.append(caption);
    for (const code of codes) {
      const button = document.createElement("button");
      button.type = "button";
      button.id = id + "-" + code;
      button.lang = code;
      button.dataset.lang = code;
      button.setAttribute("translate", "no");
      button.textContent = name(code);
      button.setAttribute("aria-pressed", String(code === current));
      button.addEventListener("click", () => {
        if (code === current) return;
        store(key, code);
        const url = new URL(location.href);
        url.searchParams.delete(param);
        location.replace(url.href);
      });
      group.append(button);
    }
    return group;
  }

  // The programs' own texts on this page: ?texts= (kept, as ?lang= is), else the kept choice,
  // else Romanian, as the programs write them.
  function programTexts() {
    const asked = new URLSearchParams(location.search).get("texts");
    if (PROGRAM_TEXTS.includes(asked)) {
      store("gfx-texts", asked);
      return asked;
    }
    const kept = stored("gfx-texts");
    return PROGRAM_TEXTS.includes(kept) ? kept : "ro";
  }

  document.documentElement.lang = lang;
  window.gfxI18n = {lang, languages, _, translate, programTexts, programLanguages: PROGRAM_TEXTS,
                    received};
  window._ = _;
  window.N_ = (msgid) => msgid;

  document.addEventListener("DOMContentLoaded", () => {
    translate(document.head.querySelector("title") || document.createElement("title"));
    translate(document.body);
    const bar = document.createElement("div");
    bar.className = "languages";
    bar.append(switcher("page-language", _("Language:"), languages, lang, "gfx-lang", "lang"));
    if (document.body.dataset.program) {
      bar.append(switcher("program-texts", _("Texts in the programs:"), PROGRAM_TEXTS,
                          programTexts(), "gfx-texts", "texts", (c) => programLanguages.get(c)));
    }
    const header = document.querySelector("header");
    if (header) header.prepend(bar); else document.body.prepend(bar);
  });
})();
