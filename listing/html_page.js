// The script of nomsek's HTML page: reads the page's data, draws the
// entries that fit the boxes, place by place, and draws again as the
// user types.  Names are matched by nomsek's own rules (search/match.cc):
// the page and the command line list the same entries for a pattern.
"use strict";
(() => {
  const data = JSON.parse(document.getElementById("nomsek-data").textContent);
  const places = data.places;  // [path, entries, [[file, kind], ...]]
  const main = document.getElementById("places");
  const search = document.getElementById("search");
  const uses = document.getElementById("uses");
  const counts = document.getElementById("counts");

  // Every entry in walk order: its place and its record [file index,
  // name, label, calls, callers, empty, match text for names that hold
  // "*" or a zero byte].  The calls are one text, "sU1=4 pD57! pA11": a
  // word a call, its kind and label, then "=" and the number in its place
  // of the entry that holds it, "!" when it is missing, "~" when its
  // holder is left off the page, nothing when the keyboard carries it.
  // Callers are 0 for an entry that holds nothing, else [how many entries
  // of the place call it, the numbers in the place of those on the page],
  // or [how many, -1 less the number of the holder that lists them], or
  // [-1] when it is not known whether it is called.
  const place_of = [], entry_of = [], place_start = [];
  for (let p = 0; p < places.length; p++) {
    place_start.push(entry_of.length);
    for (const e of places[p][1]) {
      place_of.push(p);
      entry_of.push(e);
    }
  }
  const total = entry_of.length;

  // The calls of entry i as [kind, label, to]: to is the number of the
  // entry that holds the thing, or -1 missing, -2 the keyboard's own, -3
  // held by an entry left off the page.  Read once, when first asked for.
  const calls_read = [];
  function calls_of(i) {
    if (calls_read[i] !== undefined) return calls_read[i];
    const text = entry_of[i][3];
    const calls = text === "" ? [] : text.split(" ").map((word) => {
      const m = /^(.)([^=!~]*)(?:=(\d+)|(!)|(~))?$/.exec(word);
      const to = m[3] !== undefined ? place_start[place_of[i]] + Number(m[3])
        : m[4] !== undefined ? -1 : m[5] !== undefined ? -3 : -2;
      return [m[1], m[2], to];
    });
    calls_read[i] = calls;
    return calls;
  }

  // A text fits a pattern character: the same character ignoring ASCII
  // case first, then "#" a digit, "?" any character but a zero byte.
  const upper = (c) => (c >= "a" && c <= "z" ? c.toUpperCase() : c);
  const fits = (c, s) =>
    c === s || upper(c) === upper(s) ||
    (c === "#" && s >= "0" && s <= "9") || (c === "?" && s !== "\0");

  // Whether the whole text fits the whole pattern, a pattern column at a
  // time from its end: col[i] tells whether the text from i fits the
  // pattern from j + 1.  A "*" takes a "*" of the text as that character.
  function match_wild(s, p) {
    const n = s.length;
    let col = new Uint8Array(n + 1);
    col[n] = 1;
    for (let j = p.length - 1; j >= 0; j--) {
      const c = p[j], next = new Uint8Array(n + 1);
      if (c === "*") {
        let tail = col[n];
        next[n] = tail;
        for (let i = n - 1; i >= 0; i--) {
          tail |= col[i];
          next[i] = s[i] === "*" ? col[i + 1] : tail;
        }
      } else {
        for (let i = 0; i < n; i++) next[i] = fits(c, s[i]) ? col[i + 1] : 0;
      }
      col = next;
    }
    return col[0] === 1;
  }

  // One run of pattern characters between stars, as a regular expression.
  function run_source(run) {
    let src = "";
    for (const c of run) {
      if (c === "?") src += "[^\\0]";
      else if (c === "#") src += "[0-9#]";
      else if (/[A-Za-z]/.test(c)) src += "[" + c.toUpperCase() + c.toLowerCase() + "]";
      else src += "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0");
    }
    return src;
  }

  // The test of names for a pattern of the name box: the pattern wrapped
  // in stars, as nomsek wraps it.  In a text without "*" every star is
  // any run, so the runs between stars are found in order, each at its
  // first place.  Entries whose names hold "*" (or a zero byte) carry
  // their match text, and go through match_wild.
  function name_test(pattern) {
    let p = pattern;
    if (p[0] !== "*") p = "*" + p;
    if (p[p.length - 1] !== "*") p += "*";
    const runs = p.split(/\*+/).filter((r) => r !== "").map(run_source);
    const exact = (e) => match_wild(e[6], p);
    if (runs.length === 1) {
      const re = new RegExp(runs[0]);
      return (e) => (e.length > 6 ? exact(e) : re.test(e[1]));
    }
    const res = runs.map((r) => new RegExp(r, "g"));
    return (e) => {
      if (e.length > 6) return exact(e);
      let at = 0;
      for (const re of res) {
        re.lastIndex = at;
        const m = re.exec(e[1]);
        if (m === null) return false;
        at = m.index + m[0].length;
      }
      return true;
    };
  }

  // The test of the calls box, as --uses takes it: [KIND:]LABEL, KIND
  // program, style or arrangement (p, s, a), the label matched whole;
  // null for a box that names no kind or no label.  Labels hold no stars,
  // so one expression finds a fitting word in an entry's text of calls.
  const kinds = { program: "p", p: "p", style: "s", s: "s",
    arrangement: "a", a: "a" };
  function uses_test(text) {
    const colon = text.indexOf(":");
    let kind = null, label = text;
    if (colon >= 0) {
      kind = kinds[text.slice(0, colon).toLowerCase()];
      if (kind === undefined) return null;
      label = text.slice(colon + 1);
    }
    if (label === "") return null;
    let src = "";
    for (const c of label) {
      if (c === "*") src += "[^ =!~]*";
      else if (c === "?") src += "[^ =!~]";
      else src += run_source(c);
    }
    const re = new RegExp("(?:^| )" + (kind === null ? "[psa]" : kind) + src +
      "(?=[ =!~]|$)");
    return (i) => re.test(entry_of[i][3]);
  }

  // What fits the boxes, and how far it is drawn.
  let shown = [], shown_in = new Int32Array(places.length);
  let drawn = 0, drawn_place = -1, rows = null;
  const first_rows = 150, more_rows = 600;  // a few screenfuls

  const row_template = document.createElement("div");
  row_template.className = "entry";
  for (const c of ["n", "l", "f", "k", "d"]) {
    const span = document.createElement("span");
    span.className = c;
    row_template.appendChild(span);
  }

  function row(i) {
    const e = entry_of[i], p = places[place_of[i]], file = p[2][e[0]];
    const r = row_template.cloneNode(true), cells = r.childNodes;
    r.id = "e" + i;
    r.dataset.name = e[1];
    r.dataset.label = e[2];
    r.dataset.file = file[0];
    r.dataset.kind = file[1];
    cells[0].textContent = e[1];
    cells[1].textContent = e[2];
    cells[2].textContent = file[0].slice(p[0] === "." ? 0 : p[0].length + 1);
    cells[3].textContent = file[1];
    show_calls(cells[4], i);
    return r;
  }

  const kind_words = { p: "program", s: "style", a: "arrangement" };

  // An entry's calls, each a link to the entry of its place that holds
  // the thing, its empty mark, and for a thing it holds, who calls it.
  function show_calls(cell, i) {
    const e = entry_of[i];
    for (const [kind, label, to] of calls_of(i)) {
      let call;
      if (to >= 0) {
        call = document.createElement("a");
        call.href = "#e" + to;
      } else {
        call = document.createElement("span");
      }
      call.className = "call" + (to === -1 ? " missing" : to === -3 ? " away" : "");
      call.dataset.kind = kind_words[kind];
      call.textContent = label;
      call.title = kind_words[kind] + " " + label + (to >= 0 ? "" :
        to === -1 ? ": missing, no file of this place holds it" :
        to === -2 ? ": the keyboard's own" : ": held here, not on this page");
      cell.append(call, " ");
    }
    if (e[5] === 1) {
      const mark = document.createElement("span");
      mark.className = "empty";
      mark.textContent = "empty";
      cell.append(mark, " ");
    }
    if (e[4] === 0) return;
    const count = e[4][0];
    if (count === -1) {  // called by none of the calls there are, but
      // calls of its kind are cut off in this place
      const unknown = document.createElement("span");
      unknown.className = "unknown";
      unknown.textContent = "not known";
      unknown.title = "some calls of this place are cut short";
      cell.append(unknown);
      return;
    }
    if (count === 0) {
      const unused = document.createElement("span");
      unused.className = "unused";
      unused.textContent = "unused";
      cell.append(unused);
      return;
    }
    const callers = document.createElement("details");
    callers.className = "callers";
    const summary = document.createElement("summary");
    summary.textContent = "called by " + count;
    callers.append(summary);
    // The callers' links are made when the list is opened: a program of
    // a big folder may have thousands.
    callers.addEventListener("toggle", () => {
      if (!callers.open || callers.childNodes.length > 1) return;
      const start = place_start[place_of[i]];
      let list = e[4];
      if (list.length === 2 && list[1] < 0)  // as another holder's
        list = entry_of[start - 1 - list[1]][4];
      const numbers = list.slice(1).map((n) => start + n);
      for (const n of numbers) {
        const link = document.createElement("a");
        link.href = "#e" + n;
        link.className = "caller";
        const c = entry_of[n];
        link.textContent = c[1] + " (" + c[2] + ")";
        callers.append(link, " ");
      }
      if (numbers.length < count)
        callers.append((count - numbers.length) + " not on this page");
    });
    cell.append(callers);
  }

  const plural = (n, word, words) => n + " " + (n === 1 ? word : words);

  function place_block(p) {
    const block = document.createElement("details");
    block.className = "place";
    block.open = true;
    const summary = document.createElement("summary");
    summary.textContent = places[p][0] + " ";
    const count = document.createElement("span");
    count.className = "count";
    const all = places[p][1].length;
    count.textContent = shown_in[p] === all ? plural(all, "entry", "entries")
      : shown_in[p] + " of " + all;
    summary.appendChild(count);
    block.appendChild(summary);
    rows = document.createElement("div");
    rows.className = "rows";
    block.appendChild(rows);
    return block;
  }

  // Draws up to n more of the shown entries.
  function draw_more(n) {
    const end = Math.min(shown.length, drawn + n);
    const added = document.createDocumentFragment();
    for (; drawn < end; drawn++) {
      const i = shown[drawn], p = place_of[i];
      if (p !== drawn_place) {
        added.appendChild(place_block(p));
        drawn_place = p;
      }
      rows.appendChild(row(i));
    }
    main.appendChild(added);
    main.dataset.drawn = drawn;
    main.dataset.shown = shown.length;
  }

  // More rows while the end of the drawn ones is near the screen.
  let pending = false;
  function draw_near() {
    if (pending || drawn >= shown.length) return;
    if (main.getBoundingClientRect().bottom > 2 * window.innerHeight) return;
    pending = true;
    requestAnimationFrame(() => {
      pending = false;
      draw_more(more_rows);
      draw_near();
    });
  }

  // Shows the entry of number n: drawn, with its place open, if it is
  // among those that fit the boxes, else after emptying the boxes.
  function show_entry(n) {
    let at = shown.indexOf(n);
    if (at < 0) {
      search.value = "";
      uses.value = "";
      filter();
      at = n;
    }
    if (at >= drawn) draw_more(at + 1 - drawn);
    const row = document.getElementById("e" + n);
    row.closest("details.place").open = true;
    return row;
  }

  // A link to an entry that is not drawn draws it first.
  function follow(hash) {
    const m = /^#e(\d+)$/.exec(hash);
    if (m === null || Number(m[1]) >= total) return;
    const n = Number(m[1]);
    if (document.getElementById("e" + n) === null ||
        !document.getElementById("e" + n).closest("details.place").open) {
      show_entry(n).scrollIntoView();
    }
  }
  document.addEventListener("click", (event) => {
    const link = event.target.closest("a[href^='#e']");
    if (link !== null) follow(link.getAttribute("href"));
  });
  window.addEventListener("hashchange", () => follow(location.hash));

  function show_counts() {
    let text = plural(places.length, "place", "places") + " \u00b7 " +
      plural(data.about.files, "keyboard file", "keyboard files") + " \u00b7 " +
      plural(total, "entry", "entries") + " \u00b7 " +
      plural(data.about.missing, "missing link", "missing links");
    if (shown.length !== total) text += " \u00b7 " + shown.length + " shown";
    if (data.about.trouble) text += " \u00b7 some folders or images could not be read";
    counts.textContent = text;
  }

  function filter() {
    const by_name = search.value === "" ? null : name_test(search.value);
    const by_calls = uses.value === "" ? null : uses_test(uses.value);
    uses.setCustomValidity(uses.value !== "" && by_calls === null
      ? "KIND:LABEL, KIND program, style or arrangement" : "");
    shown = [];
    shown_in = new Int32Array(places.length);
    for (let i = 0; i < total; i++) {
      const e = entry_of[i];
      if (by_name !== null && !by_name(e)) continue;
      if (by_calls !== null && !by_calls(i)) continue;
      shown.push(i);
      shown_in[place_of[i]]++;
    }
    main.textContent = "";
    drawn = 0;
    drawn_place = -1;
    draw_more(first_rows);
    show_counts();
    draw_near();
  }

  // Entries scrolled to stand below the header, not under it.
  const header = document.querySelector("header");
  const clear_header = () => {
    document.documentElement.style.scrollPaddingTop =
      Math.ceil(header.getBoundingClientRect().height) + 8 + "px";
  };
  new ResizeObserver(clear_header).observe(header);

  search.addEventListener("input", filter);
  uses.addEventListener("input", filter);
  window.addEventListener("scroll", draw_near, { passive: true });
  window.addEventListener("resize", draw_near);
  window.addEventListener("beforeprint", () => draw_more(Infinity));
  filter();
  follow(location.hash);
})();
