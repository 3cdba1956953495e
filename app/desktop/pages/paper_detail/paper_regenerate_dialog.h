#pragma once

// The confirmation before a new English summary is written: what happens to
// the current one, the summary instructions to write it with (the project's
// presets), and the depth, price, payer and balance after. It answers the
// chosen preset, or none when it was closed any other way.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "models/project_settings.h"

class QVBoxLayout;

namespace quorvel {

class DButton;
class ModalRoute;
class PaperRegeneration;

// The lines of the price section, label and value, as drawn now.
struct RegeneratePriceLines {
  QList<std::pair<QString, QString>> rows;
  QString shortfall;    // the danger text of a balance too small
  bool failed = false;  // the price could not be loaded: danger text and "Retry"
};
RegeneratePriceLines regeneratePriceLines(bool loading, bool ready, const QString& depth, qint64 cost,
                                          const std::optional<qint64>& ownBalance,
                                          const std::optional<QString>& payer);

class PaperRegenerateDialog : public QWidget {
  Q_OBJECT
 public:
  PaperRegenerateDialog(PaperRegeneration& regeneration, ModalRoute* route,
                        std::function<void()> onManagePresets, QWidget* parent = nullptr);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] SummaryPreset picked() const;
  void pick(const QString& presetId);
  [[nodiscard]] DButton* regenerateButton() const { return _regenerate; }
  [[nodiscard]] DButton* cancelButton() const { return _cancel; }
  QCoro::Task<> load();

 private:
  void rebuild();
  // The steps of rebuild.
  void addPresets(QVBoxLayout* column, const SummaryPreset& chosen, const SummaryPreset& byDefault);
  QWidget* priceBlock(bool ready, qint64 cost, std::optional<qint64> own);

  PaperRegeneration& _regeneration;
  QPointer<ModalRoute> _route;
  std::function<void()> _onManagePresets;
  bool _loading = true;
  std::optional<QString> _picked;
  QWidget* _content = nullptr;
  DButton* _cancel = nullptr;
  DButton* _regenerate = nullptr;
};

// Shows the dialog over `context`; the chosen preset or none.
QCoro::Task<std::optional<SummaryPreset>> confirmRegenerate(QWidget* context, PaperRegeneration& regeneration,
                                                            std::function<void()> onManagePresets);

}  // namespace quorvel
