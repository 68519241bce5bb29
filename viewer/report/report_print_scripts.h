// What the viewer asks the browser about a report it prints, and what it
// has the browser do to the documents before they print: scripts of the
// viewer's own, run in a world of their own beside the page (the report's
// own scripts stay off), over the browser's document tree, its style
// sheets as it holds them and the style it computed. The viewer reads no
// markup and no style itself.
//
// Every script answers a JSON object; "ok" false with "why" when the
// document is not of the kind asked for.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace qvx {

// Whether the report, read by the browser in its short form
// (MakeReportSkeleton), prints part by part as in one go:
//  - where its body begins (comment "<nonce>b") the head page has left the
//    body empty, and every later sheet (comments "<nonce>c1" ..) begins in
//    the body itself, with nothing open: no element, no formatting to be
//    opened again;
//  - everything in it is on the list of what is known to print alone: the
//    elements, attributes, style rules, selectors and declarations that
//    the kits' reports hold (the list is in the source, each entry with
//    why), with its style sheets in its head; anything else, however
//    harmless, prints the report in one go;
//  - tables beside each other are cleared before the next sheet begins,
//    and every sheet shows something.
// The answer names, besides: the document's code page and mode, the
// attributes of its root and body, its head, its style sheets as the
// browser holds them ("sheets"), and its width laid out as narrow as it
// goes ("minWidth").
QString SkeletonCheckScript(const QByteArray& nonce, int cuts);

// What a printed document is made ready with, in its order:
//  - a part: read as the short form was (the same code page, mode, root and
//    body attributes and head), every sheet break in it and its end (the
//    comments "<nonce>c1" .. "<nonce>cN" and, but for the last part,
//    "<nonce>e", ReportPartHtml) in the body itself with nothing open, as
//    the short form's, its own elements and their attributes on the list
//    of what prints alone as well and no tree of an element's own (the
//    short form leaves sheets out), then the same style sheets in force as
//    the short form's; the root's and the body's top edge off unless it is
//    the first part, their bottom edge unless the last;
//  - every document: print media in force on the screen, a block that
//    ends the sheet after every line break of class "pagebreak" (the
//    browser does not break pages on a line break), and the first box of
//    each sheet that such a break of the body begins (and of a part after
//    the first) clipped at its top, so that what it draws stays on its own
//    pages.
// The answer names the document's width laid out as narrow as it goes
// ("minWidth").
struct TPrintDocSetup {
    bool Part = false;
    bool First = true, Last = true;
    QJsonObject Expected;  // the short form's answer (parts)
    QString Nonce;         // of the marks in a part
    int Cuts = 0;          // the sheet breaks marked in a part
};
QString PrintDocScript(const TPrintDocSetup& setup);

// The zoom (below 1) of a document made ready, on its root; with a width (in pixels
// of the window), an unseen box of that width across its top, so that a
// part of a report is as wide as the widest: the browser shrinks a
// document wider than the paper onto it by the document's own width.
QString PrintZoomScript(double zoom, double width);

// The answer of a script as an object: "ok" false with "why" when the
// answer is no object.
QJsonObject ScriptAnswer(const QVariant& value);

} // namespace qvx
