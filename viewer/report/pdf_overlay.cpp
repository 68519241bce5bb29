#include "pdf_overlay.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>

#include <memory>
#include <stdexcept>

namespace qvx {

namespace {

// ------------------------------------------------------------ values

struct TPdfValue {
    enum class Kind { Null, Plain, Name, Array, Dict, Ref };
    Kind K = Kind::Null;
    QByteArray Raw;                               // Plain and Name: as written
    int Num = 0, Gen = 0;                         // Ref
    QList<TPdfValue> Items;                       // Array
    QList<std::pair<QByteArray, TPdfValue>> Keys; // Dict (names without '/')

    const TPdfValue* Get(const QByteArray& key) const {
        for (const auto& [k, v] : Keys)
            if (k == key) return &v;
        return nullptr;
    }
    void Set(const QByteArray& key, const TPdfValue& value) {
        for (auto& [k, v] : Keys)
            if (k == key) {
                v = value;
                return;
            }
        Keys.append({key, value});
    }
    void Remove(const QByteArray& key) {
        Keys.removeIf([&](const auto& e) { return e.first == key; });
    }
    static TPdfValue Ref(int num) {
        TPdfValue v;
        v.K = Kind::Ref;
        v.Num = num;
        return v;
    }
    static TPdfValue Name(const QByteArray& n) {
        TPdfValue v;
        v.K = Kind::Name;
        v.Raw = '/' + n;
        return v;
    }
    static TPdfValue Dict() {
        TPdfValue v;
        v.K = Kind::Dict;
        return v;
    }
    static TPdfValue Plain(const QByteArray& text) {
        TPdfValue v;
        v.K = Kind::Plain;
        v.Raw = text;
        return v;
    }
};

struct TPdfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const char* why) { throw TPdfError(why); }

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelim(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr int kMaxDepth = 64;

// Reads values of the file's syntax from a position.
class TPdfLexer {
public:
    TPdfLexer(const QByteArray& data, qsizetype pos) : d_(data), p_(pos) {}
    qsizetype Pos() const { return p_; }
    void SetPos(qsizetype p) { p_ = p; }

    void SkipSpace() {
        while (p_ < d_.size()) {
            if (IsSpace(d_[p_])) {
                ++p_;
            } else if (d_[p_] == '%') {
                while (p_ < d_.size() && d_[p_] != '\n' && d_[p_] != '\r') ++p_;
            } else {
                break;
            }
        }
    }

    // A bare word (keyword, number, true, ...).
    QByteArray Word() {
        SkipSpace();
        const qsizetype b = p_;
        while (p_ < d_.size() && !IsSpace(d_[p_]) && !IsDelim(d_[p_])) ++p_;
        return d_.mid(b, p_ - b);
    }

    bool TryKeyword(const char* kw) {
        const qsizetype save = p_;
        if (Word() == kw) return true;
        p_ = save;
        return false;
    }

    qint64 Integer() {
        bool ok = false;
        const qint64 v = Word().toLongLong(&ok);
        if (!ok) Fail("number expected");
        return v;
    }

    TPdfValue Value(int depth = 0) {
        if (depth > kMaxDepth) Fail("nesting too deep");
        SkipSpace();
        if (p_ >= d_.size()) Fail("unexpected end");
        const char c = d_[p_];
        TPdfValue v;
        if (c == '/') {
            const qsizetype b = p_++;
            while (p_ < d_.size() && !IsSpace(d_[p_]) && !IsDelim(d_[p_])) ++p_;
            v.K = TPdfValue::Kind::Name;
            v.Raw = d_.mid(b, p_ - b);
        } else if (c == '<' && p_ + 1 < d_.size() && d_[p_ + 1] == '<') {
            p_ += 2;
            v.K = TPdfValue::Kind::Dict;
            for (;;) {
                SkipSpace();
                if (p_ + 1 < d_.size() && d_[p_] == '>' && d_[p_ + 1] == '>') {
                    p_ += 2;
                    break;
                }
                const TPdfValue key = Value(depth + 1);
                if (key.K != TPdfValue::Kind::Name) Fail("name expected in dictionary");
                v.Keys.append({key.Raw.mid(1), Value(depth + 1)});
            }
        } else if (c == '[') {
            ++p_;
            v.K = TPdfValue::Kind::Array;
            for (;;) {
                SkipSpace();
                if (p_ < d_.size() && d_[p_] == ']') {
                    ++p_;
                    break;
                }
                v.Items.append(Value(depth + 1));
            }
        } else if (c == '(') {
            const qsizetype b = p_++;
            int level = 1;
            while (p_ < d_.size() && level > 0) {
                if (d_[p_] == '\\')
                    ++p_;
                else if (d_[p_] == '(')
                    ++level;
                else if (d_[p_] == ')')
                    --level;
                ++p_;
            }
            if (level) Fail("unterminated string");
            v = TPdfValue::Plain(d_.mid(b, p_ - b));
        } else if (c == '<') {
            const qsizetype e = d_.indexOf('>', p_);
            if (e < 0) Fail("unterminated string");
            v = TPdfValue::Plain(d_.mid(p_, e + 1 - p_));
            p_ = e + 1;
        } else if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
            const QByteArray first = Word();
            // "num gen R" is a reference.
            const qsizetype save = p_;
            bool ok1 = false, ok2 = false;
            const int num = first.toInt(&ok1);
            const QByteArray second = Word();
            const int gen = second.toInt(&ok2);
            if (ok1 && ok2 && Word() == "R") {
                v = TPdfValue::Ref(num);
                v.Gen = gen;
            } else {
                p_ = save;
                v = TPdfValue::Plain(first);
            }
        } else {
            const QByteArray w = Word();
            if (w.isEmpty()) Fail("unexpected character");
            v = TPdfValue::Plain(w);
        }
        return v;
    }

private:
    const QByteArray& d_;
    qsizetype p_;
};

// Writes a value, references mapped through renumber (when given).
void Write(QByteArray& out, const TPdfValue& v, const QHash<int, int>* renumber = nullptr) {
    switch (v.K) {
    case TPdfValue::Kind::Null: out += "null"; break;
    case TPdfValue::Kind::Plain:
    case TPdfValue::Kind::Name: out += v.Raw; break;
    case TPdfValue::Kind::Ref:
        if (renumber)
            out += QByteArray::number(renumber->value(v.Num, 0)) + " 0 R";
        else
            out += QByteArray::number(v.Num) + ' ' + QByteArray::number(v.Gen) + " R";
        break;
    case TPdfValue::Kind::Array:
        out += '[';
        for (qsizetype i = 0; i < v.Items.size(); ++i) {
            if (i) out += ' ';
            Write(out, v.Items[i], renumber);
        }
        out += ']';
        break;
    case TPdfValue::Kind::Dict:
        out += "<<";
        for (const auto& [k, val] : v.Keys) {
            out += '/' + k + ' ';
            Write(out, val, renumber);
            out += '\n';
        }
        out += ">>";
        break;
    }
}

void CollectRefs(const TPdfValue& v, QList<int>& out) {
    if (v.K == TPdfValue::Kind::Ref) out << v.Num;
    for (const TPdfValue& i : v.Items) CollectRefs(i, out);
    for (const auto& e : v.Keys) CollectRefs(e.second, out);
}

// ------------------------------------------------------------ file

struct TPdfObject {
    TPdfValue Value;
    bool HasStream = false;
    QByteArray Stream;   // raw (still encoded) stream bytes
};

// One PDF file: its objects by number, its trailer and its pages.
class TPdfFile {
public:
    explicit TPdfFile(const QByteArray& data) : d_(data) {
        const qsizetype sx = d_.lastIndexOf("startxref");
        if (sx < 0) Fail("no startxref");
        TPdfLexer lx(d_, sx + 9);
        startXref_ = lx.Integer();
        qint64 at = startXref_;
        QSet<qint64> seen;
        bool first = true;
        while (at >= 0) {
            if (at >= d_.size() || seen.contains(at)) Fail("bad cross-reference offset");
            seen.insert(at);
            TPdfValue trailer = ReadXrefSection(at);
            if (first) trailer_ = trailer;
            first = false;
            const TPdfValue* prev = trailer.Get("Prev");
            at = prev && prev->K == TPdfValue::Kind::Plain ? prev->Raw.toLongLong() : -1;
        }
        const TPdfValue* size = trailer_.Get("Size");
        size_ = size ? size->Raw.toInt() : 0;
        for (auto it = offsets_.cbegin(); it != offsets_.cend(); ++it) size_ = std::max(size_, it.key() + 1);
        const TPdfValue* root = trailer_.Get("Root");
        if (!root || root->K != TPdfValue::Kind::Ref) Fail("no document catalog");
        const TPdfValue catalog = Resolve(*root);
        const TPdfValue* pages = catalog.Get("Pages");
        if (!pages || pages->K != TPdfValue::Kind::Ref) Fail("no page tree");
        QSet<int> visited;
        CollectPages(pages->Num, TPdfValue(), TPdfValue(), visited, 0);
    }

    const QByteArray& Data() const { return d_; }
    qint64 StartXref() const { return startXref_; }
    int Size() const { return size_; }
    const TPdfValue& Trailer() const { return trailer_; }

    struct TPage {
        int Num;
        TPdfValue Resources;   // inherited where the page has none
        TPdfValue MediaBox;
    };
    const QList<TPage>& Pages() const { return pages_; }

    const TPdfObject& Object(int num) {
        auto it = cache_.find(num);
        if (it != cache_.end()) return *it->second;
        if (loading_.contains(num)) Fail("object refers to itself");
        loading_.insert(num);
        auto obj = std::make_unique<TPdfObject>(ReadObject(num));
        loading_.remove(num);
        return *cache_.emplace(num, std::move(obj)).first->second;
    }

    TPdfValue Resolve(const TPdfValue& v, int depth = 0) {
        if (v.K != TPdfValue::Kind::Ref) return v;
        if (depth > kMaxDepth) Fail("reference chain too long");
        if (!offsets_.contains(v.Num)) return TPdfValue();
        return Resolve(Object(v.Num).Value, depth + 1);
    }

private:
    TPdfValue ReadXrefSection(qint64 at) {
        TPdfLexer lx(d_, at);
        if (!lx.TryKeyword("xref")) Fail("cross-reference streams are not handled");
        for (;;) {
            const qsizetype save = lx.Pos();
            if (lx.TryKeyword("trailer")) break;
            lx.SetPos(save);
            const qint64 start = lx.Integer();
            const qint64 count = lx.Integer();
            if (start < 0 || count < 0 || count > d_.size() / 18 + 1) Fail("bad cross-reference table");
            for (qint64 i = 0; i < count; ++i) {
                const qint64 off = lx.Integer();
                lx.Integer();
                const QByteArray type = lx.Word();
                const int num = int(start + i);
                if (type == "n" && !offsets_.contains(num) && !freed_.contains(num))
                    offsets_.insert(num, off);
                else if (type == "f")
                    freed_.insert(num);
                else if (type != "n")
                    Fail("bad cross-reference entry");
            }
        }
        TPdfValue trailer = lx.Value();
        if (trailer.K != TPdfValue::Kind::Dict) Fail("bad trailer");
        return trailer;
    }

    TPdfObject ReadObject(int num) {
        const qint64 off = offsets_.value(num, -1);
        if (off < 0 || off >= d_.size()) Fail("object missing");
        TPdfLexer lx(d_, off);
        if (lx.Integer() != num) Fail("object number does not match");
        lx.Integer();
        if (!lx.TryKeyword("obj")) Fail("obj expected");
        TPdfObject o;
        o.Value = lx.Value();
        lx.SkipSpace();
        const qsizetype save = lx.Pos();
        if (o.Value.K == TPdfValue::Kind::Dict && lx.TryKeyword("stream")) {
            qsizetype p = lx.Pos();
            if (p < d_.size() && d_[p] == '\r') ++p;
            if (p < d_.size() && d_[p] == '\n') ++p;
            qint64 len = -1;
            if (const TPdfValue* l = o.Value.Get("Length")) {
                const TPdfValue lv = Resolve(*l);
                if (lv.K == TPdfValue::Kind::Plain) len = lv.Raw.toLongLong();
            }
            if (len < 0 || p + len > d_.size() || d_.indexOf("endstream", p + len) < 0) {
                const qsizetype e = d_.indexOf("endstream", p);
                if (e < 0) Fail("stream without end");
                len = e - p;
                while (len > 0 && (d_[p + len - 1] == '\n' || d_[p + len - 1] == '\r')) --len;
            }
            o.HasStream = true;
            o.Stream = d_.mid(p, len);
        } else {
            lx.SetPos(save);
        }
        return o;
    }

    void CollectPages(int num, TPdfValue resources, TPdfValue mediaBox, QSet<int>& visited, int depth) {
        if (depth > kMaxDepth || visited.contains(num)) Fail("bad page tree");
        visited.insert(num);
        const TPdfValue node = Resolve(TPdfValue::Ref(num));
        if (node.K != TPdfValue::Kind::Dict) Fail("bad page tree node");
        if (const TPdfValue* r = node.Get("Resources")) resources = *r;
        if (const TPdfValue* m = node.Get("MediaBox")) mediaBox = *m;
        const TPdfValue* type = node.Get("Type");
        if (type && type->Raw == "/Page") {
            pages_.append({num, resources, mediaBox});
            return;
        }
        const TPdfValue* kids = node.Get("Kids");
        if (!kids) Fail("page tree node without kids");
        const TPdfValue list = Resolve(*kids);
        for (const TPdfValue& k : list.Items) {
            if (k.K != TPdfValue::Kind::Ref) Fail("bad page tree kid");
            CollectPages(k.Num, resources, mediaBox, visited, depth + 1);
        }
    }

    const QByteArray& d_;
    qint64 startXref_ = 0;
    int size_ = 0;
    TPdfValue trailer_;
    QMap<int, qint64> offsets_;
    QSet<int> freed_;
    std::map<int, std::unique_ptr<TPdfObject>> cache_;
    QSet<int> loading_;
    QList<TPage> pages_;
};

QByteArray StreamObject(int num, TPdfValue dict, const QByteArray& data, const QHash<int, int>* renumber) {
    dict.Set("Length", TPdfValue::Plain(QByteArray::number(data.size())));
    QByteArray out = QByteArray::number(num) + " 0 obj\n";
    Write(out, dict, renumber);
    out += "\nstream\n" + data + "\nendstream\nendobj\n";
    return out;
}

double Number(const TPdfValue& v, double def = 0) {
    bool ok = false;
    const double d = v.Raw.toDouble(&ok);
    return ok ? d : def;
}

} // namespace

int PdfPageCount(const QByteArray& pdf, QString* error) {
    try {
        TPdfFile f(pdf);
        return int(f.Pages().size());
    } catch (const TPdfError& e) {
        if (error) *error = QString::fromLatin1(e.what());
        return -1;
    }
}

bool OverlayPdfPages(const QByteArray& baseData, const QByteArray& overlayData, QByteArray& out, QString* error) {
    try {
        TPdfFile base(baseData);
        TPdfFile over(overlayData);
        int next = base.Size();
        QMap<int, QByteArray> written;   // object number -> its text
        QHash<int, int> renumber;        // overlay object -> new number

        // Every overlay object a page form needs, copied once under a new number.
        auto copyTree = [&](const TPdfValue& root) {
            QList<int> todo;
            CollectRefs(root, todo);
            while (!todo.isEmpty()) {
                const int n = todo.takeLast();
                if (renumber.contains(n)) continue;
                renumber.insert(n, next++);
                CollectRefs(over.Object(n).Value, todo);
            }
        };

        const qsizetype pages = std::min(base.Pages().size(), over.Pages().size());
        for (qsizetype i = 0; i < pages; ++i) {
            const auto& bp = base.Pages()[i];
            const auto& op = over.Pages()[i];
            const TPdfValue overPage = over.Resolve(TPdfValue::Ref(op.Num));
            const TPdfValue* contents = overPage.Get("Contents");
            if (!contents) continue;   // nothing drawn on this page
            TPdfValue content = over.Resolve(*contents);
            if (content.K == TPdfValue::Kind::Array) {
                if (content.Items.size() != 1) Fail("overlay page with several content streams");
                content = content.Items[0];
            } else {
                content = *contents;
            }
            if (content.K != TPdfValue::Kind::Ref) Fail("overlay content is not a stream");
            const TPdfObject& stream = over.Object(content.Num);
            if (!stream.HasStream) Fail("overlay content is not a stream");

            // The overlay page as a form of its own resources.
            copyTree(op.Resources);
            TPdfValue form;
            form.K = TPdfValue::Kind::Dict;
            form.Set("Type", TPdfValue::Name("XObject"));
            form.Set("Subtype", TPdfValue::Name("Form"));
            const TPdfValue overBox = over.Resolve(op.MediaBox);
            const TPdfValue baseBox = base.Resolve(bp.MediaBox);
            if (overBox.Items.size() == 4) {
                form.Set("BBox", overBox);
                if (baseBox.Items.size() == 4) {
                    const double dx = Number(baseBox.Items[0]) - Number(overBox.Items[0]);
                    const double dy = Number(baseBox.Items[1]) - Number(overBox.Items[1]);
                    form.Set("Matrix", TPdfValue::Plain("[1 0 0 1 " + QByteArray::number(dx) + ' ' +
                                                        QByteArray::number(dy) + ']'));
                }
            }
            if (op.Resources.K != TPdfValue::Kind::Null) form.Set("Resources", op.Resources);
            for (const char* key : {"Filter", "DecodeParms"})
                if (const TPdfValue* v = stream.Value.Get(key)) {
                    form.Set(key, over.Resolve(*v));
                    copyTree(form.Keys.last().second);
                }
            const int formNum = next++;
            written.insert(formNum, StreamObject(formNum, form, stream.Stream, &renumber));

            // The base page: its contents kept apart in q/Q, then the form.
            TPdfValue page = base.Resolve(TPdfValue::Ref(bp.Num));
            TPdfValue resources = base.Resolve(bp.Resources);
            if (resources.K != TPdfValue::Kind::Dict) resources.K = TPdfValue::Kind::Dict;
            TPdfValue xobjects;
            if (const TPdfValue* x = resources.Get("XObject")) xobjects = base.Resolve(*x);
            xobjects.K = TPdfValue::Kind::Dict;
            QByteArray name = "QvxPageText";
            for (int k = 1; xobjects.Get(name); ++k) name = "QvxPageText" + QByteArray::number(k);
            xobjects.Set(name, TPdfValue::Ref(formNum));
            resources.Set("XObject", xobjects);
            page.Set("Resources", resources);

            const int openNum = next++;
            written.insert(openNum, StreamObject(openNum, TPdfValue::Dict(), "q", nullptr));
            const int drawNum = next++;
            written.insert(drawNum,
                           StreamObject(drawNum, TPdfValue::Dict(), "Q q /" + name + " Do Q", nullptr));
            TPdfValue list;
            list.K = TPdfValue::Kind::Array;
            list.Items << TPdfValue::Ref(openNum);
            if (const TPdfValue* old = page.Get("Contents")) {
                const TPdfValue resolved = old->K == TPdfValue::Kind::Ref ? base.Resolve(*old) : *old;
                if (resolved.K == TPdfValue::Kind::Array)
                    list.Items << resolved.Items;
                else
                    list.Items << *old;
            }
            list.Items << TPdfValue::Ref(drawNum);
            page.Set("Contents", list);
            QByteArray text = QByteArray::number(bp.Num) + " 0 obj\n";
            Write(text, page);
            text += "\nendobj\n";
            written.insert(bp.Num, text);
        }

        // The copied overlay objects.
        for (auto it = renumber.cbegin(); it != renumber.cend(); ++it) {
            const TPdfObject& o = over.Object(it.key());
            if (o.HasStream) {
                written.insert(it.value(), StreamObject(it.value(), o.Value, o.Stream, &renumber));
            } else {
                QByteArray text = QByteArray::number(it.value()) + " 0 obj\n";
                Write(text, o.Value, &renumber);
                text += "\nendobj\n";
                written.insert(it.value(), text);
            }
        }

        QByteArray result = baseData;
        if (!result.endsWith('\n')) result += '\n';
        QMap<int, qint64> at;
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            at.insert(it.key(), result.size());
            result += it.value();
        }
        const qint64 xref = result.size();
        result += "xref\n0 1\n0000000000 65535 f \n";
        for (auto it = at.cbegin(); it != at.cend();) {
            auto end = it;
            int count = 0;
            while (end != at.cend() && end.key() == it.key() + count) {
                ++end;
                ++count;
            }
            result += QByteArray::number(it.key()) + ' ' + QByteArray::number(count) + '\n';
            for (; it != end; ++it) result += QByteArray::number(it.value()).rightJustified(10, '0') + " 00000 n \n";
        }
        TPdfValue trailer;
        trailer.K = TPdfValue::Kind::Dict;
        trailer.Set("Size", TPdfValue::Plain(QByteArray::number(std::max(next, base.Size()))));
        for (const char* key : {"Root", "Info", "ID"})
            if (const TPdfValue* v = base.Trailer().Get(key)) trailer.Set(key, *v);
        trailer.Set("Prev", TPdfValue::Plain(QByteArray::number(base.StartXref())));
        result += "trailer\n";
        Write(result, trailer);
        result += "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        out = result;
        return true;
    } catch (const TPdfError& e) {
        if (error) *error = QString::fromLatin1(e.what());
        return false;
    }
}

} // namespace qvx
