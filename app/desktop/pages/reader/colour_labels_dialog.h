#pragma once

// Where the user renames the five colours of the project's annotation
// palette. The names are project-wide: they label every mark of the colour,
// head the exported notes and name the colours the number keys pick.

#include <QMap>
#include <QPointer>

#include <QCoroTask>

#include "desktop/pages/reader/reader_dialog_frame.h"

namespace quorvel {

class DButton;
class DTextField;
class ReaderPalette;
class ToastController;

class ColourLabelsDialog : public ReaderDialogFrame {
  Q_OBJECT
 public:
  static constexpr int kWidth = 520;
  static inline const QString kSaveFailed = QStringLiteral("The labels could not be saved.");

  // `route` is closed when the dialog is done; `canEdit` is the right to edit
  // the project's library.
  ColourLabelsDialog(ReaderPalette& palette, bool canEdit, ToastController& toasts, ModalRoute* route,
                     QWidget* parent = nullptr);

  // The renames of the fields, in palette order: trimmed, not empty and
  // different from the colour's current name.
  [[nodiscard]] QList<std::pair<QString, QString>> changes() const;
  [[nodiscard]] bool saving() const { return _saving; }
  [[nodiscard]] DTextField* field(const QString& key) const { return _names.value(key); }

  void save();

 private:
  QCoro::Task<> saveChanges(QList<std::pair<QString, QString>> changes);
  void setSaving(bool saving);
  void close();

  ReaderPalette& _palette;
  ToastController& _toasts;
  QPointer<ModalRoute> _route;
  bool _canEdit;
  bool _saving = false;
  QMap<QString, DTextField*> _names;
  DButton* _saveButton = nullptr;
};

// Shows the dialog over the window of `context` and completes once it closed.
QCoro::Task<> showColourLabelsDialog(QWidget* context, bool canEdit, ReaderPalette& palette,
                                     ToastController& toasts);

}  // namespace quorvel
