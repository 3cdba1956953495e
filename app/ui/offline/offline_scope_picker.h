#pragma once

// The "Keep offline" picker: the projects this device knows and their cached
// folders that are not kept yet. Choosing one keeps it at once, closes the
// picker and confirms; a keep that did not take shows the application's
// message instead of the confirmation.

#include <QList>

#include "design/kit_widget.h"
#include "features/offline/offline_controller.h"

namespace quorvel {

class MobileServices;
class TListRow;
class TSheetLayer;

class OfflineScopePickerBody : public KitWidget {
  Q_OBJECT
 public:
  OfflineScopePickerBody(MobileServices& services, OfflineController& controller, bool tablet,
                         QWidget* parent = nullptr);
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] QList<TListRow*> rows() const { return _rows; }
  // The text shown when nothing is left to keep (or the candidates could
  // not be read), else empty.
  [[nodiscard]] QString emptyText() const { return _emptyText; }

 private:
  QCoro::Task<> load();
  QCoro::Task<> keep(OfflineScopeCandidate candidate);
  void show(const QList<OfflineScopeCandidate>& candidates, const std::optional<QString>& failure = {});

  MobileServices& _services;
  QPointer<OfflineController> _controller;
  QWidget* _content = nullptr;
  QList<TListRow*> _rows;
  QString _emptyText;
  bool _loading = true;
  bool _keeping = false;
};

// Opens the picker over `host`: a form sheet on tablets, a bottom sheet on
// phones. Keeps the chosen scope through `controller`.
TSheetLayer* showOfflineScopePicker(QWidget* host, MobileServices& services, OfflineController& controller);

}  // namespace quorvel
