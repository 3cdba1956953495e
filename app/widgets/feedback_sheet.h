#pragma once

// The form in which the user writes feedback: a message of up to 5,000
// characters, an optional screenshot, an optional copy of the local error log
// and the context sent with it. The host supplies the draft (which outlives
// the sheet), the context and every operation that touches the platform or
// the network; the sheet edits the draft, validates, shows progress and
// reports failures.

#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "models/feedback_draft.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace quorvel {

class ChangeNotifier;
class StandardButton;
class StandardCheckRow;
class TextLabel;

using ImageOperation = std::function<QCoro::Task<std::optional<FeedbackImage>>()>;

struct FeedbackSheetHost {
  std::function<bool()> stillValid;  // false once the account that opened it is gone
  std::function<bool()> isOnline;
  std::function<QCoro::Task<>()> send;  // throws on failure
  ImageOperation pickImage;
  ImageOperation captureScreen;  // only where the host can take a picture of the app
  ImageOperation pasteImage;     // only where the host can read the clipboard
  std::function<void()> onSent;
  std::function<void()> reconnect;
  std::function<void()> close;           // closes the host's dialog or sheet
  std::function<QByteArray()> errorLog;  // the local error log's current text
};

// The draft's message check: empty once trimmed, or over 5,000 code points.
std::optional<QString> feedbackMessageError(const QString& message);
// Empties the draft's message, image and error log.
void clearFeedbackDraft(FeedbackDraft& draft);

class FeedbackSheet : public KitWidget {
  Q_OBJECT
 public:
  FeedbackSheet(FeedbackDraft* draft, FeedbackContext context, ChangeNotifier* app, FeedbackSheetHost host,
                QWidget* parent = nullptr);
  ~FeedbackSheet() override;

  [[nodiscard]] bool isBusy() const { return _sending || _attaching; }
  // The sheet refuses to close while it sends or attaches.
  [[nodiscard]] bool canClose() const { return !isBusy(); }
  [[nodiscard]] std::optional<QString> error() const { return _error; }
  [[nodiscard]] std::optional<QString> attachError() const { return _attachError; }
  [[nodiscard]] bool needsReconnect() const { return _needsReconnect; }
  [[nodiscard]] QString counterText() const;
  [[nodiscard]] QPlainTextEdit* messageField() const { return _message; }
  [[nodiscard]] StandardButton* button(const QString& label) const;
  [[nodiscard]] StandardCheckRow* errorLogRow() const { return _logRow; }
  [[nodiscard]] QStringList contextLines() const;
  [[nodiscard]] bool showsErrorLogReview() const;

  QCoro::Task<> send();
  QCoro::Task<> attach(ImageOperation operation);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void addMessageSection(QVBoxLayout* column);
  void addScreenshotSection(QVBoxLayout* column);
  void addErrorLogSection(QVBoxLayout* column);
  void addSendSection(QVBoxLayout* column);
  void refresh();
  void draftChanged();
  void checkValid();

  QPointer<FeedbackDraft> _draft;
  FeedbackContext _context;
  FeedbackSheetHost _host;
  bool _sending = false;
  bool _attaching = false;
  bool _needsReconnect = false;
  std::optional<QString> _error;
  std::optional<QString> _attachError;
  bool _reviewOpen = false;
  bool _closing = false;

  QPlainTextEdit* _message;
  TextLabel* _counter;
  QWidget* _imageRow;
  TextLabel* _imageLabel;
  StandardButton* _removeImage;
  QList<StandardButton*> _attachButtons;
  QHash<StandardButton*, ImageOperation> _operations;
  TextLabel* _attachErrorLabel;
  StandardCheckRow* _logRow;
  TextLabel* _logSize;
  StandardButton* _reviewToggle;
  QPlainTextEdit* _logView;
  TextLabel* _offline;
  TextLabel* _errorLabel;
  StandardButton* _closeButton;
  StandardButton* _primary;
};

}  // namespace quorvel
