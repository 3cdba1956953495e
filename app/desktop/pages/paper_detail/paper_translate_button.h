#pragma once

// "Translate" beside the main file's "Read and annotate": the whole paper
// translated by the service into another language. Choosing a language asks
// the service for its estimate first; only a confirmed estimate starts the
// translation, which runs on the service while the user reads on.

#include <QList>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/paper_summaries.h"

namespace quorvel {

class DButton;
class DMenu;
class PaperDetailController;

struct TranslateLanguage {
  QString code;
  QString secondary;  // "Original · fr", "Preferred · pt" or the code
  bool enabled = true;
  friend bool operator==(const TranslateLanguage&, const TranslateLanguage&) = default;
};
// The preferred language first when it is not a fixed one, then the fixed
// languages; the paper's own language cannot be chosen.
QList<TranslateLanguage> translateLanguages(const QString& paperLanguage, const QString& preferredLanguage);

// The rows of the estimate: tokens, provider cost and credit charge.
QList<std::pair<QString, QString>> translationQuoteRows(const PaperTranslationQuote& quote);

class PaperTranslateButton : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString paperLanguage;      // lower case, or empty
    QString preferredLanguage;  // or empty
    std::optional<QString> disabledReason;
  };
  PaperTranslateButton(PaperDetailController& controller, Inputs inputs, QWidget* parent = nullptr);
  ~PaperTranslateButton() override;

  [[nodiscard]] DButton* button() const { return _button; }
  [[nodiscard]] DMenu* menu() const { return _menu.get(); }
  [[nodiscard]] bool asking() const { return _asking; }
  // Quote, confirm and start for one language.
  QCoro::Task<> ask(QString code);

 private:
  void refresh();

  PaperDetailController& _controller;
  Inputs _in;
  bool _asking = false;
  DButton* _button = nullptr;
  std::unique_ptr<DMenu> _menu;
};

// The inputs the files tab gives the button, from the paper's summaries part,
// its record and the controller's rules on who may translate now.
PaperTranslateButton::Inputs translateInputsFor(const PaperDetailController& controller);

}  // namespace quorvel
