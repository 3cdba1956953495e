#include "widgets/native_plan_details.h"

#include <QLocale>
#include <QVBoxLayout>

#include "features/account/plan_wording.h"
#include "models/credit_catalogue.h"
#include "widgets/display.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

NativePlanTextsFn nativePlanTextsFor(std::optional<CreditCatalogue> catalogue) {
  return [catalogue](const CreditSummary& summary, const QDateTime& now) {
    NativePlanTexts texts;
    texts.name = nativePlanName(summary, now);
    texts.headline = paperBalanceHeadline(summary, catalogue);
    texts.timing = nativePlanTiming(summary, now);
    texts.welcomeTiming = welcomeCreditTiming(summary, now);
    texts.explanation = nativePlanExplanation(summary, now);
    texts.free = nativePlan(summary, now) == NativePlan::free;
    return texts;
  };
}

NativePlanDetails::NativePlanDetails(CreditSummary summary, NativePlanTextsFn texts,
                                     std::optional<StorageUsage> storage, std::optional<QString> storageError,
                                     std::function<void()> onRetryStorage, Clock& clock, QWidget* parent)
    : KitWidget(parent),
      _summary(std::move(summary)),
      _texts(std::move(texts)),
      _storage(std::move(storage)),
      _storageError(std::move(storageError)),
      _onRetryStorage(std::move(onRetryStorage)),
      _clock(clock) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  rebuild();
  _tick = _clock.periodic(Millis(60'000), [this] { rebuild(); });
}

NativePlanDetails::~NativePlanDetails() = default;

QString NativePlanDetails::balanceText(qint64 balance) {
  const qint64 limit = qint64(1) << 53;
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(std::clamp<qint64>(balance, 0, limit)) +
         QStringLiteral(" credits");
}

void NativePlanDetails::rebuild() {
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const QDateTime now = _clock.now().toLocalTime();
  const NativePlanTexts t = _texts ? _texts(_summary, now) : NativePlanTexts{};
  const auto text = [this](const QString& value, StyleFn style) {
    auto* label = new TextLabel(value, std::move(style), this);
    _column->addWidget(label);
    return label;
  };
  const auto bodySecondary = [](const QuorvelType& type) { return type.bodySecondary(); };
  const auto small = [](const QuorvelType& type) { return type.small(); };
  const auto gap = [this](int pixels) { _column->addSpacing(pixels); };
  const auto bar = [this](double value) {
    auto* progress = new DProgressBar(value, 8, {}, {}, std::nullopt, false, this);
    progress->setObjectName(QStringLiteral("plan-bar"));
    _column->addWidget(progress);
  };

  text(t.name, [](const QuorvelType& type) { return type.sans(13, {.weight = 600}); });
  gap(10);
  if (t.headline) {
    text(*t.headline, [](const QuorvelType& type) { return type.sans(22, {.weight = 600}); });
    gap(6);
  }
  const bool positive = _summary.balance > 0;
  text(balanceText(_summary.balance), [positive](const QuorvelType& type) {
    return type.mono(18, {.colour = positive ? type.tokens().ink : type.tokens().danger});
  });
  if (t.timing && !t.timing->isEmpty()) {
    gap(10);
    text(*t.timing, bodySecondary);
  }
  const auto& trial = _summary.trial;
  if (t.free && trial && !trial->endedAt(now) && trial->credits >= 1) {
    gap(12);
    bar(std::clamp(double(trial->remaining) / double(trial->credits), 0.0, 1.0));
  } else if (_summary.grant > 0) {
    gap(12);
    bar(_summary.fractionLeft());
  }
  if (!trial && _summary.welcomeRefusal()) {
    gap(10);
    text(QStringLiteral(
             "Welcome credits were not granted. This address has already received a welcome allowance or is "
             "not eligible."),
         bodySecondary);
  }
  if (!t.free && t.welcomeTiming) {
    gap(10);
    text(*t.welcomeTiming, bodySecondary);
  }
  gap(10);
  text(t.explanation, bodySecondary);
  if (_storage) {
    gap(16);
    text(QStringLiteral("Owned storage · ") + _storage->label(), bodySecondary);
    gap(8);
    bar(_storage->fraction());
    gap(6);
    QString note;
    if (!_storage->measurementComplete())
      note = QStringLiteral("Storage is being measured. Additions wait until measurement completes.");
    else if (_storage->full())
      note = QStringLiteral(
          "Storage full. Free space in owned projects, including Recently deleted. Reading, export, "
          "deletion and restore still work. Watched-folder imports pause until space is available.");
    else
      note = QStringLiteral(
          "Files in projects you own count, including Recently deleted. Shared projects count against "
          "their owner.");
    text(note, small);
  } else if (_storageError) {
    gap(12);
    text(QStringLiteral("Storage usage could not load."), bodySecondary);
    if (_onRetryStorage) {
      auto* retry = new StandardButton(QStringLiteral("Retry storage"), StandardButton::Kind::text,
                                       _onRetryStorage, this);
      _column->addWidget(retry, 0, Qt::AlignLeft);
    }
  }
  if (t.headline) {
    gap(6);
    text(QStringLiteral("Full-paper estimates use current task prices. Other AI work uses the same credits."),
         small);
  }
  updateGeometry();
}

QStringList NativePlanDetails::texts() const {
  QStringList out;
  for (int i = 0; i < _column->count(); ++i) {
    QWidget* widget = _column->itemAt(i)->widget();
    if (auto* label = qobject_cast<TextLabel*>(widget)) out << label->text();
    if (auto* button = qobject_cast<StandardButton*>(widget)) out << button->label();
  }
  return out;
}

QList<double> NativePlanDetails::bars() const {
  QList<double> out;
  for (int i = 0; i < _column->count(); ++i)
    if (auto* bar = qobject_cast<DProgressBar*>(_column->itemAt(i)->widget())) out << bar->value();
  return out;
}

}  // namespace quorvel

#include "moc_native_plan_details.cpp"
