/*
 * Builds a dialog with one row per palette colour, where each name can be edited, and sends the
 * changed names to the ReaderPalette. The constructor fills the fields and files them by colour
 * key; save() collects the edits through changes(), and saveChanges() awaits the rename, then
 * closes the route or reports the failure as a toast. _saving is set from the start of a rename
 * until its outcome and blocks a second one. The palette and the toasts are held by reference, so
 * both must outlive the dialog.
 */
#include "desktop/pages/reader/colour_labels_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/reader/reader_palette.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A colour's swatch: its dot colour with a faint outline.
class Swatch : public KitWidget {
 public:
  // fromRgba keeps the alpha of the value, which QColor's plain QRgb constructor would drop.
  Swatch(quint32 argb, QWidget* parent) : KitWidget(parent), _colour(QColor::fromRgba(argb)) {
    setFixedSize(22, 22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, _colour, QColor(0, 0, 0, 40));
  }

 private:
  QColor _colour;
};

TextLabel* monoLabel(const QString& text, QWidget* parent) {
  return new TextLabel(
      text,
      [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkTertiary, .weight = 500}); },
      parent);
}

}  // namespace

ColourLabelsDialog::ColourLabelsDialog(ReaderPalette& palette, bool canEdit, ToastController& toasts,
                                       ModalRoute* route, QWidget* parent)
    : ReaderDialogFrame(QStringLiteral("Highlight colours"),
                        QStringLiteral("Names travel with the export and become the headings of your notes. "
                                       "Number keys pick a colour while you read."),
                        new QWidget, new QWidget, kWidth, parent),
      _palette(palette),
      _toasts(toasts),
      _route(route),
      _canEdit(canEdit) {
  setObjectName(QStringLiteral("reader-colour-labels-dialog"));
  auto* rows = new QVBoxLayout(body());
  rows->setContentsMargins(24, 16, 24, 16);
  rows->setSpacing(10);
  // The fields are made once, from the palette as it is now; the dialog does
  // not follow later palette changes.
  for (const HighlightLabel& colour : palette.palette()) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new Swatch(colour.dot, body()));
    // The spoken label uses the colour's key, which stays the same while the name is being edited.
    auto* field = new DTextField(
        {.height = 32, .fontSize = 13, .semanticLabel = QStringLiteral("Name for colour %1").arg(colour.key)},
        body());
    field->setObjectName(QStringLiteral("reader-colour-name-") + colour.key);
    field->setText(colour.name);
    field->setFieldEnabled(canEdit);
    field->setOnSubmitted([this](const QString&) { save(); });
    _names.insert(colour.key, field);
    row->addWidget(field, 1);
    auto* key = monoLabel(colour.key, body());
    key->setAlignment(Qt::AlignCenter);
    key->setFixedWidth(26);
    row->addWidget(key);
    // A colour absent from the counts reads "0 in project".
    auto* count =
        monoLabel(QStringLiteral("%1 in project").arg(palette.colourCounts().value(colour.key, 0)), body());
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    count->setMinimumWidth(52);
    row->addWidget(count);
    rows->addLayout(row);
  }

  auto* footer = new QHBoxLayout(footerRow());
  footer->setContentsMargins(0, 0, 0, 0);
  footer->setSpacing(8);
  footer->addWidget(
      new TextLabel(
          QStringLiteral("Renaming a colour relabels every existing highlight in this project."),
          [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary}); }, footerRow()),
      1);
  // Without the right to edit there is nothing to discard, so the button reads "Close" and
  // _saveButton stays null, which setSaving() allows for.
  auto* cancel = new DButton(
      canEdit ? QStringLiteral("Cancel") : QStringLiteral("Close"), [this] { close(); }, footerRow());
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(36);
  footer->addWidget(cancel);
  if (canEdit) {
    _saveButton = new DButton(
        QStringLiteral("Save labels"), [this] { save(); }, footerRow());
    _saveButton->setObjectName(QStringLiteral("reader-colour-labels-save"));
    _saveButton->setVariant(DButtonVariant::primary);
    _saveButton->setHeight(36);
    footer->addWidget(_saveButton);
  }
}

// Pairs fields with colours by key and compares against the palette as it is at the call, not as
// it was when the fields were filled. For a colour named "Method", the text " Method " gives no
// rename, while "Results" gives {key, "Results"}.
QList<std::pair<QString, QString>> ColourLabelsDialog::changes() const {
  QList<std::pair<QString, QString>> out;
  for (const HighlightLabel& colour : _palette.palette()) {
    const DTextField* field = _names.value(colour.key);
    if (!field) continue;  // a colour that arrived after the dialog opened
    const QString name = field->text().trimmed();
    // An emptied field keeps the name it had.
    if (!name.isEmpty() && name != colour.name) out.append({colour.key, name});
  }
  return out;
}

void ColourLabelsDialog::save() {
  // Enter in a field arrives here as well as the button, so the edit right and a running save are
  // checked here and not left to the widgets.
  if (!_canEdit || _saving) return;
  QList<std::pair<QString, QString>> renames = changes();
  if (renames.isEmpty()) {
    close();
    return;
  }
  // The list is moved into the coroutine's by-value parameter, so it lives on in the coroutine
  // after save() has returned.
  startDetached(saveChanges(std::move(renames)));
}

QCoro::Task<> ColourLabelsDialog::saveChanges(QList<std::pair<QString, QString>> renames) {
  // Made before the first suspension, while the dialog still exists. After the await no member may
  // be touched until the outcome shows that the dialog is still there.
  const OwnerGuard guard(this);
  setSaving(true);
  auto task = _palette.renameColours(std::move(renames));
  const auto outcome = co_await awaitFor(guard, std::move(task));
  // Closed meanwhile: the rename still landed in the reader; nothing here to close.
  if (!outcome) co_return;
  setSaving(false);
  // After a failure the dialog stays open with the typed names and the button usable again, so the
  // user can retry.
  if (!outcome->ok()) {
    _toasts.error(kSaveFailed);
    co_return;
  }
  close();
}

void ColourLabelsDialog::setSaving(bool saving) {
  _saving = saving;
  if (_saveButton) _saveButton->setBusy(saving);
}

void ColourLabelsDialog::close() {
  // _route is a QPointer: it is null once the route is destroyed, and then there is nothing left
  // to close.
  if (_route) _route->close();
}

QCoro::Task<> showColourLabelsDialog(QWidget* context, bool canEdit, ReaderPalette& palette,
                                     ToastController& toasts) {
  // The builder captures the palette and the toasts by reference, so the caller must keep both
  // alive until this task completes.
  DialogBuilder builder = [&palette, &toasts, canEdit](ModalRoute& route) {
    return new ColourLabelsDialog(palette, canEdit, toasts, &route);
  };
  // The awaited result is dropped: the caller learns that the dialog closed, not whether anything
  // was renamed.
  co_await showReaderDialog<bool>(context, std::move(builder));
}

}  // namespace quorvel

#include "moc_colour_labels_dialog.cpp"
