/*
 * Answers Qt's accessibility queries for a PlainEditor from one flat string built out of its
 * layout. The text, caret and selection queries work these out afresh from the current layout, so
 * no cached copy can go stale. Offsets are summed from the same plainText calls that build the
 * string, which keeps caret and selection in step with the text. Qt reaches the adapter through a
 * factory, which the install function registers.
 */
#include "desktop/widgets/plain_editor/plain_editor_accessible.h"

#include <QAccessibleWidget>

#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_layout.h"

namespace quorvel {

QString plainAccessibleText(const PlainLayout& layout) {
  QStringList lines;
  for (const auto& textblock : layout.textblocks()) lines << textblock->plainText(0, textblock->length());
  return lines.join(QLatin1Char('\n'));
}

// Walks the textblocks in order, which must be ascending by start, adding up the text passed so
// far. With "ab" at start 1 and "cde" at start 5, position 6 gives 3 for "ab" and its newline plus
// 1, so 4. The prefix's text size is counted rather than position - start, so the two may differ.
std::optional<int> plainAccessibleOffset(const PlainLayout& layout, qint64 position) {
  qsizetype offset = 0;
  for (const auto& textblock : layout.textblocks()) {
    const qint64 start = textblock->start();
    if (position >= start && position <= start + textblock->length())
      return int(offset + textblock->plainText(0, position - start).size());
    // The position lies between two textblocks, or ahead of the first: it counts as the start of
    // the next one.
    if (start > position) return int(offset);
    offset += textblock->plainText(0, textblock->length()).size() + 1;
  }
  // Reached when the position is past the last textblock or there are no textblocks.
  return std::nullopt;
}

namespace {

class PlainEditorAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit PlainEditorAccessible(PlainEditor* editor)
      : QAccessibleWidget(editor, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters because the result is a void pointer: with two base classes, the text
    // interface sits at another address than this.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  [[nodiscard]] QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return all();
    return QAccessibleWidget::text(type);
  }
  [[nodiscard]] QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = editor()->editable();
    state.readOnly = !editor()->editable();
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const auto range = selected();
    if (index != 0 || !range) return;
    *start = range->first;
    *end = range->second;
  }
  [[nodiscard]] int selectionCount() const override { return selected() ? 1 : 0; }
  // The editor's selection is the user's: a reader may read it, not move it.
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  [[nodiscard]] int cursorPosition() const override {
    return plainAccessibleOffset(editor()->layout(), editor()->selection().head).value_or(0);
  }
  void setCursorPosition(int) override {}
  [[nodiscard]] QString text(int start, int end) const override { return all().mid(start, end - start); }
  [[nodiscard]] int characterCount() const override { return int(all().size()); }
  [[nodiscard]] QRect characterRect(int) const override { return {}; }
  [[nodiscard]] int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  [[nodiscard]] QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  // The cast holds because the constructor takes nothing but a PlainEditor.
  [[nodiscard]] PlainEditor* editor() const { return static_cast<PlainEditor*>(widget()); }
  [[nodiscard]] QString all() const { return plainAccessibleText(editor()->layout()); }
  [[nodiscard]] std::optional<std::pair<int, int>> selected() const {
    const PlainSelection& selection = editor()->selection();
    const auto a = plainAccessibleOffset(editor()->layout(), selection.anchor);
    const auto b = plainAccessibleOffset(editor()->layout(), selection.head);
    // Different positions can share an offset, such as two in the same gap between textblocks;
    // that counts as no selection.
    if (!a || !b || *a == *b) return std::nullopt;
    return std::pair{std::min(*a, *b), std::max(*a, *b)};
  }
};

QAccessibleInterface* plainEditorFactory(const QString&, QObject* object) {
  if (auto* editor = qobject_cast<PlainEditor*>(object)) return new PlainEditorAccessible(editor);
  return nullptr;
}

}  // namespace

void installPlainEditorAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(plainEditorFactory);
}

}  // namespace quorvel
