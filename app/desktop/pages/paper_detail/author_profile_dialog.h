#pragma once

// The profile of one author of the open paper, in a modal dialog: their place
// on this paper, affiliation, ORCID id, publication figures, research
// interests and recent works, each of which can be added to the library.
// When the bibliographic index has no sure match or cannot be reached the
// dialog says so and shows only what the paper records.

#include <QSet>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "models/paper_references.h"

class QVBoxLayout;

namespace quorvel {

class CostQuotes;
class PaperDetailController;
class TextLabel;

// Who the dialog is about, as the paper records them.
struct AuthorProfileSubject {
  qint64 position = 0;  // from 1
  QString name;
  std::optional<QString> affiliation;
  std::optional<QString> role;
};

// A failure that says the author is no longer at that place on the paper.
bool authorGone(const std::exception_ptr& error);

class AuthorProfileView : public KitWidget {
  Q_OBJECT
 public:
  struct Inputs {
    AuthorProfileSubject author;
    bool canAdd = false;
    CostQuotes* quotes = nullptr;
    std::function<void(const QUrl& address)> openWeb;
    std::function<void()> close;
  };
  AuthorProfileView(PaperDetailController& controller, Inputs inputs, QWidget* parent = nullptr);

  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<AuthorProfile>& profile() const { return _profile; }
  [[nodiscard]] const QList<QString>& added() const { return _added; }
  [[nodiscard]] QString footNote() const;
  [[nodiscard]] QString message() const;
  [[nodiscard]] QSize sizeHint() const override;

  QCoro::Task<> load();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* buildHeader(QWidget* parent);
  QWidget* buildBody(QWidget* parent, std::optional<qint64> cost);
  // The steps of buildBody for a found profile, and for none.
  QWidget* statsStrip(QWidget* body);
  void addInterests(QVBoxLayout* column, const QList<QString>& interests, QWidget* body);
  void addWorks(QVBoxLayout* column, const QList<AuthorWork>& works, std::optional<qint64> price,
                QWidget* body);
  void addFailure(QVBoxLayout* column, QWidget* body);
  QWidget* workRow(const AuthorWork& work, int index, bool last, std::optional<qint64> cost, QWidget* parent);
  QCoro::Task<> add(QString openalexId);
  [[nodiscard]] std::optional<qint64> cost() const;

  PaperDetailController& _controller;
  Inputs _inputs;
  std::optional<AuthorProfile> _profile;
  std::exception_ptr _failure;
  bool _loading = true;
  QList<QString> _added;
  std::optional<QString> _adding;
  QWidget* _content = nullptr;
  TextLabel* _foot = nullptr;
  TextLabel* _message = nullptr;
};

// Opens the dialog over the window of `context`; ends when it closes.
QCoro::Task<> showAuthorProfile(QWidget* context, AuthorProfileSubject author, bool canAdd,
                                PaperDetailController& controller, CostQuotes* quotes,
                                std::function<void(const QUrl& address)> openWeb);

}  // namespace quorvel
