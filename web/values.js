// The panel of values beside the canvas (NAME.html): the numbers the program publishes
// (gfx::show_value and its kin), shown as a table and copied as tab-separated text that pastes
// into a spreadsheet.
//
// The program hands its rows over only when they changed (common/backends/web/values_page.cpp),
// at most once each time it gives way to the page; the table is brought up to date at the next
// paint, once however many came meanwhile, and only the cells whose text changed are touched.
// Each row comes as one line of tab-separated fields: the name, the value as shown, the note,
// then the cells a spreadsheet gets (the numbers at full precision, or the text).
"use strict";

window.gfxValues = (function () {
  const table = document.getElementById("values");
  const body = table ? table.tBodies[0] : null;
  const copyButton = document.getElementById("values-copy");
  const copied = document.getElementById("values-copied");
  let rows = [];  // as the table shows them: {name, shown, note, cells}
  let newest = null;  // the text not shown yet
  let painting = false;

  function parse(text) {
    return text.split("\n").filter((line) => line !== "").map((line) => {
      const f = line.split("\t");
      return {name: f[0], shown: f[1] || "", note: f[2] || "", cells: f.slice(3)};
    });
  }

  function setText(cell, text) {
    if (cell.textContent !== text) cell.textContent = text;
  }

  function paint() {
    painting = false;
    if (newest === null || !body) return;
    const next = parse(newest);
    newest = null;
    next.forEach((r, i) => {
      let tr = body.rows[i];
      if (!tr) {
        tr = body.insertRow();
        const name = document.createElement("th");
        name.scope = "row";
        tr.appendChild(name);
        tr.insertCell();
        tr.insertCell();
      }
      // The names and words the program hands over are English, as its values file keeps them;
      // the page shows them in its language (a number or a point's name is in no catalog).
      setText(tr.cells[0], _(r.name));
      setText(tr.cells[1], _(r.shown));
      setText(tr.cells[2], _(r.note));
      tr.classList.toggle("noted", r.note !== "");
    });
    while (body.rows.length > next.length) body.deleteRow(-1);
    rows = next;
  }

  // The program's newest rows; shown at the next paint.
  function show(text) {
    newest = text;
    if (!painting) {
      painting = true;
      requestAnimationFrame(paint);
    }
  }

  // The rows as a spreadsheet takes them: name, the value's cells, the note; tab-separated.
  function tsv() {
    return rows.map((r) => [r.name, ...r.cells, ...(r.note ? [r.note] : [])].join("\t"))
        .map((line) => line + "\n").join("");
  }

  function say(text) {
    if (!copied) return;
    copied.textContent = text;
    clearTimeout(say.timer);
    say.timer = setTimeout(() => (copied.textContent = ""), 3000);
  }

  // The clipboard's own interface where the page is a secure context (https, localhost); the
  // older way elsewhere (a school's plain http server).
  function copy() {
    paint();  // what the table is about to show, not the paint before it
    const text = tsv();
    const done = () => say(rows.length === 1 ? _("Copied 1 row.") : _("Copied %s rows.", rows.length));
    const failed = () => say(_("The browser did not allow copying."));
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(done, failed);
      return;
    }
    const area = document.createElement("textarea");
    area.value = text;
    area.setAttribute("readonly", "");
    area.style.position = "fixed";
    area.style.opacity = "0";
    document.body.appendChild(area);
    area.select();
    const ok = document.execCommand("copy");
    area.remove();
    (ok ? done : failed)();
  }
  if (copyButton) copyButton.addEventListener("click", copy);

  return {show: show, tsv: tsv};
})();
