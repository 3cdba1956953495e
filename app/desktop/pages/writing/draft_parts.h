#pragma once

// What describes and presents a grounded draft: the display name of a draft
// target, the one-line summary of what a draft is grounded in, credits in
// grouped digits, the card of a generated draft with its actions, and the
// price confirmation shown before a draft is generated and charged.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/writing/writing_ask.h"
#include "models/folder_node.h"
#include "models/writing_assistant.h"

class QLabel;
class QVBoxLayout;

namespace quorvel {

class DButton;
struct DMenuItem;
struct QuorvelTextStyle;

struct DraftTarget {
  QString id;
  QString name;
};
// The six targets in the order of their pills.
const QList<DraftTarget>& draftTargets();
// The target's display name; an unknown id reads "One paragraph".
QString draftTargetName(const QString& target);
// "3 papers", "Methods · 2 tags", "2 folders", "40 papers" for the library.
QString groundingLabel(const DraftRequest& request, const QList<FolderNode>& folders, qint64 libraryPapers);
// Digits grouped by commas, as en_US writes them: 12,345 and -1,200.
QString groupedNumber(qint64 value);

// The summary beside "GROUNDED IN": "2 of 7 folders · 1 tag", "3 papers",
// "whole library"; `listed` is the number of folders the panel offers.
QString groundingSummary(const DraftRequest& request, qsizetype listed);

// Where the user chooses what a draft writes and rests on: the target, the
// folders (top level and their children) and tags, the length, the citation
// style and two switches. Every change sends a new request through
// `onChanged`; the panel changes nothing itself.
class DraftOptionsPanel : public QWidget {
  Q_OBJECT
 public:
  DraftOptionsPanel(double maxHeight, DraftRequest request,
                    std::function<void(const DraftRequest&)> onChanged, const QList<FlatFolder>& folders,
                    const std::optional<QList<LibraryTag>>& tags, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle capsStyle() const;
  void addTargets(QVBoxLayout* column, QWidget* body);
  void addGrounding(QVBoxLayout* column, QWidget* body, const QList<FlatFolder>& folders);
  void addTags(QVBoxLayout* column, QWidget* body, const std::optional<QList<LibraryTag>>& tags);
  [[nodiscard]] QList<DMenuItem> tagMenuItems(const std::optional<QList<LibraryTag>>& tags);
  void addLength(QVBoxLayout* column, QWidget* body);
  void addCitationStyle(QVBoxLayout* column, QWidget* body);
  void addToggles(QVBoxLayout* column, QWidget* body);
  void send(const DraftRequest& request);
  DraftRequest _request;
  std::function<void(const DraftRequest&)> _onChanged;
};

struct DraftCardInputs {
  WritingDraft draft;
  QString fileName;
  std::function<void()> insert;      // none: no insert button
  std::function<void()> regenerate;  // none: disabled
  std::function<void()> copy;
  std::function<void()> discard;
  // The draft arrived after the user stopped it: said above its text.
  bool afterStop = false;
};

class DraftCard : public KitWidget {
  Q_OBJECT
 public:
  static inline const QString afterStopNote =
      QStringLiteral("Written after you stopped it, and charged. Nothing was inserted.");

  explicit DraftCard(DraftCardInputs inputs, QWidget* parent = nullptr);
  [[nodiscard]] QString headerText() const;
  [[nodiscard]] DButton* insertButton() const { return _insert; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  DraftCardInputs _inputs;
  DButton* _insert = nullptr;
};

// The texts the confirmation shows for an estimate (none: being priced).
struct DraftConfirmTexts {
  QString strip;  // "FIXED PRICE · HELD" or "SAME SOURCES · FREE"
  QList<std::pair<QString, QString>> rows;
  QStringList notes;  // in the danger colour
  QString confirmLabel;
  bool canConfirm = false;
};
DraftConfirmTexts draftConfirmTexts(const std::optional<DraftEstimate>& estimate);

struct DraftConfirmInputs {
  QString title;
  std::optional<DraftEstimate> estimate;
  std::function<void()> cancel;
  std::function<void()> confirm;
  std::function<void()> why;
};

class DraftConfirmDialog : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kWidth = 480;
  explicit DraftConfirmDialog(DraftConfirmInputs inputs, QWidget* parent = nullptr);
  void setInputs(DraftConfirmInputs inputs);
  [[nodiscard]] DButton* confirmButton() const { return _confirm; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Dialog; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  DraftConfirmInputs _inputs;
  DButton* _confirm = nullptr;
  QWidget* _content = nullptr;
};

}  // namespace quorvel
