#pragma once

// The writing page's dialogs over a writing's context: "New writing" (title,
// format, starting structure, the context for the assistant and the library
// link) and "Writing details" (the context alone), both around one form of
// the context. Each runs one request at a time, shows a failure inside and
// keeps its fields for another try, and drops a result that arrives after it
// closed.

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/writing.h"

namespace quorvel {

class DBanner;
class DButton;
class DMenu;
template <class T>
class DSegmented;
class DTextField;
class DToggle;
class ModalRoute;
class TextLabel;

// The reason LaTeX and Typst are offered only on the owner's Pro plan.
inline const QString proFormatReason =
    QStringLiteral("LaTeX and Typst need the project owner\u2019s Pro plan.");

// Whether a new writing may take the format under the owner's plan (unknown
// counts as not allowed).
bool formatAllowed(WritingFormat format, std::optional<bool> ownerPro);

// "About this writing": the document type, the audience or venue and the goal.
class WritingContextFields : public QWidget {
  Q_OBJECT
 public:
  WritingContextFields(std::optional<QString> documentType, DTextField* audience, DTextField* goal,
                       std::function<void(std::optional<QString>)> onType, QWidget* parent = nullptr);
  void setDocumentType(std::optional<QString> documentType);
  [[nodiscard]] DButton* typeButton() const { return _type; }
  [[nodiscard]] DMenu* typeMenu() const { return _menu.get(); }
  ~WritingContextFields() override;

 private:
  void openMenu();
  std::optional<QString> _documentType;
  std::function<void(std::optional<QString>)> _onType;
  DButton* _type = nullptr;
  std::unique_ptr<DMenu> _menu;
};

class NewWritingDialog : public QWidget {
  Q_OBJECT
 public:
  using Create = std::function<QCoro::Task<WritingDetail>(
      QString title, WritingFormat format, QString structure, bool linkLibrary, WritingContext context)>;
  // The owner's plan as now known, and a refresh of it.
  using Plan = std::function<std::optional<bool>()>;
  using RefreshPlan = std::function<QCoro::Task<>()>;

  NewWritingDialog(std::optional<WritingFormat> initialFormat, Plan plan, RefreshPlan refreshPlan,
                   qint64 libraryPapers, Create create, ModalRoute* route = nullptr,
                   QWidget* parent = nullptr);

  [[nodiscard]] WritingFormat format() const { return _format; }
  [[nodiscard]] bool canCreate() const;
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
  // The writing made, once made; the dialog closes with its id.
  [[nodiscard]] const std::optional<WritingDetail>& created() const { return _created; }
  [[nodiscard]] DTextField* titleField() const { return _title; }
  [[nodiscard]] DSegmented<WritingFormat>* formatChoice() const { return _formats; }
  [[nodiscard]] DButton* createButton() const { return _create; }
  [[nodiscard]] TextLabel* linkLabel() const { return _linkLabel; }
  [[nodiscard]] WritingContextFields* contextFields() const { return _context; }
  void chooseFormat(WritingFormat format);
  void chooseStructure(const QString& structure);
  QCoro::Task<> submit();

 private:
  QCoro::Task<> refreshPlanOnce(RefreshPlan refresh);
  void refresh();

  Plan _plan;
  Create _createOperation;
  ModalRoute* _route;
  WritingFormat _format = WritingFormat::latex;
  QString _structure = QStringLiteral("skeleton");
  std::optional<QString> _documentType;
  bool _linkLibrary = true;
  bool _busy = false;
  std::optional<QString> _error;
  std::optional<WritingDetail> _created;

  DTextField* _title = nullptr;
  DTextField* _audience = nullptr;
  DTextField* _goal = nullptr;
  DSegmented<WritingFormat>* _formats = nullptr;
  DSegmented<QString>* _structures = nullptr;
  WritingContextFields* _context = nullptr;
  DToggle* _link = nullptr;
  TextLabel* _linkLabel = nullptr;
  QWidget* _bannerBox = nullptr;
  DButton* _create = nullptr;
};

class WritingDetailsDialog : public QWidget {
  Q_OBJECT
 public:
  using Save = std::function<QCoro::Task<>(WritingContext context)>;

  WritingDetailsDialog(const WritingDetail& detail, Save save, ModalRoute* route = nullptr,
                       QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] const std::optional<QString>& errorText() const { return _error; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] WritingContextFields* contextFields() const { return _context; }
  [[nodiscard]] DTextField* audienceField() const { return _audience; }
  QCoro::Task<> save();
  void chooseType(std::optional<QString> documentType);

 private:
  void refresh();

  Save _saveOperation;
  ModalRoute* _route;
  std::optional<QString> _documentType;
  bool _busy = false;
  std::optional<QString> _error;
  DTextField* _audience = nullptr;
  DTextField* _goal = nullptr;
  WritingContextFields* _context = nullptr;
  QWidget* _bannerBox = nullptr;
  DButton* _save = nullptr;
};

}  // namespace quorvel
