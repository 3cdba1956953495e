#pragma once

// The tablet's confirmation before a paper's summary is written again: the
// price, who pays, the balance afterwards and the preset to write with. The
// sheet never starts the run: it answers the picked preset, and the paper
// screen starts it.

#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/project_settings.h"

namespace quorvel {

class AppController;
class AppHost;
class PaperRegeneration;
class TButton;
class TSheetLayer;

class RegenerateSheet : public KitWidget {
  Q_OBJECT
 public:
  // `settingsAddress`: the project's processing settings on the web, if any.
  RegenerateSheet(PaperRegeneration& regeneration, AppController& app, AppHost& host,
                  std::optional<QUrl> settingsAddress, QWidget* parent = nullptr);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] TButton* confirmButton() const { return _confirm; }
  [[nodiscard]] TButton* retryButton() const { return _retry; }
  [[nodiscard]] TButton* managePresetsButton() const { return _manage; }
  // The preset the primary button answers now.
  [[nodiscard]] SummaryPreset picked() const;
  void pick(const QString& presetId);
  // The texts shown, top to bottom.
  [[nodiscard]] QStringList shownTexts() const;

  // Answers the sheet's picked preset, or none when the sheet was closed
  // without one; `done` is not called when `host` goes first.
  static TSheetLayer* confirm(QWidget* host, PaperRegeneration& regeneration, AppController& app,
                              AppHost& services, std::optional<QUrl> settingsAddress,
                              std::function<void(std::optional<SummaryPreset>)> done);

 private:
  void load();
  void rebuild();
  void managePresets();
  void finish(std::optional<SummaryPreset> preset);

  QPointer<PaperRegeneration> _regeneration;
  QPointer<AppController> _app;
  AppHost& _host;
  std::optional<QUrl> _settingsAddress;
  bool _loading = true;
  std::optional<QString> _pickedId;
  QWidget* _body = nullptr;
  TButton* _confirm = nullptr;
  TButton* _retry = nullptr;
  TButton* _manage = nullptr;
  qint64 _loadGeneration = 0;
};

}  // namespace quorvel
