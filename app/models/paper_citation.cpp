/*
 * Wraps the JSON that describes one paper's formatted reference and turns parts of it into text
 * for display or copying. Both classes keep the shared JSON and build a small wire reader inside
 * each field accessor, so values are read afresh on request. The styled citations taken from a
 * PaperCitation supply the runs for citationRunsToHtml, while its missing field names go to
 * citationMissingPhrase. The style table at the end is independent of that JSON.
 */
#include "models/paper_citation.h"

#include <QRegularExpression>

#include "models/value_reading.h"
#include "models/wire/references_wire.h"

namespace quorvel {
namespace {

// Every character that could end an attribute or start markup, so the fragment
// is safe wherever the clipboard's reader puts it.
QString escapeHtml(const QString& text) {
  QString out;
  out.reserve(text.size());
  // One pass over the input means an ampersand produced by an earlier replacement is not escaped
  // again: "<" becomes "&lt;" and not "&amp;lt;".
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&':
        out += QStringLiteral("&amp;");
        break;
      case u'<':
        out += QStringLiteral("&lt;");
        break;
      case u'>':
        out += QStringLiteral("&gt;");
        break;
      case u'"':
        out += QStringLiteral("&quot;");
        break;
      case u'\'':
        out += QStringLiteral("&#39;");
        break;
      case u'/':
        out += QStringLiteral("&#47;");
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

StyledCitation::StyledCitation(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString StyledCitation::style() const { return textOr(StyledCitationWire(_raw).style()); }
QString StyledCitation::name() const { return textOr(StyledCitationWire(_raw).name()); }
QString StyledCitation::text() const { return textOr(StyledCitationWire(_raw).text()); }
QList<TextRunWire> StyledCitation::runs() const { return listOr(StyledCitationWire(_raw).runs()); }
QList<InTextForm> StyledCitation::inText() const {
  QList<InTextForm> out;
  // A form without a text is still listed, with an empty text, so its label stays visible to the
  // caller.
  for (const auto& form : listOr(StyledCitationWire(_raw).inText())) {
    out.append({textOr(form.label()), textOr(form.text())});
  }
  return out;
}

PaperCitation::PaperCitation(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QList<StyledCitation> PaperCitation::styles() const {
  return valuesOver<StyledCitation>(PaperCitationWire(_raw).styles());
}
QString PaperCitation::citeKey() const { return textOr(PaperCitationWire(_raw).citeKey()); }
bool PaperCitation::provisional() const { return onlyTrue(PaperCitationWire(_raw).provisional()); }
QList<QString> PaperCitation::missing() const { return listOr(PaperCitationWire(_raw).missing()); }
QString PaperCitation::bibtex() const { return textOr(PaperCitationWire(_raw).bibtex()); }

QString citationRunsToHtml(const QList<TextRunWire>& runs) {
  // Built once and reused. The Unicode option makes \s match the no-break space too, which
  // ASCII-only matching would leave in place.
  static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  QString html;
  for (const auto& run : runs) {
    const QString escaped = escapeHtml(textOr(run.text()).replace(whitespace, QStringLiteral(" ")));
    // A blank italic run is still appended, just without tags, because its space may separate two
    // words: "A", "   ", "B" gives "A B".
    if (onlyTrue(run.italic()) && !escaped.trimmed().isEmpty()) {
      html += QStringLiteral("<i>") + escaped + QStringLiteral("</i>");
    } else {
      html += escaped;
    }
  }
  return html.trimmed();
}

QString citationMissingPhrase(const QList<QString>& missing) {
  QList<QString> words;
  for (const auto& field : missing) {
    QString word = field;
    if (field == u"author") {
      word = QStringLiteral("authors");
    } else if (field == u"booktitle") {
      word = QStringLiteral("venue");
    }
    // The check uses the translated word, so "booktitle" together with "venue" yields a single
    // "venue".
    if (!words.contains(word)) words.append(word);
  }
  // value(0) gives an empty string for an empty list, and returning here keeps takeLast from
  // running on one.
  if (words.size() <= 1) return words.value(0);
  // Taking the last word off leaves the rest for the comma join: authors, journal, volume becomes
  // "authors, journal" plus " and volume".
  const QString last = words.takeLast();
  return words.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

const QList<CitationStyle>& citationStyles() {
  static const QList<CitationStyle> styles = {
      {QStringLiteral("apa"), QStringLiteral("APA 7th edition"), QStringLiteral("APA 7")},
      {QStringLiteral("mla"), QStringLiteral("MLA 9th edition"), QStringLiteral("MLA 9")},
      {QStringLiteral("chicago"), QStringLiteral("Chicago 17 (author–date)"), QStringLiteral("Chicago 17")},
      {QStringLiteral("ieee"), QStringLiteral("IEEE"), QStringLiteral("IEEE")},
      {QStringLiteral("harvard"), QStringLiteral("Harvard (Cite Them Right)"), QStringLiteral("Harvard")},
      {QStringLiteral("vancouver"), QStringLiteral("Vancouver"), QStringLiteral("Vancouver")},
      {QStringLiteral("nature"), QStringLiteral("Nature"), QStringLiteral("Nature")},
      {QStringLiteral("acm"), QStringLiteral("ACM Reference Format"), QStringLiteral("ACM")},
  };
  return styles;
}

const CitationStyle* citationStyleById(const QString& id) {
  // Iterating by reference matters: the returned pointer must refer to the static list's element,
  // which outlives this call, and not to a loop copy. The comparison is case-sensitive, so "APA"
  // finds nothing.
  for (const CitationStyle& style : citationStyles()) {
    if (style.id == id) return &style;
  }
  return nullptr;
}

}  // namespace quorvel
