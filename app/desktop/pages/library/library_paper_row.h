#pragma once

// One paper of the library list, painted by the list's delegate (no widget
// per row): its measured layout, which both the painting and the pointer's
// hit tests read, and the painting itself. The row keeps nothing; the list
// gives it the paper and the flags of the moment.

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

#include "design/quorvel_type.h"
#include "features/paper/process_paper_button.h"
#include "models/paper.h"
#include "models/project.h"

class QPainter;

namespace quorvel {

class QuorvelTokens;

struct PaperRowFlags {
  bool open = false;
  bool selecting = false;
  bool picked = false;
  bool hovered = false;
  bool keyboardFocused = false;
  bool keptOffline = false;
  bool availableOffline = false;
  bool showScores = true;
  bool showAbstracts = false;
  bool dragged = false;
  std::optional<QString> readerName;
  ProcessPaperButtonFace process;
};

// The parts of a row a pointer can hit.
enum class PaperRowPart { none, row, tick, readDot, offline, star, process };

struct PaperRowChip {
  enum Kind { language, area, tag, method } kind = tag;
  QString label;
  std::optional<QString> colour;
  QRectF rect;
};

struct PaperRowLayout {
  double height = 0;
  QRectF tick, readDot, title, avatar, pill, offline, star, meta, abstractText, state, note, process;
  int titleLines = 1;
  QList<PaperRowChip> chips;
  bool offlineShown = false;
  bool starShown = false;
  bool offlineEnabled = false;
  bool waitingForCredits = false;
  std::optional<double> progress;  // 0..1, drawn along the bottom while processing

  [[nodiscard]] PaperRowPart partAt(QPointF point) const;
};

// Lays the row out at `width`; `top` is the row's top edge.
PaperRowLayout layoutPaperRow(const Paper& paper, const PaperRowFlags& flags, double width, double top,
                              const QuorvelType& type, double padding);
void paintPaperRow(QPainter& painter, const QRectF& rect, const Paper& paper, const PaperRowFlags& flags,
                   const PaperRowLayout& layout, const QuorvelType& type);

// Tooltips of the row's controls.
QString offlineButtonTooltip(const PaperRowFlags& flags);
QString starButtonTooltip(const Paper& paper);
QString readDotTooltip(const Paper& paper);
QString tickLabel(bool picked);
// What the pointer at `point` (the row's own coordinates) shows: a control's
// tooltip, the whole title, who is reading, what a chip or marker means or the
// summarisation error; empty where nothing is explained.
QString paperRowTooltip(const Paper& paper, const PaperRowFlags& flags, const PaperRowLayout& layout,
                        QPointF point);

}  // namespace quorvel
