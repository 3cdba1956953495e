#pragma once

// One answer of the writing's conversation inside the assistant pane: a
// waiting line until text arrives, the failure alone for a failed answer,
// else a header with the scope, the streamed or final text with its "[n]"
// markers raised (anything else in brackets, "[No source]" too, stays as
// written), one row per cited source, and once complete the offer to draft
// cited prose from it or insert it. Stateless: the pane gives every input.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/colour_ref.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "models/ask.h"
#include "models/streamed_paragraphs.h"
#include "models/writing_assistant.h"

class QLabel;
class QTextDocument;
struct QuorvelTextStyle;

namespace quorvel {

class DButton;

struct AssistantAnswerInputs {
  std::optional<Answer> answer;
  std::optional<QString> streamingText;
  QString scopeName;
  QHash<qint64, CiteCandidate> sources;
  std::optional<QString> sectionName;
  std::optional<qint64> draftCost;
  std::optional<QString> spendBlock;
  std::function<void(qint64, std::optional<qint64>)> onOpenPaper;
  std::function<void(const QString&)> onCopy;
  std::function<void()> onDraft;
  std::function<void()> onInsert;  // none: no insert button
};

// The pieces the assistant's views share: a plain-text label in a text
// style, a one-pixel divider line and a box that flows its children left to
// right and wraps them.
QLabel* assistantLabel(const QString& text, const QuorvelTextStyle& style, QWidget* parent, bool wrap = true);

class AssistantRule : public QWidget {
 public:
  explicit AssistantRule(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class AssistantFlow : public QWidget {
 public:
  AssistantFlow(double gap, QWidget* parent = nullptr);
  void add(QWidget* child);
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override { return arrange(width, false); }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int arrange(int width, bool place) const;
  double _gap;
  QList<QWidget*> _children;
};

// One glyph in a colour role, for the headers of the assistant's views.
class AssistantGlyph : public KitWidget {
 public:
  AssistantGlyph(const Icon& icon, double size, ColourRef colour, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Icon _icon;
  double _size;
  ColourRef _colour;
};

// The answer text as rich text: every piece escaped, each "[n]" a raised
// number in the accent colour.
QString raisedMarkers(const QString& text, const QString& accent);

// The paragraph a stream grows, drawn as a word-wrapped label with the same
// rich text would draw it, but taking the text into its document in place:
// what was shown up to the last word break stays, only the rest is replaced,
// so a delta costs one layout of this paragraph rather than a parse of its
// whole text and a layout for each size a label is asked.
class StreamedParagraph : public KitWidget {
 public:
  StreamedParagraph(const QFont& font, QString accent, QWidget* parent = nullptr);
  // The paragraph's text, its markers as written.
  void setText(const QString& text);
  [[nodiscard]] const QTextDocument& document() const { return *_doc; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTextDocument* _doc;
  QString _accent;
  QString _text;
  qsizetype _kept = 0;  // the text up to here is in the document for good
  int _keptAt = 0;      // and ends at this document position
};

class AssistantAnswer : public KitWidget {
  Q_OBJECT
 public:
  explicit AssistantAnswer(AssistantAnswerInputs inputs, QWidget* parent = nullptr);
  // Updates in place: while only the streamed text changes, only the
  // paragraph it grows is set again; finished paragraphs keep their layout.
  void setInputs(AssistantAnswerInputs inputs);
  [[nodiscard]] QString displayedText() const;
  // One view a paragraph of the text, none while waiting or failed: a
  // StreamedParagraph while the text streams, else a label.
  [[nodiscard]] QList<QWidget*> paragraphs() const { return _paragraphs; }
  // How often a paragraph's text was set since the view was made.
  [[nodiscard]] int paragraphSets() const { return _paragraphSets; }
  [[nodiscard]] int sourceRows() const { return _sourceRows; }
  [[nodiscard]] DButton* draftButton() const { return _draft; }

 protected:
  void themeChanged() override { rebuild(); }

 private:
  enum class Shape { waiting, failed, shown };
  [[nodiscard]] Shape shape() const;
  void rebuild();
  // Brings the paragraph labels in step with the text.
  void showParagraphs();

  AssistantAnswerInputs _inputs;
  Shape _built = Shape::waiting;
  bool _builtComplete = false;
  QWidget* _content = nullptr;
  QWidget* _text = nullptr;
  QList<QWidget*> _paragraphs;
  bool _streamed = false;
  QStringList _shown;  // the text of each paragraph label
  StreamedParagraphs _split;
  int _paragraphSets = 0;
  DButton* _draft = nullptr;
  int _sourceRows = 0;
};

}  // namespace quorvel
