#include "gui/translation.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/language.h"
#include "gui/texts_catalogue.h"

namespace {
// A catalogue text with printf conversions, matched against whole lines.
struct Pattern {
    QRegularExpression source;
    QString translation;  // the same conversions, in the same order
};

struct Catalogue {
    bool active = false;
    QHash<QString, QString> lines;                 // whole lines
    std::vector<Pattern> patterns;                 // formatted lines
    std::vector<std::pair<QString, QString>> pieces;  // whole-line texts, longest first, for composed lines
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

const QRegularExpression& conversion()
{
    static const QRegularExpression re(R"(%%|%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z)?[diuxXsc])");
    return re;
}

QString chop_line_end(QString s)
{
    while (s.endsWith('\n') || s.endsWith('\r')) s.chop(1);
    return s;
}

QString capture_for(QChar type)
{
    switch (type.unicode()) {
    case 'd':
    case 'i': return "(-?\\d+)";
    case 'u': return "(\\d+)";
    case 'x':
    case 'X': return "([0-9A-Fa-f]+)";
    case 'c': return "(.)";
    default: return "(.*?)";
    }
}

// The source as a regular expression over a whole line, one capture per conversion.
QRegularExpression pattern_of(const QString& source)
{
    QString re = "^";
    qsizetype at = 0;
    for (auto it = conversion().globalMatch(source); it.hasNext();) {
        auto m = it.next();
        re += QRegularExpression::escape(source.mid(at, m.capturedStart() - at));
        const QString conv = m.captured();
        re += conv == "%%" ? QString("%") : capture_for(conv.back());
        at = m.capturedEnd();
    }
    re += QRegularExpression::escape(source.mid(at)) + "$";
    return QRegularExpression(re);
}

// A text value as it is, or translated when it is a whole text of the
// catalogue (the meaning of a reply letter); the module's own words stay.
QString shown_value(const QString& value)
{
    const Catalogue& c = catalogue();
    auto it = c.lines.constFind(value);
    return it != c.lines.constEnd() ? *it : value;
}

// The translation with its conversions replaced by the captured texts.
QString fill_in(const QString& format, const QRegularExpressionMatch& values)
{
    QString out;
    qsizetype at = 0;
    int next = 1;
    for (auto it = conversion().globalMatch(format); it.hasNext();) {
        auto m = it.next();
        out += format.mid(at, m.capturedStart() - at);
        const QString conv = m.captured();
        if (conv == "%%") out += QString("%");
        else if (conv.back() == 's') out += shown_value(values.captured(next++));
        else out += values.captured(next++);
        at = m.capturedEnd();
    }
    return out + format.mid(at);
}

QString from_utf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void add_entry(Catalogue& c, const QString& chinese, const QString& translation)
{
    const QString source = chop_line_end(chinese);
    const QString english = chop_line_end(translation);
    if (english.isEmpty() || english == source) return;
    if (conversion().match(source).hasMatch()) {
        c.patterns.push_back({pattern_of(source), english});
        return;
    }
    c.lines.insert(source, english);
    c.pieces.emplace_back(source, english);
}

bool has_chinese(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar ch) {
        const char16_t u = ch.unicode();
        return (u >= 0x3000 && u <= 0x303F) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

QString shown_line(const QString& line)
{
    const Catalogue& c = catalogue();
    if (!has_chinese(line)) return line;
    if (auto it = c.lines.constFind(line); it != c.lines.constEnd()) return *it;
    for (const Pattern& p : c.patterns)
        if (auto m = p.source.match(line); m.hasMatch()) return fill_in(p.translation, m);
    // A line put together from texts and values ("客户端 " + address + " 已经连接！",
    // a label and its value): each text in it, the longest first at each place.
    QString out;
    for (qsizetype at = 0; at < line.size();) {
        auto piece = std::find_if(c.pieces.begin(), c.pieces.end(),
                                  [&](const auto& p) { return QStringView(line).mid(at).startsWith(p.first); });
        if (piece == c.pieces.end()) {
            out += line[at++];
            continue;
        }
        out += piece->second;
        at += piece->first.size();
    }
    return out;
}
}  // namespace

std::string_view chosen_language(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (LanguageOption o = language_option_at(argc, argv, i); o.length > 0 && parse_language(o.value))
            return language_name(*parse_language(o.value));
    if (std::optional<Language> configured = configured_language()) return language_name(*configured);
    return "zh";
}

bool install_language(std::string_view language)
{
    if (language != "en") return language == "zh";
    static QTranslator translator;
    if (!translator.load(":/i18n/quellport_en.qm")) return false;
    QCoreApplication::installTranslator(&translator);
    Catalogue& c = catalogue();
    for (int i = 0; i < program_text_count; ++i)
        add_entry(c, QString::fromUtf8(program_texts[i]), QCoreApplication::translate("quellport", program_texts[i]));
    for (int i = 0; i < catalogue_entry_count; ++i)
        add_entry(c, from_utf8(catalogue_entries[i].zh), from_utf8(catalogue_entries[i].en));
    std::sort(c.pieces.begin(), c.pieces.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    c.active = true;
    return true;
}

Language shown_language()
{
    return catalogue().active ? Language::en : Language::zh;
}

QString shown(const Text& text)
{
    return from_utf8(text.in(shown_language()));
}

QString shown(const Message& message)
{
    return from_utf8(render(message, shown_language()));
}

QString shown_text(std::string_view text)
{
    const QString all = from_utf8(text);
    if (!catalogue().active || !has_chinese(all)) return all;
    // Line by line, keeping each line's own end.
    QString out;
    static const QRegularExpression line_end("\r\n|\n|\r");
    qsizetype at = 0;
    for (auto it = line_end.globalMatch(all); it.hasNext();) {
        auto m = it.next();
        out += shown_line(all.mid(at, m.capturedStart() - at)) + m.captured();
        at = m.capturedEnd();
    }
    return out + shown_line(all.mid(at));
}
