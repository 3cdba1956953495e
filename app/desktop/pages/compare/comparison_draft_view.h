#pragma once

// A new comparison drafted from chosen papers: the papers, the analysis kinds
// with their catalogue prices, and one action that saves the comparison,
// quotes each chosen kind for it, shows the cost for review when a kind
// cannot run or the service's prices pass the estimate, and starts the kinds
// that can run. Framed like a new question, so the user can switch to one.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "desktop/pages/ask/ask_styles.h"
#include "features/compare/compare_controller.h"
#include "models/credit_catalogue.h"

namespace quorvel {

class DButton;
class NewThreadFrame;
class TextLabel;

// One selectable analysis kind with its price.
class DraftKindCard : public HoverTap {
  Q_OBJECT
 public:
  DraftKindCard(QString kind, QWidget* parent = nullptr);
  void set(bool selected, qint64 cost, std::function<void()> onTap);
  [[nodiscard]] qint64 cost() const { return _cost; }
  [[nodiscard]] QSize sizeHint() const override { return {280, 74}; }
  [[nodiscard]] QSize minimumSizeHint() const override { return {160, 74}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override;

 private:
  QString _kind;
  qint64 _cost = 0;
};

class ComparisonDraftView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QList<qint64> paperIds;
    // Every paper of the project by id; none while not loaded.
    std::optional<QHash<qint64, QString>> paperTitles;
    qint64 projectPaperCount = 0;
    qint64 questionCredits = 2;
    std::optional<QString> blockedReason;
    std::function<void()> onNewThread;
    std::function<void()> onSelectInLibrary;
    std::function<void()> onCancel;
    std::function<void(const QString& comparisonId)> onSaved;
    // A danger toast: message and title (may be empty).
    std::function<void(const QString& message, const QString& title)> onError;
    // The cost review; by default the modal dialog. Tests give their own.
    std::function<QCoro::Task<bool>(QWidget*, QList<KindQuote>)> review;
  };

  ComparisonDraftView(CompareController& controller, Options options, QWidget* parent = nullptr);

  [[nodiscard]] QList<qint64> papers() const;
  [[nodiscard]] QStringList chosen() const { return orderedChosen(); }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool runEnabled() const;
  [[nodiscard]] DButton* runButton() const { return _run; }
  [[nodiscard]] TextLabel* summary() const { return _summary; }
  [[nodiscard]] DraftKindCard* card(const QString& kind) const;
  [[nodiscard]] NewThreadFrame* frame() const { return _frame; }
  void toggle(const QString& kind);
  void setCatalogue(std::optional<CreditCatalogue> catalogue);
  QCoro::Task<> runAndSave();

 private:
  // The constructor's steps: the draft's three sections.
  QWidget* papersSection();
  QWidget* analysesSection();
  QWidget* footerSection();
  [[nodiscard]] QStringList orderedChosen() const;
  QCoro::Task<> startRuns(QString comparisonId, QList<KindQuote> quotes);
  void refresh();

  CompareController& _controller;
  Options _options;
  QStringList _chosenKinds{QStringLiteral("methodology"), QStringLiteral("table"),
                           QStringLiteral("agreements")};
  std::optional<CreditCatalogue> _catalogue;
  bool _busy = false;
  NewThreadFrame* _frame = nullptr;
  QList<DraftKindCard*> _cards;
  TextLabel* _summary = nullptr;
  TextLabel* _blocked = nullptr;
  DButton* _run = nullptr;
};

// The cost review: true to run the kinds that can run.
QCoro::Task<bool> reviewDraftQuotes(QWidget* context, QList<KindQuote> quotes);

}  // namespace quorvel
