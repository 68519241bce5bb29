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
const style = (e, pseudo) => getComputedStyle(e, pseudo || null);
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
// (so it holds in print as before); false when the viewer cannot tell.
const printMedia = (list) => {
  if (!list || list.length === 0) return true;
  let holds = false;
  for (let i = 0; i < list.length; ++i) {
    const m = printQuery(list.item(i));
    if (m === null) return false;
    holds = holds || m;
  }
  list.mediaText = holds ? 'all' : 'not all';
  return true;
};
const has = (name) => typeof window[name] === 'function';
// Print media in every rule (recursively); a reason when the rules hold
// something the viewer does not follow, when strict.
const rulesForPrint = (rules, strict) => {
  for (const r of rules) {
    if (r instanceof CSSStyleRule) {
      if (!strict) continue;
      const s = r.selectorText.toLowerCase();
      if (/[+~]|:nth-|first-child|last-child|only-child|-of-type|:has\(|first-line|first-letter/.test(s))
        return 'a style that picks an element by its place among others: ' + r.selectorText;
      // The short form leaves out the sheets between a table's first and
      // last: what their cells hold must not decide their style.
      if (/:empty/.test(s)) return 'a style that picks an element by what it holds: ' + r.selectorText;
      // The root's and the body's style attributes are what printing in
      // parts changes (their edges set apart, the zoom).
      if (/\[\s*(?:[\w-]*\|)?style\b/.test(s)) return 'a style that picks an element by its style attribute: ' + r.selectorText;
      if (VIEWPORT.test(r.style.cssText)) return 'a size relative to the window: ' + r.selectorText;
    } else if (r instanceof CSSMediaRule) {
      if (!printMedia(r.media) && strict) return 'a style for media the viewer cannot tell: @media ' + r.media.mediaText;
      const w = rulesForPrint(r.cssRules, strict);
      if (w) return w;
    } else if (r instanceof CSSSupportsRule || (has('CSSLayerBlockRule') && r instanceof CSSLayerBlockRule)) {
      const w = rulesForPrint(r.cssRules, strict);
      if (w) return w;
    } else if (r instanceof CSSPageRule) {
      if (strict && r.selectorText) return 'a style of some pages only: @page ' + r.selectorText;
    } else if (r instanceof CSSFontFaceRule || r instanceof CSSKeyframesRule || r instanceof CSSNamespaceRule ||
               (has('CSSLayerStatementRule') && r instanceof CSSLayerStatementRule)) {
      // Of the whole document alike.
    } else if (strict) {
      return 'a style rule the viewer does not follow: ' + r.cssText.slice(0, 60);
    }
  }
  return '';
};
const VIEWPORT = /\d(vw|vh|vmin|vmax|vi|vb)\b/i;
// Every style sheet the browser holds, in force or not, with print media.
const sheetsForPrint = (strict) => {
  for (const sheet of doc.styleSheets) {
    if (sheet.disabled) continue;
    let rules;
    try { rules = sheet.cssRules; } catch (e) { return 'a style sheet the browser keeps to itself: ' + sheet.href; }
    if (!printMedia(sheet.media) && strict) return 'a style sheet for media the viewer cannot tell: ' + sheet.media.mediaText;
    const w = rulesForPrint(rules, strict);
    if (w) return w;
  }
  return '';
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
// A form once begun takes every later one.
if (doc.forms.length) return no('a form');

// The style sheets: readable, for media the viewer can tell, with print
// media in force on the screen from here on.
for (const sheet of doc.styleSheets) {
  const owner = sheet.ownerNode;
  if (!owner || sheet.disabled || (owner.getAttribute && owner.getAttribute('title')))
    return no('a style sheet of another set');
}
const w = sheetsForPrint(true);
if (w) return no(w);
const copies = [];
for (const sheet of doc.styleSheets) {
  const owner = sheet.ownerNode;
  if (doc.head && doc.head.contains(owner)) continue;
  if (!body.contains(owner) || owner.localName !== 'style') return no('a style sheet linked outside the head');
  copies.push({ text: owner.textContent, media: sheet.media.mediaText });
}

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
const elements = [html, body, ...body.querySelectorAll('*')];
for (const e of elements) {
  if (e !== html && e !== body && e.getClientRects().length === 0) continue;  // no box
  const s = style(e);
  const name = '<' + e.localName + '>';
  if (s.position !== 'static' && (s.position !== 'relative' ||
      ['top', 'right', 'bottom', 'left'].some((k) => s[k] !== 'auto' && s[k] !== '0px')))
    return no('a box placed away from its place: ' + name);
  if (s.transform !== 'none') return no('a moved box: ' + name);
  if (s.counterIncrement !== 'none' || s.counterReset !== 'none' || (s.counterSet && s.counterSet !== 'none'))
    return no('a counter: ' + name);
  for (const p of ['::before', '::after']) {
    const ps = style(e, p);
    if (/counter|quote/.test(ps.content) || ps.counterIncrement !== 'none' || ps.counterReset !== 'none')
      return no('a counter or quote: ' + name + p);
  }
  if (/list-item/.test(s.display) && e.parentElement === body) return no('a list item of the body: ' + name);
  if (e.parentElement === body && (parseFloat(s.marginTop) < 0 || parseFloat(s.marginBottom) < 0))
    return no('a margin that pulls a box over another: ' + name);
  if (/left|right|recto|verso/.test(s.breakBefore + ' ' + s.breakAfter)) return no('a break onto a left or right page: ' + name);
  if (s.page && s.page !== 'auto') return no('a named page: ' + name);
  if (e.hasAttribute('style') && VIEWPORT.test(e.style.cssText)) return no('a size relative to the window: ' + name);
  if (e === html || e === body) continue;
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
// A forced break before a sheet.
for (const c of cuts)
  for (let e = c.nextElementSibling; e; e = e.firstElementChild)
    if (/page|always|left|right|recto|verso/.test(style(e).breakBefore)) return no('a forced break before a sheet');
// The head is not shown (every part has it).
if (doc.head && style(doc.head).display !== 'none') return no('the head is shown');
// The root and the body: their edges alone are set apart in the parts.
for (const e of [html, body]) {
  const s = style(e), name = '<' + e.localName + '>';
  for (const p of ['::before', '::after'])
    if (!['none', 'normal'].includes(style(e, p).content)) return no('content of ' + name + p);
  if (s.display !== 'block' || s.float !== 'none' || s.columnCount !== 'auto' || s.columnWidth !== 'auto' ||
      s.writingMode !== 'horizontal-tb' || s.overflowX !== 'visible' || s.overflowY !== 'visible')
    return no('the layout of ' + name);
  if (s.backgroundImage !== 'none' || s.borderImageSource !== 'none' || s.boxShadow !== 'none' ||
      s.outlineStyle !== 'none' || s.webkitBoxDecorationBreak === 'clone' || s.clipPath !== 'none' ||
      s.filter !== 'none' || (s.backdropFilter && s.backdropFilter !== 'none') ||
      (s.webkitMaskImage && s.webkitMaskImage !== 'none') || (s.webkitMaskBoxImageSource &&
      s.webkitMaskBoxImageSource !== 'none') || s.mixBlendMode !== 'normal' || parseFloat(s.opacity) < 1 ||
      s.perspective !== 'none' || !['rgba(0, 0, 0, 0)', 'rgb(255, 255, 255)'].includes(s.backgroundColor) ||
      ['borderTopLeftRadius', 'borderTopRightRadius', 'borderBottomLeftRadius', 'borderBottomRightRadius']
        .some((k) => s[k] !== '0px'))
    return no('a picture, a colour or an edge of ' + name + ' drawn over the sheets');
  // A height other than its content's. (The attribute itself changed and
  // put back: a change through the element's style would leave an empty
  // attribute behind.)
  const kept = e.getAttribute('style');
  const before = e.getBoundingClientRect().height;
  e.setAttribute('style', (kept === null ? '' : kept + ';') +
                 'height:auto!important;min-height:0px!important;max-height:none!important');
  const after = e.getBoundingClientRect().height;
  if (kept === null) e.removeAttribute('style'); else e.setAttribute('style', kept);
  if (Math.abs(before - after) > 0.01) return no('a height of ' + name);
}
// Every sheet shows something.
for (let i = 0; i < cuts.length; ++i) {
  const r = doc.createRange();
  r.setStartAfter(cuts[i]);
  if (i + 1 < cuts.length) r.setEndBefore(cuts[i + 1]); else r.setEnd(body, body.childNodes.length);
  if (!Array.from(r.getClientRects()).some((x) => x.width > 0 && x.height > 0)) return no('a sheet that shows nothing');
}
const read = { ok: true, charset: doc.characterSet, mode: doc.compatMode, root: attributes(html),
               body: attributes(body), head: head, sheets: sheetTexts(), copies: copies, minWidth: docWidth() };
// Markup the browser put in a tree of its own (a shadow tree of the
// markup) is out of the document's tree the checks above read. An element
// that holds an open one shows it; one that holds a closed one, asked for
// an open tree, refuses or gives its own closed one back (an element that
// holds none takes the new one, which is never drawn: the short form goes
// after this).
const HOSTS = ['article', 'aside', 'blockquote', 'body', 'div', 'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6',
               'header', 'main', 'nav', 'p', 'section', 'span'];
for (const e of [body, ...body.querySelectorAll('*')]) {
  if (e.shadowRoot) return no('a tree of its own in <' + e.localName + '>');
  if (!HOSTS.includes(e.localName) && !e.localName.includes('-')) continue;
  let root = null;
  try { root = e.attachShadow({ mode: 'open' }); } catch (x) { root = null; }
  if (!root || root.mode !== 'open' || e.shadowRoot !== root) return no('a tree of its own in <' + e.localName + '>');
}
return answer(read);
)JS";

constexpr char kPrintDoc[] = R"JS(
if (!html || !body || body.localName !== 'body') return no('the document has no body');
if (A.part) {
  const E = A.expected;
  const same = [['code page', doc.characterSet, E.charset], ['mode', doc.compatMode, E.mode],
                ['root', attributes(html), E.root], ['body', attributes(body), E.body],
                ['head', doc.head ? doc.head.innerHTML : '', E.head]];
  for (const [what, mine, theirs] of same)
    if (mine !== theirs) return no('the part is read otherwise than the report: its ' + what);
  // The whole report's style sheets of the body, in its order, after the
  // head's: the part's own are off.
  for (const sheet of doc.styleSheets) if (body.contains(sheet.ownerNode)) sheet.disabled = true;
  for (const c of E.copies) {
    const s = doc.createElement('style');
    if (c.media) s.setAttribute('media', c.media);
    s.textContent = c.text;
    doc.head.appendChild(s);
  }
}
const w = sheetsForPrint(A.part);
if (w) return no(w);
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
// as wide as asked (of some height: an empty box counts for no width).
constexpr char kZoom[] = R"JS(
if (A.zoom < 1) html.style.setProperty('zoom', String(A.zoom), 'important');
if (A.width > 0) {
  const e = doc.createElement('qvx-width');
  e.setAttribute('style', 'display:block!important;position:absolute!important;left:0!important;top:0!important;' +
                 'width:' + (A.width / Math.min(A.zoom, 1)) + 'px!important;height:1px!important;margin:0!important;' +
                 'padding:0!important;border:0!important;visibility:hidden!important');
  body.appendChild(e);
  // The report's style of the box may draw nothing.
  for (const p of ['::before', '::after'])
    if (!['none', 'normal'].includes(style(e, p).content)) return no('a style of the box that widens a part');
}
return answer({ ok: true });
)JS";

QString Script(const char* body, const QJsonObject& args) {
    return QStringLiteral("(function (A) {") + QString::fromUtf8(kCommon) + QString::fromUtf8(body) +
           QStringLiteral("})(") + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)) +
           QStringLiteral(")");
}

} // namespace

QString SkeletonCheckScript(const QByteArray& nonce, int cuts) {
    QJsonObject args;
    args.insert(QStringLiteral("nonce"), QString::fromLatin1(nonce));
    args.insert(QStringLiteral("cuts"), cuts);
    return Script(kSkeleton, args);
}

QString PrintDocScript(const TPrintDocSetup& setup) {
    QJsonObject args;
    args.insert(QStringLiteral("part"), setup.Part);
    args.insert(QStringLiteral("first"), setup.First);
    args.insert(QStringLiteral("last"), setup.Last);
    args.insert(QStringLiteral("expected"), setup.Expected);
    return Script(kPrintDoc, args);
}

QString PrintZoomScript(double zoom, double width) {
    QJsonObject args;
    args.insert(QStringLiteral("zoom"), zoom);
    args.insert(QStringLiteral("width"), width);
    return Script(kZoom, args);
}

QJsonObject ScriptAnswer(const QVariant& value) {
    const QJsonDocument d = QJsonDocument::fromJson(value.toString().toUtf8());
    if (!d.isObject()) {
        QJsonObject o;
        o.insert(QStringLiteral("ok"), false);
        o.insert(QStringLiteral("why"), QStringLiteral("no answer"));
        return o;
    }
    return d.object();
}

} // namespace qvx
