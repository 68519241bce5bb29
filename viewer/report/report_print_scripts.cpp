/*
 * Builds the JavaScript the viewer runs in a page to check a report and make it ready for
 * printing, and reads the scripts' answers back. Each script is one function called with its
 * arguments as a JSON object A. The shared helpers come first; the allow list of elements,
 * attributes and styles is added for the two checking scripts. Every script returns a JSON string
 * with ok and, when ok is false, why. The skeleton check vets the marked sheet breaks and reports
 * what the browser read, the print-document script compares a part against those values and
 * prepares its page breaks, and the zoom script then scales the ready document.
 */
#include "report_print_scripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

namespace qvx {

namespace {

// What every script shares: print media on the screen, and the style
// sheets as the browser holds them.
constexpr char kCommon[] = R"JS(
'use strict';
const doc = document, html = doc.documentElement, body = doc.body;
const answer = (o) => JSON.stringify(o);
const no = (why) => answer({ ok: false, why: why });
const style = (e) => getComputedStyle(e);
// A media query the browser serialised: true when it holds in print, false
// when not, null when the viewer cannot tell (a feature, not a type).
const TYPES = ['all', 'print', 'screen', 'tv', 'projection', 'handheld', 'speech', 'aural', 'braille',
               'embossed', 'tty'];
const printQuery = (q) => {
  const w = q.trim().toLowerCase().split(/\s+/);
  let not = false;
  if (w[0] === 'not') { not = true; w.shift(); } else if (w[0] === 'only') { w.shift(); }
  if (w.length !== 1 || !TYPES.includes(w[0])) return null;
  const m = w[0] === 'all' || w[0] === 'print';
  return not ? !m : m;
};
// A list of media made to hold on the screen exactly when it holds in print
// (so it holds in print as before); left as it is when the viewer cannot
// tell.
const printMedia = (list) => {
  if (!list || list.length === 0) return;
  let holds = false;
  for (let i = 0; i < list.length; ++i) {
    const m = printQuery(list.item(i));
    if (m === null) return;
    holds = holds || m;
  }
  list.mediaText = holds ? 'all' : 'not all';
};
const has = (name) => typeof window[name] === 'function';
const rulesForPrint = (rules) => {
  for (const r of rules) {
    if (r instanceof CSSMediaRule) printMedia(r.media);
    if (r instanceof CSSMediaRule || r instanceof CSSSupportsRule ||
        (has('CSSLayerBlockRule') && r instanceof CSSLayerBlockRule))
      rulesForPrint(r.cssRules);
  }
};
// Print media in force on the screen, in every style sheet the browser
// holds (those it keeps to itself stay as they are).
const sheetsForPrint = () => {
  for (const sheet of doc.styleSheets) {
    let rules;
    try { rules = sheet.cssRules; } catch (e) { continue; }
    printMedia(sheet.media);
    rulesForPrint(rules);
  }
};
// The style sheets in force as the browser holds them, one text each.
const sheetTexts = () => Array.from(doc.styleSheets).filter((s) => !s.disabled).map(
  (s) => s.media.mediaText + '{' + Array.from(s.cssRules, (r) => r.cssText).join('\n') + '}');
const attributes = (e) => Array.from(e.attributes, (a) => a.name + '=' + a.value).join('\n');
// The width of the whole document as the browser scrolls (and prints) it,
// in pixels of the window: the box of the root, the boxes placed beside
// it, whatever reaches out of them.
const docWidth = () => (doc.scrollingElement || html).scrollWidth;
)JS";

// What a report printed in parts may hold, as the browser reads it: what
// the reports of all the kits hold (measured over every kit's report), and
// nothing more. Each entry prints in a part as it does in the whole: what
// it does stays in its own box or its own table, and picks nothing by its
// place among others, by a name or an address. Anything else prints the
// report in one go.
constexpr char kAllowed[] = R"JS(
const XHTML = 'http://www.w3.org/1999/xhtml';
const CLASSES = /^\s*[A-Za-z_][\w-]*(\s+[A-Za-z_][\w-]*)*\s*$/;
const SPAN = /^\d{1,4}$/;
const ALIGN = /^(left|center|right)$/i;
// Elements, where the browser placed them, and their attributes with the
// values they may take.
const ELEMENTS = new Map(Object.entries({
  // The document, its head and its body. The head, its code page, title
  // and style sheets are every part's as they are the report's (each part
  // is checked for that).
  html: { place: 'root' }, head: { place: 'root' }, body: { place: 'root' },
  meta: { place: 'head', attributes: { 'http-equiv': /^content-type$/i, content: /^text\/html;\s*charset=[\w-]+$/i } },
  title: { place: 'head' },
  style: { place: 'head', attributes: { type: /^text\/css$/i } },
  // Paragraphs, line breaks and rules of the body's flow, one below the
  // other, each in its own box; a line break that clears only ends the
  // tables beside each other before it.
  p: { attributes: { class: CLASSES } },
  br: { attributes: { class: CLASSES, clear: /^all$/i } },
  hr: { attributes: { class: CLASSES } },
  // A picture of the report's own folder (a chart), drawn in its box.
  img: { attributes: { src: /^(?![\\/])[^:]*$/ } },
  // Tables: a table lays out its own captions, columns, rows and cells,
  // and no table spans a sheet break (the breaks stand in the body
  // itself). Centred by its attribute a table stays in the flow; beside
  // the next (its style attribute, below) it is cleared before the next
  // sheet begins (checked). The report engine writes its tables' first
  // tag with semicolons between the attributes, which the browser reads
  // as an attribute ";" and a ";" at the end of a value.
  table: { attributes: { class: CLASSES, align: /^center$/i, cellspacing: /^\d{1,3};?$/, ';': /^$/, style: 'inline' } },
  caption: {}, colgroup: {}, col: { attributes: { align: ALIGN } }, thead: {}, tbody: {}, tr: {},
  th: { attributes: { align: ALIGN, colspan: SPAN } },
  td: { attributes: { class: CLASSES, colspan: SPAN } },
}));
for (const entry of ELEMENTS.values()) entry.named = new Map(Object.entries(entry.attributes || {}));
// An element of the body's content that is not on the list, as a selector.
const CONTENT_OFF_THE_LIST =
  'body :not(' + Array.from(ELEMENTS).filter(([, entry]) => !entry.place).map(([name]) => name).join(', ') + ')';
// Declarations of a style attribute: a table beside the next.
const INLINE = new Map([['float', { values: /^left$/ }]]);
// Declarations of the style sheets, one property at a time as the browser
// reads them (a shorthand as its parts), and whom they may style: the
// elements of the body's content, and the body itself where "body" is
// set. Each styles its element's own box or the text in it.
const LENGTH = /^\d+(\.\d+)?(px|pt)$/;
const COLOUR = /^([a-z]+|#[0-9a-f]{3,8}|rgba?\([\d.,% ]+\))$/i;
const FAMILY = '("[\\w -]+"|[\\w-]+( [\\w-]+)*)';
const PROPERTIES = new Map(Object.entries({
  // The letters of the text in the box (the boxes in it take them over).
  'font-family': { values: new RegExp('^' + FAMILY + '(, ' + FAMILY + ')*$'), body: true },
  'font-size': { values: LENGTH, body: true },
  'font-weight': { values: /^(bold|normal)$/ },
  'text-align': { values: /^(left|center|right)$/ },
  'white-space': { values: /^(nowrap|normal)$/ },
  // The box: its width, its edges and the room inside them.
  width: { values: /^(\d+(\.\d+)?(px|pt|%)|auto)$/ },
  'border-collapse': { values: /^(collapse|separate)$/ },
  // Drawn or not (a sheet that shows nothing prints in one go, checked).
  display: { values: /^(block|none)$/ },
  // A page ends after a line break (the report's own sheet breaks).
  'break-after': { values: /^page$/, elements: ['br'] },
}));
for (const side of ['top', 'right', 'bottom', 'left']) {
  PROPERTIES.set('border-' + side + '-width', { values: /^(\d+(\.\d+)?(px|pt)|initial)$/ });
  PROPERTIES.set('border-' + side + '-style', { values: /^(none|solid|dashed|initial)$/ });
  PROPERTIES.set('border-' + side + '-color', { values: COLOUR });
  PROPERTIES.set('padding-' + side, { values: LENGTH });
}
// What the shorthand of the edges sets besides.
for (const p of ['source', 'slice', 'width', 'outset', 'repeat'])
  PROPERTIES.set('border-image-' + p, { values: /^initial$/ });
// A selector picks by the type and the classes of the element and of its
// ancestors, which a part has as the whole does (its sheets stand in the
// body itself): "table.rp_data td". The types it picks, or null.
const COMPOUND = /^([a-z][a-z0-9]*)((\.[A-Za-z_][\w-]*)*)$/i;
const picked = (selectors) => {
  const out = [];
  for (const complex of selectors.split(', ')) {
    let type = null;
    for (const compound of complex.split(' ')) {
      const m = COMPOUND.exec(compound);
      type = m ? m[1].toLowerCase() : null;
      if (!type || !ELEMENTS.has(type) || (type !== 'body' && ELEMENTS.get(type).place)) return null;
    }
    out.push(type);
  }
  return out;
};
const rawName = (e) => '<' + e.localName + '>';
// Whether the declarations of a rule or a style attribute are on the list
// for what they style; a reason when not.
const declarationsAllowed = (decl, types, allowed) => {
  for (let i = 0; i < decl.length; ++i) {
    const p = decl[i], v = decl.getPropertyValue(p), entry = allowed.get(p);
    const important = decl.getPropertyPriority(p);
    if (!entry || !entry.values.test(v) || important)
      return 'a style not on the list: ' + p + ': ' + v + (important ? ' !' + important : '');
    for (const t of types)
      if (t === 'body' ? !entry.body : (entry.elements && !entry.elements.includes(t)))
        return 'a style not on the list for <' + t + '>: ' + p;
  }
  return '';
};
// A style rule on the list, by itself or in @media print; a reason when not.
const ruleAllowed = (r, inMedia) => {
  if (r instanceof CSSStyleRule) {
    const types = picked(r.selectorText);
    if (!types) return 'a selector not on the list: ' + r.selectorText;
    return declarationsAllowed(r.style, types, PROPERTIES);
  }
  if (!inMedia && r instanceof CSSMediaRule && r.media.mediaText === 'print') {
    for (const x of r.cssRules) {
      const w = ruleAllowed(x, true);
      if (w) return w;
    }
    return '';
  }
  return 'a style rule not on the list: ' + r.cssText.slice(0, 60);
};
// Every style sheet the browser holds on the list; a reason when not.
const sheetsAllowed = () => {
  for (const sheet of doc.styleSheets) {
    const owner = sheet.ownerNode;
    if (!owner || owner.localName !== 'style' || owner.parentNode !== doc.head || sheet.media.length)
      return 'a style sheet not on the list';
    for (const r of sheet.cssRules) {
      const w = ruleAllowed(r, false);
      if (w) return w;
    }
  }
  return '';
};
// The attributes of an element on the list for it, with their values; a
// reason when not.
const attributesAllowed = (e, entry) => {
  for (const a of e.attributes) {
    const values = a.namespaceURI ? undefined : entry.named.get(a.name);
    if (!values) return 'an attribute not on the list: ' + rawName(e) + ' ' + a.name;
    const w = values === 'inline' ? declarationsAllowed(e.style, [e.localName], INLINE)
            : values.test(a.value) ? '' : 'a value not on the list: ' + rawName(e) + ' ' + a.name;
    if (w) return w;
  }
  return '';
};
// The elements of the body's content that may have an attribute other than
// a class, or a class where none is on the list, as a path of the
// browser's own XPath engine (many cells have a class, few elements
// anything else).
const CLASSED = Array.from(ELEMENTS).filter(([, entry]) => entry.named.has('class')).map(([name]) => 'self::' + name);
const ATTRIBUTED = './/*[@*[name() != "class"] or (@class and not(' + CLASSED.join(' or ') + '))]';
// Every node below root as the browser reads it on the list: text,
// comments and the elements above in their places, with their attributes;
// a reason when not. (A tree of an element's own, a shadow tree, is none
// of the document's: an element that shows one is refused.)
const treeAllowed = (root) => {
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_ALL);
  for (let n = walker.currentNode; n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE || n.nodeType === Node.COMMENT_NODE || n.nodeType === Node.DOCUMENT_NODE)
      continue;
    if (n.nodeType === Node.DOCUMENT_TYPE_NODE) return 'a document type';
    if (n.nodeType !== Node.ELEMENT_NODE) return 'a node not on the list: ' + n.nodeName;
    const e = n, entry = e.namespaceURI === XHTML ? ELEMENTS.get(e.localName) : undefined;
    if (!entry) return 'an element not on the list: ' + rawName(e);
    const placed = entry.place === 'root' ? e === { html: html, head: doc.head, body: body }[e.localName]
                 : entry.place === 'head' ? e.parentNode === doc.head
                 : e !== body && body.contains(e);
    if (!placed) return 'an element out of its place: ' + rawName(e);
    const w = attributesAllowed(e, entry);
    if (w) return w;
    if (e.shadowRoot) return 'a tree of its own in ' + rawName(e);
  }
  return '';
};
)JS";

// Marker comments start with the nonce followed by a name, "b" or "c1" to "cN". The 'b' mark must
// be a direct child of the body with only blank text or comments before it. Each sheet break must
// follow the previous mark in the body, right after a text node. Everything must then pass the
// allow list. Print media are then switched on. Each float of the body's own flow that comes
// before a break must be cleared before that break, with 'both' or its own side. Each sheet after
// a break must draw a box of some size.
constexpr char kSkeleton[] = R"JS(
if (!html || !body || body.localName !== 'body' || body.parentNode !== html) return no('the report has no body');
const head = doc.head ? doc.head.innerHTML : '';
// The places the viewer marked.
const marked = new Map();
const walker = doc.createTreeWalker(doc, NodeFilter.SHOW_COMMENT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  if (!n.data.startsWith(A.nonce)) continue;
  const name = n.data.slice(A.nonce.length);
  if (marked.has(name)) return no('a place of the report twice: ' + name);
  marked.set(name, n);
}
const blank = (n) => (n.nodeType === Node.TEXT_NODE && /^[ \t\n\f\r]*$/.test(n.data)) ||
                     n.nodeType === Node.COMMENT_NODE;
const follows = (a, b) => !!(a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING);
const start = marked.get('b');
if (!start || start.parentNode !== body) return no('the head page does not end where the body begins');
for (let n = start.previousSibling; n; n = n.previousSibling)
  if (!blank(n)) return no('the head page leaves something in the body');
// Each later sheet begins in the body itself, after text the browser put
// there: nothing was open, no formatting was left to be opened again.
const cuts = [];
let last = start;
for (let i = 1; i <= A.cuts; ++i) {
  const c = marked.get('c' + i);
  if (!c || c.parentNode !== body || !follows(last, c)) return no('sheet break ' + i + ' is not in the body itself');
  if (!c.previousSibling || c.previousSibling.nodeType !== Node.TEXT_NODE)
    return no('sheet break ' + i + ' leaves formatting open');
  cuts.push(c);
  last = c;
}

// Everything in it on the list of what prints alone.
const w = treeAllowed(doc) || sheetsAllowed();
if (w) return no(w);
sheetsForPrint();

// Whether a box lies in the body's own flow (no box below the body makes
// a flow of its own for it).
const ownFlow = (s) => s.float !== 'none' || s.overflowX !== 'visible' || s.overflowY !== 'visible' ||
  /^(inline-block|table|inline-table|table-cell|table-caption|flow-root|flex|inline-flex|grid|inline-grid)$/.test(s.display);
const flowOf = new Map();
const inBodyFlow = (e) => {
  const path = [];
  let a = e.parentElement, result = true;
  for (; a && a !== body && a !== html; a = a.parentElement) {
    if (flowOf.has(a)) { result = flowOf.get(a); break; }
    path.push(a);
    if (ownFlow(style(a))) { result = false; break; }
  }
  for (const p of path) flowOf.set(p, result);
  return result;
};
const floats = [], clears = [];
for (const e of body.querySelectorAll('*')) {
  if (e.getClientRects().length === 0) continue;  // no box
  const s = style(e);
  if (s.float !== 'none' && inBodyFlow(e)) floats.push(e);
  if (s.clear !== 'none' && inBodyFlow(e)) clears.push(e);
}
// A float of the body's own flow is cleared before the next sheet begins.
for (const f of floats) {
  const next = cuts.find((c) => follows(f, c));
  if (!next) continue;
  const side = style(f).float;
  const cleared = clears.some((c) => follows(f, c) && !f.contains(c) && follows(c, next) &&
                                     (style(c).clear === 'both' || style(c).clear === side));
  if (!cleared) return no('a float that reaches over a sheet break: <' + f.localName + '>');
}
// Every sheet shows something.
for (let i = 0; i < cuts.length; ++i) {
  const r = doc.createRange();
  r.setStartAfter(cuts[i]);
  if (i + 1 < cuts.length) r.setEndBefore(cuts[i + 1]); else r.setEnd(body, body.childNodes.length);
  if (!Array.from(r.getClientRects()).some((x) => x.width > 0 && x.height > 0)) return no('a sheet that shows nothing');
}
const read = { ok: true, charset: doc.characterSet, mode: doc.compatMode, root: attributes(html),
               body: attributes(body), head: head, sheets: sheetTexts(), minWidth: docWidth() };
// A closed tree of an element's own (a shadow tree) is not shown: an
// element that may hold one, asked for an open tree, refuses or gives its
// own closed one back (an element that holds none takes the new one,
// which is never drawn: the short form goes after this). Of the elements
// on the list, the body and paragraphs may hold one.
for (const e of [body, ...body.querySelectorAll('p')]) {
  let root = null;
  try { root = e.attachShadow({ mode: 'open' }); } catch (x) { root = null; }
  if (!root || root.mode !== 'open' || e.shadowRoot !== root) return no('a tree of its own in <' + e.localName + '>');
}
return answer(read);
)JS";

// With A.part set, the document is a part. Its code page, mode, root and body attributes, head
// markup and, once print media are on, its style sheet texts must equal A.expected. Its sheet
// breaks must stand in the body as the skeleton check requires, and every part but the last must
// end with its 'e' mark as the body's last child. Elements and attributes are checked by selector
// and XPath rather than by a walk. In every case, zero-height page-break boxes follow each
// br.pagebreak, and the first box of each sheet is clipped at the top of its margin.
constexpr char kPrintDoc[] = R"JS(
if (!html || !body || body.localName !== 'body') return no('the document has no body');
if (A.part) {
  const E = A.expected;
  const same = [['code page', doc.characterSet, E.charset], ['mode', doc.compatMode, E.mode],
                ['root', attributes(html), E.root], ['body', attributes(body), E.body],
                ['head', doc.head ? doc.head.innerHTML : '', E.head]];
  for (const [what, mine, theirs] of same)
    if (mine !== theirs) return no('the part is read otherwise than the report: its ' + what);
  // Every sheet break of the part, and its end but for the last part, in
  // the body itself after text the browser put there, as the short form's
  // are: a sheet that leaves an element, a comment or a tag open takes in
  // all that follows it in one go, but only the rest of its part in parts.
  const marks = new Map();
  const walker = doc.createTreeWalker(doc, NodeFilter.SHOW_COMMENT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (!n.data.startsWith(A.nonce)) continue;
    const name = n.data.slice(A.nonce.length);
    if (marks.has(name)) return no('a place of the report twice in a part: ' + name);
    marks.set(name, n);
  }
  const inBody = (m, after) => !!m && m.parentNode === body && !!m.previousSibling &&
    m.previousSibling.nodeType === Node.TEXT_NODE &&
    (!after || !!(after.compareDocumentPosition(m) & Node.DOCUMENT_POSITION_FOLLOWING));
  let lastMark = null;
  for (let i = 1; i <= A.cuts; ++i) {
    const c = marks.get('c' + i);
    if (!inBody(c, lastMark)) return no('a sheet break in a part is not in the body itself');
    lastMark = c;
  }
  if (!A.last) {
    const e = marks.get('e');
    if (!inBody(e, lastMark) || e !== body.lastChild) return no('the end of a part is not in the body itself');
  }
  // The sheets the short form left out were written by the report engine
  // as those it kept, with other values: their elements on the list too
  // (asked of the browser's own selector engine, which is quick, as a
  // walk through every element of a large report is not).
  const off = body.querySelector(CONTENT_OFF_THE_LIST);
  if (off) return no('an element not on the list: ' + rawName(off));
  // And their attributes: a class (which only the style sheets' selectors
  // read, of the same sheets as the report's) where the list has one,
  // anything else checked as in the short form.
  const marked = doc.evaluate(ATTRIBUTED, body, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  for (let i = 0; i < marked.snapshotLength; ++i) {
    const e = marked.snapshotItem(i), entry = ELEMENTS.get(e.localName);
    const w = entry ? attributesAllowed(e, entry) : 'an element not on the list: ' + rawName(e);
    if (w) return no(w);
  }
  // No tree of an element's own (a closed one does not show itself): asked
  // as in the short form, each element that may hold one takes an open
  // tree of the viewer's own instead, which shows the element's own content
  // in its place, as it was.
  for (const e of [body, ...body.querySelectorAll('p')]) {
    let root = null;
    try { root = e.attachShadow({ mode: 'open' }); } catch (x) { root = null; }
    if (!root || root.mode !== 'open' || e.shadowRoot !== root) return no('a tree of its own in ' + rawName(e));
    root.appendChild(doc.createElement('slot'));
  }
}
sheetsForPrint();
if (A.part) {
  const mine = sheetTexts(), theirs = A.expected.sheets;
  if (mine.length !== theirs.length || mine.some((t, i) => t !== theirs[i]))
    return no('the part has other style sheets than the report');
  const set = (e, edge) => {
    e.style.setProperty('margin-' + edge, '0px', 'important');
    e.style.setProperty('padding-' + edge, '0px', 'important');
    e.style.setProperty('border-' + edge + '-width', '0px', 'important');
  };
  for (const e of [html, body]) {
    if (!A.first) set(e, 'top');
    if (!A.last) set(e, 'bottom');
  }
}
// What a sheet draws stays on its own pages: letters that reach above the
// line their font's ascent makes (the browser rounds the ascent to whole
// pixels, so tall letters and small sizes do) would reach from a sheet's
// first line onto the foot of the page before, which printed in parts is
// another document's. The first box of a sheet that a break of the body
// begins is clipped at the top of its margin, at or above its page's top:
// on its own page nothing above that is drawn anyway.
const firstBox = (e) => {
  for (; e; e = e.nextElementSibling) if (e.getClientRects().length) return e;
  return null;
};
const breaks = [];
for (const br of doc.querySelectorAll('br.pagebreak')) {
  const d = doc.createElement('div');
  d.setAttribute('style', 'display:block!important;height:0!important;margin:0!important;padding:0!important;' +
                 'border:0!important;break-after:page!important;page-break-after:always!important');
  br.after(d);
  if (br.parentNode === body) breaks.push(d);
}
// (Read all, then write all: the browser lays the document out once.)
const tops = breaks.map((d) => firstBox(d.nextElementSibling));
// A part after the first begins with a sheet of the body.
if (A.part && !A.first) tops.push(firstBox(body.firstElementChild));
const margins = tops.map((e) => (e ? Math.max(0, parseFloat(style(e).marginTop) || 0) : 0));
tops.forEach((e, i) => {
  if (e) e.style.setProperty('clip-path', 'inset(' + -margins[i] + 'px -100000px -100000px -100000px)', 'important');
});
return answer({ ok: true, minWidth: docWidth() });
)JS";

// The zoom of a document made ready (kPrintDoc), and the box that makes it
// as wide as asked (of some height: an empty box counts for no width; no
// style of a report printed in parts can pick it).
constexpr char kZoom[] = R"JS(
if (A.zoom < 1) html.style.setProperty('zoom', String(A.zoom), 'important');
if (A.width > 0) {
  const e = doc.createElement('qvx-width');
  e.setAttribute('style', 'display:block!important;position:absolute!important;left:0!important;top:0!important;' +
                 'width:' + (A.width / Math.min(A.zoom, 1)) + 'px!important;height:1px!important;margin:0!important;' +
                 'padding:0!important;border:0!important;visibility:hidden!important');
  body.appendChild(e);
}
return answer({ ok: true });
)JS";

// Wraps the code in a function that is called at once, so the scripts' top-level return statements
// end the run and the returned string becomes the page's result. The arguments are written in as
// compact JSON, which the function receives as A.
QString Script(const char* body, const QJsonObject& args, bool allowList = false) {
    // The order matters. kCommon defines doc, html, body, answer and the helpers that kAllowed and
    // each body use, and kAllowed's lists must exist before a body checks against them.
    return QStringLiteral("(function (A) {") + QString::fromUtf8(kCommon) +
           (allowList ? QString::fromUtf8(kAllowed) : QString()) + QString::fromUtf8(body) + QStringLiteral("})(") +
           QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)) + QStringLiteral(")");
}

} // namespace

// On success, the answer holds charset, mode, root, body, head, sheets and minWidth. These are the
// same fields the print-document script compares a part against through setup.Expected. The sheet
// texts and minWidth are read after print media are switched on, as they are in a part.
QString SkeletonCheckScript(const QByteArray& nonce, int cuts) {
    // The check ends by attaching an open shadow tree without a slot to the body and to each p.
    // This stops their content from being drawn in that page, so it comes after everything that
    // measures the document.
    QJsonObject args;
    // Latin-1 turns each byte of the nonce into one character. A comment counts as a mark only
    // when its text starts with that string; the rest of the text is the mark's name, and a name
    // found twice fails.
    args.insert(QStringLiteral("nonce"), QString::fromLatin1(nonce));
    // The number of sheet breaks, c1 to cN, that must follow the 'b' mark. With 0, only the start
    // is checked, and no float or empty-sheet test has a break to apply to.
    args.insert(QStringLiteral("cuts"), cuts);
    // The allow list is included because treeAllowed and sheetsAllowed go over the whole document
    // before anything is measured.
    return Script(kSkeleton, args, true);
}

// Every field goes into A whether or not Part is set. First, last, expected, nonce and cuts matter
// only when Part is true; without it, the document is printed whole and only gets print media,
// page-break boxes and clipping after each break.
QString PrintDocScript(const TPrintDocSetup& setup) {
    // In a part, the body and each p get an open shadow tree holding a slot, so their own content
    // still shows. A failure to attach, or a tree other than the new open one, fails the part.
    QJsonObject args;
    args.insert(QStringLiteral("part"), setup.Part);
    // With First false, the top margin, padding and border of html and body are set to 0px
    // !important, and the body's first drawn element is clipped like a sheet after a break.
    args.insert(QStringLiteral("first"), setup.First);
    // With Last false, the 'e' mark must be the body's last child, and the bottom margin, padding
    // and border of html and body are set to 0px !important.
    args.insert(QStringLiteral("last"), setup.Last);
    // Compared as exact strings: charset, compatMode, html and body attributes as name=value
    // lines, head innerHTML, and the style sheet texts in order. The first difference fails the
    // part, naming the field.
    args.insert(QStringLiteral("expected"), setup.Expected);
    // Only comments that start with this nonce count as marks, so other comments in a part are
    // passed over.
    args.insert(QStringLiteral("nonce"), setup.Nonce);
    // Each of c1..cN must be a direct child of the body, after the previous mark and right after a
    // text node.
    args.insert(QStringLiteral("cuts"), setup.Cuts);
    // Both checking scripts carry the allow list, since the part checks reuse
    // CONTENT_OFF_THE_LIST, ATTRIBUTED, attributesAllowed and rawName from it.
    return Script(kPrintDoc, args, true);
}

// Applied to a document already made ready. A zoom below 1 is set on the root with !important. A
// positive width appends a hidden, absolutely placed box 1px high, whose width is divided by the
// zoom so it spans the asked width once zoomed. For example, width 700 at zoom 0.5 gives a 1400px
// box; a zoom of 1 or more is not applied and divides by 1.
QString PrintZoomScript(double zoom, double width) {
    QJsonObject args;
    args.insert(QStringLiteral("zoom"), zoom);
    // A width of 0 or less adds no box, and the document keeps its own scroll width.
    args.insert(QStringLiteral("width"), width);
    // No allow list is needed: this script uses only kCommon's doc, html, body and answer.
    return Script(kZoom, args);
}

// Turns a script's result into an object. The scripts answer with a JSON string, so any other
// result (an empty variant, a value that is not such a string, or text that is not a JSON object)
// becomes ok false with why "no answer". Callers can then read ok and why the same way for every
// failure.
QJsonObject ScriptAnswer(const QVariant& value) {
    // An empty variant gives an empty string, which does not parse as an object.
    const QJsonDocument d = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!d.isObject()) {
        QJsonObject o;
        o.insert(QStringLiteral("ok"), false);
        o.insert(QStringLiteral("why"), QStringLiteral("no answer"));
        return o;
    }
    // The object is passed on as the script wrote it; ok is not checked here.
    return d.object();
}

} // namespace qvx
