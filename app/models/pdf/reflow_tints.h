#pragma once

// Marks as reflowed text sees them: which marks cover each page character,
// the fill and line each run of a sentence takes, whether a sentence carries a
// note, the user's own highlight on it and the sentence that holds a mark.
// Pure; only highlights, notes, underlines and strike-throughs take part.

#include <QList>
#include <QString>

#include <optional>

#include "models/annotation_mark.h"
#include "models/pdf/page_geometry.h"
#include "models/pdf/page_reflow.h"

namespace quorvel {

struct ReflowMark {
  QString id;
  QString kind;
  QString colourKey;
  // On the mark's own page, normalised.
  QList<Box> rects;
  bool hasNote = false;
  bool mine = false;

  static ReflowMark of(const AnnotationMark& mark, bool mine);
  // Underlines and strike-throughs.
  [[nodiscard]] bool lines() const { return kind == u"underline" || kind == u"strike"; }
  // Highlights and notes.
  [[nodiscard]] bool fills() const { return kind == u"highlight" || kind == u"note"; }
  [[nodiscard]] QString toString() const;
};

// One run of a sentence with one look. Marks compare by id.
struct ReflowSpan {
  QString text;
  std::optional<ReflowMark> fill;
  std::optional<ReflowMark> line;
  [[nodiscard]] QString toString() const;
};

class PageTints {
 public:
  // `marks` in the caller's order: where several cover a character the later
  // one wins, for the fill and for the line separately.
  static PageTints of(const PageGlyphs& glyphs, const QList<ReflowMark>& marks);

  [[nodiscard]] qsizetype size() const { return qsizetype(_entries.size()); }
  // None for a character without a rectangle (or on a page of no size).
  [[nodiscard]] const std::optional<QList<ReflowMark>>& entry(qsizetype i) const {
    return _entries[size_t(i)];
  }
  [[nodiscard]] bool covered(qsizetype i) const { return i >= 0 && i < size() && entry(i).has_value(); }
  [[nodiscard]] std::optional<ReflowMark> fillAt(qsizetype i) const;
  [[nodiscard]] std::optional<ReflowMark> lineAt(qsizetype i) const;

 private:
  std::vector<std::optional<QList<ReflowMark>>> _entries;
};

QList<ReflowSpan> spansOf(const ReflowBlock& block, const ReflowSentence& sentence, const PageTints& tints);
bool spansHaveNote(const QList<ReflowSpan>& spans);
// The first own highlight (notes do not count) over the sentence's characters.
std::optional<ReflowMark> ownHighlight(const ReflowSentence& sentence, const PageTints& tints);
std::optional<ReflowSentence> sentenceWithMark(const ReflowPage& page, const PageTints& tints,
                                               const QString& markId);

}  // namespace quorvel
