#pragma once

#include <QAbstractListModel>
#include <QListView>

#include "desktop/pages/reader/mark_row.h"

namespace quorvel {

// The list's entries: group headers and mark rows, each keyed.
class MarkListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  struct Entry {
    QString key;
    bool header = false;
    QString label;
    qsizetype count = 0;
    MarkRowContent row;
  };
  static constexpr int kKeyRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;
  // Same keys in the same order only repaint; anything else resets the list.
  void setEntries(QList<Entry> entries);
  [[nodiscard]] const QList<Entry>& entries() const { return _entries; }
  [[nodiscard]] const Entry* entry(int row) const;
  [[nodiscard]] int rowOfKey(const QString& key) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Entry> _entries;
};

// The painted list with its pinned group header and its rows' hover actions.
class MarkListView : public QListView {
  Q_OBJECT
 public:
  explicit MarkListView(MarkListModel* model, QWidget* parent = nullptr);
  [[nodiscard]] MarkListModel* marks() const { return _model; }
  [[nodiscard]] const QString& hoveredKey() const { return _hoveredKey; }
  // Where a row's parts are, in viewport coordinates; empty when it is not laid out.
  [[nodiscard]] QRect rowRect(const QString& key) const;
  [[nodiscard]] QRect copyButtonRect(const QString& key) const;
  // Empty for a row that offers no quoting.
  [[nodiscard]] QRect quoteButtonRect(const QString& key) const;
  [[nodiscard]] QRect moreButtonRect(const QString& key) const;

 signals:
  void opened(const QString& key);
  void copyRequested(const QString& key);
  void quoteRequested(const QString& key, const QRect& button);
  void moreRequested(const QString& key, const QRect& button);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The row's painted buttons name themselves: "Copy quote" and "More".
  bool viewportEvent(QEvent* event) override;

 private:
  MarkListModel* _model;
  QString _hoveredKey;
};

}  // namespace quorvel
