// The XSL producer of reports: applies a style sheet given as text to one of
// the log's documents and returns the output as text. Style sheets come from
// archives, so they run fenced in: no file is read or written, no folder
// made, no network used (document(), xsl:import and xsl:include load
// nothing), and the source document is not changed (a copy is transformed).
// A sheet runs within bounds of steps (instructions carried out, and
// operations of its XPath expressions), of memory and of time: one that
// would run on, such as a template that calls itself twice forty levels
// deep, or grow on, such as a string doubled again and again, is stopped
// there.
#pragma once

#include <QByteArray>
#include <QString>

struct _xmlDoc;

namespace qvx {

struct TXslResult {
    bool Ok = false;
    QString Output;  // the transformed text (html or xml method)
    QString Error;   // why it failed
    bool Stopped = false;  // the sheet reached a bound (steps, memory, time) and was stopped
};

TXslResult ApplyXsl(_xmlDoc* source, const QByteArray& styleSheet);

} // namespace qvx
