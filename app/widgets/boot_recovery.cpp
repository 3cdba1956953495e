/*
 * Shows a failure title above a retry button and reads both from its source again whenever the
 * source's notifier reports a change. The button passes a press straight to the source, and the
 * result comes back as another change. The source is held as a plain pointer, so it has to outlive
 * the panel.
 */
#include "widgets/boot_recovery.h"

#include <QVBoxLayout>

#include "models/change_notifier.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

BootRecovery::BootRecovery(BootRecoverySource* source, QWidget* parent) : KitWidget(parent), _source(source) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  _title = new TextLabel(
      QString(),
      [this](const QuorvelType&) {
        const QuorvelTheme* theme = QuorvelTheme::of(this);
        // Without a theme around the panel, the title falls back to the sans face at size 15.
        return theme ? theme->textTheme.titleMedium : type().sans(15, {.weight = 600});
      },
      this);
  _title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_title);
  column->addSpacing(16);
  _retry = new StandardButton(QStringLiteral("Try again"), StandardButton::Kind::filled, {}, this);
  column->addWidget(_retry, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // A source may have no notifier; the panel then keeps the values read below.
  if (ChangeNotifier* notifier = source->notifier())
    connect(notifier, &ChangeNotifier::changed, this, [this] { refresh(); });
  refresh();
}

QString BootRecovery::title() const { return _title->text(); }

void BootRecovery::refresh() {
  _title->setText(_source->errorTitle());
  // Disabled while the controller prepares again.
  _retry->setOnPressed(_source->preparing() ? std::function<void()>()
                                            : std::function<void()>([this] { _source->retry(); }));
}

}  // namespace quorvel

#include "moc_boot_recovery.cpp"
