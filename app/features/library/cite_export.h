#pragma once

// The state behind the "Cite and export" dialog: what is exported (one
// paper, the selection, a folder, the project), in which format, style and
// with which fields, the preview the service renders from those choices, and
// the export or copy itself. Each choice schedules a new preview; only the
// answer of the newest preview generation is shown. File names from the
// service or from titles are reduced to a safe base name before the save
// dialog sees them.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/json.h"
#include "models/project.h"

namespace quorvel {

class QuorvelApi;
class ToastController;

enum class CiteExportScope { paper, selection, folder, project };

struct CiteExportFormat {
  QString key;
  QString label;
  QString extension;  // with its dot
  bool clipboard = false;
  [[nodiscard]] bool styled() const;
  [[nodiscard]] QString cardLine(const QString& styleShort) const;
  [[nodiscard]] QString note(const QString& styleName) const;
};

const QList<CiteExportFormat>& citeExportFormats();
const CiteExportFormat& citeExportFormat(const QString& key);
QString citeReferences(qint64 n);
// The name with its last extension (a dot and letters or digits at the end)
// replaced by `extension`.
QString replaceExtension(const QString& name, const QString& extension);

struct CiteExportRequest {
  CiteExportScope scope = CiteExportScope::project;
  std::optional<qint64> paperId;
  std::optional<QString> paperTitle;
  QList<qint64> selection;
  std::optional<qint64> folderId;
  std::optional<QString> folderName;
  std::optional<bool> includeSubfolders;
  std::optional<QString> initialStyle;
};

// The label and tooltip of a scope's segment in the "What to export" switch.
QString citeScopeSegmentLabel(const CiteExportRequest& request, CiteExportScope scope);
QString citeScopeTooltip(const CiteExportRequest& request, CiteExportScope scope);

// One "Include" option: its label, whether the format lets it count, its
// tooltip (empty for none) and its small badge (empty for none).
struct CiteIncludeRow {
  QString key;
  QString label;
  bool enabled = true;
  QString tooltip;
  QString badge;
};
QList<CiteIncludeRow> citeIncludeRows(const CiteExportFormat& format);

// What the dialog reaches beside the service.
struct CiteExportHost {
  std::function<QCoro::Task<std::optional<QString>>(QString name, QByteArray bytes, QStringList extensions)>
      saveFile;
  std::function<void(const QString&)> copyText;
  // Saves the project's citation style; absent without the right to.
  std::function<QCoro::Task<>(QString style)> saveStyle;
};

class CiteExportModel : public ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr Clock::Duration previewDelay = std::chrono::milliseconds(250);

  CiteExportModel(QuorvelApi& api, Clock& clock, ToastController& toasts, QString projectId,
                  std::optional<Project> project, CiteExportRequest request, CiteExportHost host,
                  QObject* parent = nullptr);
  ~CiteExportModel() override;

  // The scope in force: the chosen one when it is available, else the project.
  [[nodiscard]] CiteExportScope scope() const;
  [[nodiscard]] bool available(CiteExportScope scope) const;
  [[nodiscard]] Json wireScope() const;
  [[nodiscard]] std::optional<qint64> count() const;
  [[nodiscard]] const QString& format() const { return _format; }
  [[nodiscard]] const QString& style() const { return _style; }
  [[nodiscard]] const QMap<QString, bool>& include() const { return _include; }
  [[nodiscard]] bool previewLoading() const { return _previewLoading; }
  [[nodiscard]] bool previewFailed() const { return _previewFailed; }
  [[nodiscard]] bool busy() const { return _busy; }
  [[nodiscard]] bool closed() const { return _closed; }

  // Texts the dialog shows.
  [[nodiscard]] QString subtitle() const;
  [[nodiscard]] QString scopeLabel() const;
  [[nodiscard]] QString previewBody() const;
  [[nodiscard]] std::optional<QString> filePill() const;
  [[nodiscard]] QString primaryLabel() const;
  [[nodiscard]] bool actionsEnabled() const;

  void choose(CiteExportScope scope);
  void chooseFormat(const QString& key);
  void setInclude(const QString& key, bool on);
  void pickStyle(const QString& id);
  QCoro::Task<> exportFile();
  QCoro::Task<> copy();
  // Cancels the pending preview; answers after this are dropped.
  void close();

 signals:
  void finished();

 private:
  void schedulePreview(bool immediately = false);
  QCoro::Task<> loadPreview(qint64 generation);
  [[nodiscard]] bool includeSubfolders() const;
  [[nodiscard]] QString fallbackName() const;
  [[nodiscard]] QString projectName() const;

  QuorvelApi& _api;
  Clock& _clock;
  ToastController& _toasts;
  QString _projectId;
  std::optional<Project> _project;
  CiteExportRequest _request;
  CiteExportHost _host;
  CiteExportScope _chosen;
  QString _format;
  QString _style;
  QMap<QString, bool> _include;
  std::unique_ptr<TimerHandle> _previewTimer;
  qint64 _generation = 0;
  bool _previewLoading = false;
  bool _previewFailed = false;
  std::optional<QString> _previewText;
  std::optional<QString> _previewName;
  std::optional<qint64> _reportedCount;
  std::optional<QString> _countScope;
  bool _busy = false;
  bool _closed = false;
};

}  // namespace quorvel
