#pragma once

// The reader's active tool and what it marks with: the colour of new marks
// and the pen's ink and width. A part of ReaderController, which owns it.

#include <QObject>
#include <QString>

#include "features/reader/reader_values.h"

namespace quorvel {

class ReaderController;

class ReaderTools : public QObject {
  Q_OBJECT

 public:
  // The reader outlives the part.
  explicit ReaderTools(ReaderController& reader);

  [[nodiscard]] ReaderTool tool() const { return _tool; }
  [[nodiscard]] const QString& colourKey() const { return _colourKey; }
  [[nodiscard]] const QString& inkColour() const { return _inkColour; }
  [[nodiscard]] int inkWidth() const { return _inkWidth; }

  // The active tool again selects `select`; any tool but `note` drops the
  // pending note.
  void setTool(ReaderTool tool);
  void setColour(const QString& key);
  void setInk(const QString& hex);
  // One of the pen's three widths; others are brought into range.
  void setInkWidth(int key);

 private:
  // For the notes and the mark writes, which tell the change with their own.
  friend class ReaderController;
  friend class ReaderSelection;
  void use(ReaderTool tool) { _tool = tool; }
  void keepColour(const QString& key) { _colourKey = key; }

  ReaderController& _reader;
  ReaderTool _tool = ReaderTool::select;
  QString _colourKey = QStringLiteral("1");
  QString _inkColour = QStringLiteral("#9B2C2C");
  int _inkWidth = 2;
};

}  // namespace quorvel
