#pragma once

// Which pointer turns into a stroke while a markup tool is open, and when.
// MarkupDragRecognizer follows one pointer at a time: it claims it after a
// small movement (at once for a pen or eraser held as a stylus, when eager),
// gives it up when a second pointer lands, and reports the stroke as start,
// updates, end or cancel once the arbitration has handed it the pointer. It
// knows no events of a toolkit: the touch layer feeds it positions in page
// pixels, so its rules are tested as tables.

#include <QPointF>

#include <functional>
#include <optional>

#include "features/mobile/mobile_route.h"
#include "features/reader/reader_values.h"

namespace quorvel {

enum class PointerKind { touch, mouse, stylus, invertedStylus, other };

// A set of pointer kinds, compared by value whatever order it was built in.
class PointerKinds {
 public:
  PointerKinds() = default;
  PointerKinds(std::initializer_list<PointerKind> kinds) {
    for (const PointerKind kind : kinds) _bits |= bit(kind);
  }
  [[nodiscard]] bool contains(PointerKind kind) const { return (_bits & bit(kind)) != 0; }
  [[nodiscard]] bool isEmpty() const { return _bits == 0; }
  friend bool operator==(const PointerKinds&, const PointerKinds&) = default;

 private:
  static unsigned bit(PointerKind kind) { return 1U << unsigned(kind); }
  unsigned _bits = 0;
};

// Highlight, underline, strike, pen and eraser.
bool isMarkupTool(ReaderTool tool);
// Nothing for a tool that is not a markup tool. On a tablet fingers scroll,
// so only a stylus (either end) and a mouse draw; on a phone a finger does too.
PointerKinds inkKindsFor(mobile::FormFactor form, ReaderTool tool);

class MarkupDragRecognizer {
 public:
  // Movement beyond which a pointer is claimed, straight-line from where it
  // went down. A finger needs more than the viewer's pan slop less a pixel,
  // so a drag is a stroke before it could be a scroll.
  static constexpr double touchSlop = 6;
  static constexpr double otherSlop = 1;

  struct Callbacks {
    std::function<void(QPointF, PointerKind)> onStart;
    std::function<void(QPointF, PointerKind)> onUpdate;
    std::function<void()> onEnd;
    std::function<void()> onCancel;
    // The arbitration: this recognizer wants the pointer (won) or lets it go
    // to the others (lost).
    std::function<void(int pointer)> declareWon;
    std::function<void(int pointer)> declareLost;
  };

  explicit MarkupDragRecognizer(PointerKinds supported, Callbacks callbacks = {});

  [[nodiscard]] const PointerKinds& supported() const { return _supported; }
  // Claim a pointer other than a finger on contact.
  void setEager(bool eager) { _eager = eager; }
  [[nodiscard]] bool eager() const { return _eager; }

  // A pointer went down. Kinds it does not support are none of its business:
  // answers false and changes nothing.
  bool addAllowedPointer(int pointer, PointerKind kind, QPointF position);
  void pointerMoved(int pointer, QPointF position);
  void pointerUp(int pointer);
  void pointerCancelled(int pointer);
  void acceptGesture(int pointer);
  void rejectGesture(int pointer);
  void dispose();

  [[nodiscard]] std::optional<int> tracked() const { return _pointer; }
  [[nodiscard]] bool claimed() const { return _claimed; }
  [[nodiscard]] bool accepted() const { return _accepted; }

 private:
  void claim();
  void giveUp(bool cancelStroke);
  void finish();
  void reset();

  PointerKinds _supported;
  Callbacks _callbacks;
  bool _eager = false;
  std::optional<int> _pointer;
  PointerKind _kind = PointerKind::touch;
  QPointF _origin;
  QPointF _last;
  bool _claimed = false;
  bool _accepted = false;
  bool _upPending = false;
};

}  // namespace quorvel
