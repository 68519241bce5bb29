// Report layouts: the pages a report of an archive can have (the layout the
// root document names), and the assembly of the chosen pages into one text.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qvx {

class TLogDocument;
class TXmlDocument;

// One page of a layout.
struct TTitleFileNamePair {
    QString PageTitle;     // text of the frame element
    QString PageFile;      // its fname
    bool Selected = false; // selected="true" (any case)
};

struct TCustomReportLayout {
    QList<TTitleFileNamePair> Pages;
    QString HeadFile;
    QString TailFile;
    QString BreakFile;
    // The layout document as sign.txt covers it: a listed one that was
    // changed is refused (its pages are empty), an unlisted one is used.
    QString FileName;
    bool Refused = false;
    bool Unsigned = false;
    // sign.txt lists it and the archive lacks it: it offers no pages.
    bool Missing = false;
    // The member could not be read (the reader's error): it offers no pages.
    QString ReadError;
};

// Reads a layout document: the children of template (entries for other
// elements stay empty), head, tail and pagebreak of the root.
TCustomReportLayout ReadReportLayoutDocument(const TXmlDocument& doc);
// The layout named by flDevReport of the log's root document; none when the
// name is empty or the log is a folder. A member that cannot be read gives
// an empty layout.
std::unique_ptr<TCustomReportLayout> ReadReportLayout(const TLogDocument& doc);

// Text of one page by its name (empty when there is none).
using TPageReader = std::function<QString(const QString& name)>;
// head, then for each chosen page (indexes into Pages, in list order) the
// break before every page but the first, then the page; then tail. Each
// text is appended as lines. bodyStart (when given) gets where the text
// after the head page begins.
QString AssembleReportText(const TCustomReportLayout& layout, const QList<int>& chosen, const TPageReader& read,
                           qsizetype* bodyStart = nullptr);

// A text split into lines at CR LF, LF or CR (as a list of strings takes it).
QStringList SplitLines(const QString& text);
// Lines each ended by CR LF.
QString JoinLinesCrLf(const QStringList& lines);

} // namespace qvx
