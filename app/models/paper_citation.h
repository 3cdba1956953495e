#pragma once

// A paper's reference formatted in every citation style the service offers,
// with the helpers the cite popover uses to copy it with formatting and to name
// the fields the reference lacks.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class TextRunWire;

// One in-text citation form ("LaTeX", ...) and the text to copy.
struct InTextForm {
  QString label;
  QString text;
  friend bool operator==(const InTextForm&, const InTextForm&) = default;
};

// The reference in one style.
class StyledCitation {
 public:
  explicit StyledCitation(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The style's identifier, for example "apa".
  [[nodiscard]] QString style() const;
  [[nodiscard]] QString name() const;
  // The formatted reference as plain text.
  [[nodiscard]] QString text() const;
  // The same reference as styled runs, for citationRunsToHtml.
  [[nodiscard]] QList<TextRunWire> runs() const;
  [[nodiscard]] QList<InTextForm> inText() const;

 private:
  JsonPtr _raw;
};

class PaperCitation {
 public:
  explicit PaperCitation(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<StyledCitation> styles() const;
  [[nodiscard]] QString citeKey() const;
  // The key still follows the paper's details; it is fixed once the paper is
  // first exported or cited in a writing.
  [[nodiscard]] bool provisional() const;
  // BibTeX names of the fields the reference lacks ("author", "journal", ...).
  [[nodiscard]] QList<QString> missing() const;
  [[nodiscard]] QString bibtex() const;

 private:
  JsonPtr _raw;
};

// The runs as an HTML fragment: whitespace collapsed, every run escaped, italic
// runs that are not blank wrapped in <i>; no other markup. Trimmed at both ends.
QString citationRunsToHtml(const QList<TextRunWire>& runs);

// "authors, journal and venue": the missing fields named for a sentence, each
// once, in order; empty when nothing is missing.
QString citationMissingPhrase(const QList<QString>& missing);

// One of the eight citation styles the service renders.
struct CitationStyle {
  QString id;
  QString name;
  QString shortName;
};

// The eight styles in their fixed order.
const QList<CitationStyle>& citationStyles();
// The style with the identifier, or null.
const CitationStyle* citationStyleById(const QString& id);

}  // namespace quorvel
