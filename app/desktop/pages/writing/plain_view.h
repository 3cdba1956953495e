#pragma once

// The read-only reading view of a Plain writing's stored content, for
// content the block editor cannot open: the rich document's JSON, else older
// or imported HTML with its tags stripped, else plain text in paragraphs.
// Reading never fails. Text can be selected across blocks and copied;
// nothing in it is editable or clickable.

#include <QList>
#include <QString>
#include <QTextEdit>

#include <variant>

namespace quorvel {
namespace staticview {

// A run of the static view: its own type, apart from the block layout's.
struct PlainRun {
  QString text;
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool link = false;
  bool citation = false;
  bool operator==(const PlainRun&) const = default;
};

struct PlainParagraph {
  QList<PlainRun> runs;
  bool quote = false;
  bool operator==(const PlainParagraph&) const = default;
};

struct PlainHeading {
  int level = 1;  // 1 to 4
  QList<PlainRun> runs;
  bool operator==(const PlainHeading&) const = default;
};

struct PlainCode {
  QString text;
  bool operator==(const PlainCode&) const = default;
};

struct PlainListItem {
  QString marker;  // "•", or the number and "."
  int depth = 0;
  QList<PlainRun> runs;
  bool operator==(const PlainListItem&) const = default;
};

struct PlainRule {
  bool operator==(const PlainRule&) const = default;
};

using PlainBlock = std::variant<PlainParagraph, PlainHeading, PlainCode, PlainListItem, PlainRule>;

}  // namespace staticview

QList<staticview::PlainBlock> parsePlainDocument(const QString& content);

// The text the writing page counts words in: a code block's text, the
// non-citation runs of the other blocks, nothing for a rule; one line each.
QString plainDocumentText(const QList<staticview::PlainBlock>& blocks);

class PlainDocumentView : public QTextEdit {
  Q_OBJECT
 public:
  explicit PlainDocumentView(const QString& content = {}, QWidget* parent = nullptr);

  void setContent(const QString& content);
  [[nodiscard]] const QString& content() const { return _content; }
  [[nodiscard]] bool isEmptyDocument() const { return _empty; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  // Keeps the empty message in the middle of the view.
  void centreEmptyMessage();

  QString _content;
  bool _empty = true;
};

}  // namespace quorvel
