#include "pdf_overlay.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qvx {

namespace {

// Reads a PDF held in memory (the bytes must outlive the reader). A damaged
// file is refused rather than patched up.
void Open(QPDF& pdf, const char* name, const QByteArray& data) {
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile(name, data.constData(), size_t(data.size()));
}

// The whole file written anew. Streams are copied as they stand (no
// decoding and compressing again); new streams are compressed.
QByteArray Write(QPDF& pdf) {
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.setDecodeLevel(qpdf_dl_none);
    w.write();
    const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

// Runs one piece of PDF work; what the library throws becomes the error.
template <typename Work>
bool Guarded(Work&& work, QString* error) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (error) *error = QStringLiteral("PDF error");
    }
    return false;
}

// A copy of a dictionary entry of its own (a new empty one when missing).
QPDFObjectHandle OwnDictionary(QPDFObjectHandle holder, const std::string& key, QPDFObjectHandle value) {
    QPDFObjectHandle own = value.isDictionary() ? value.shallowCopy() : QPDFObjectHandle::newDictionary();
    holder.replaceKey(key, own);
    return own;
}

// A new file without pages, quiet about what it copies.
void StartEmpty(QPDF& target) {
    target.setSuppressWarnings(true);
    target.emptyPDF();
}

// The document information (title, producer) of one file goes along.
void CopyDocumentInfo(QPDF& from, QPDF& target) {
    QPDFObjectHandle info = from.getTrailer().getKey("/Info");
    if (info.isIndirect() && info.isDictionary())
        target.getTrailer().replaceKey("/Info", target.copyForeignObject(info));
}

} // namespace

int PdfPageCount(const QByteArray& data, QString* error) {
    int pages = -1;
    if (!Guarded(
            [&] {
                QPDF pdf;
                Open(pdf, "pdf", data);
                pages = int(QPDFPageDocumentHelper(pdf).getAllPages().size());
            },
            error))
        return -1;
    return pages;
}

namespace {

// The transforms of a content stream up to its first painting.
class TDrawingScale : public QPDFObjectHandle::ParserCallbacks {
public:
    double Scale = 1;
    int Transforms = 0;
    bool Painted = false;

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "cm") {
            if (operands_.size() == 6 && operands_[0].isNumber()) {
                Scale *= operands_[0].getNumericValue();
                ++Transforms;
            }
        } else if (Paints(op)) {
            Painted = true;
            terminateParsing();
        }
        operands_.clear();
    }
    void handleEOF() override {}

private:
    static bool Paints(const std::string& op) {
        static const std::set<std::string> kPaint{"f", "F", "f*", "S", "s", "B", "B*", "b", "b*",
                                                  "BT", "Do", "sh", "BI", "EI"};
        return kPaint.count(op) > 0;
    }
    std::vector<QPDFObjectHandle> operands_;
};

} // namespace

bool PdfDrawingScale(const QByteArray& data, double& scale, QString* error) {
    TDrawingScale found;
    if (!Guarded(
            [&] {
                QPDF pdf;
                Open(pdf, "pdf", data);
                const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
                if (pages.empty()) throw std::runtime_error("no page");
                QPDFPageObjectHelper(pages.front()).parseContents(&found);
            },
            error))
        return false;
    if (found.Transforms == 0 || !found.Painted) {
        if (error) *error = QStringLiteral("no transform before the first painting");
        return false;
    }
    scale = found.Scale;
    return true;
}

bool OverlayPdfPages(const QByteArray& baseData, const QByteArray& overlayData, QByteArray& out, QString* error) {
    QByteArray result;
    if (!Guarded(
            [&] {
                QPDF base, over;
                Open(base, "base", baseData);
                Open(over, "overlay", overlayData);
                std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(base).getAllPages();
                std::vector<QPDFPageObjectHelper> overPages = QPDFPageDocumentHelper(over).getAllPages();
                const size_t count = std::min(pages.size(), overPages.size());
                for (size_t i = 0; i < count; ++i) {
                    QPDFPageObjectHelper& page = pages[i];
                    // The overlay page as a form (its resources copied once
                    // for all the pages that share them).
                    QPDFObjectHandle form = base.copyForeignObject(overPages[i].getFormXObjectForPage());
                    // The page's resources (inherited ones too) as its own.
                    QPDFObjectHandle resources =
                        OwnDictionary(page.getObjectHandle(), "/Resources", page.getAttribute("/Resources", false));
                    QPDFObjectHandle xobjects = OwnDictionary(resources, "/XObject", resources.getKey("/XObject"));
                    int suffix = 1;
                    const std::string name = resources.getUniqueResourceName("/QvxPageText", suffix);
                    xobjects.replaceKey(name, form);
                    const std::string draw =
                        page.placeFormXObject(form, name, page.getTrimBox().getArrayAsRectangle());
                    // The page's own drawing kept apart in q/Q, then the form.
                    page.addPageContents(base.newStream("q\n"), true);
                    page.addPageContents(base.newStream("\nQ\n" + draw), false);
                }
                result = Write(base);
            },
            error))
        return false;
    out = result;
    return true;
}

bool JoinPdfFiles(const QList<QByteArray>& parts, QByteArray& out, QString* error) {
    QByteArray result;
    if (!Guarded(
            [&] {
                if (parts.isEmpty()) throw std::runtime_error("no file to join");
                // The readers live until the joined file is written: its
                // pages are copied from them as it is written.
                std::vector<std::unique_ptr<QPDF>> sources;
                QPDF target;
                StartEmpty(target);
                QPDFPageDocumentHelper targetPages(target);
                for (const QByteArray& part : parts) {
                    sources.push_back(std::make_unique<QPDF>());
                    Open(*sources.back(), "part", part);
                    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*sources.back()).getAllPages())
                        targetPages.addPage(page, false);
                }
                CopyDocumentInfo(*sources.front(), target);
                result = Write(target);
            },
            error))
        return false;
    out = result;
    return true;
}

bool SelectPdfPages(const QByteArray& data, const QList<int>& chosen, QByteArray& out, QString* error) {
    QByteArray result;
    if (!Guarded(
            [&] {
                QPDF source;
                Open(source, "pdf", data);
                const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
                if (chosen.isEmpty()) throw std::runtime_error("no page chosen");
                std::set<int> seen;
                for (int n : chosen) {
                    if (n < 1 || size_t(n) > pages.size())
                        throw std::runtime_error("the file has no page " + std::to_string(n));
                    if (!seen.insert(n).second) throw std::runtime_error("page " + std::to_string(n) + " chosen twice");
                }
                QPDF target;
                StartEmpty(target);
                QPDFPageDocumentHelper targetPages(target);
                for (int n : chosen) targetPages.addPage(pages[size_t(n - 1)], false);
                CopyDocumentInfo(source, target);
                result = Write(target);
            },
            error))
        return false;
    out = result;
    return true;
}

} // namespace qvx
