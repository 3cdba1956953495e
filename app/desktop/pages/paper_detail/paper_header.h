#pragma once

// The top of the paper detail pane: the paper's title and byline with the
// close and copy-link buttons. The copied link names the project, the paper
// and, except for the summary, the route's tab.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class AppHost;
class Paper;
class TextLabel;

// web base + "/workspace/" + project + "/library?paper=" + id (+ "&tab=" + key).
QString paperLink(const QString& webBase, const QString& projectId, qint64 paperId,
                  const std::optional<QString>& tabKey);

class PaperHeader : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    AppHost& host;
    QString link;  // what "Copy link" copies
    std::function<void()> onClose;
  };
  PaperHeader(const Paper& paper, Inputs inputs, QWidget* parent = nullptr);
  void setPaper(const Paper& paper, const QString& link);

 private:
  Inputs _in;
  TextLabel* _title;
  TextLabel* _byline;
};

}  // namespace quorvel
