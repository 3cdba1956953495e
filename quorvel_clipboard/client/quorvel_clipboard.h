#pragma once

// The application's side of the clipboard channel "quorvel/clipboard": PNG
// images and HTML beyond the toolkit's plain-text clipboard. The plug-in takes
// and gives HTML in the CF_HTML envelope Windows uses (a header of byte
// offsets, then the document); this client builds the envelope for writing and
// cuts the fragment out of what it reads. Channel errors reach the caller
// unchanged as engine::MethodChannelException (codes "clipboard-unavailable"
// and "invalid-arguments"); with no plug-in on the channel the call throws
// engine::MissingPluginException.

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "engine/core/method_channel.h"

namespace quorvel {

class QuorvelClipboard {
 public:
  explicit QuorvelClipboard(engine::BinaryMessenger& messenger);

  // The clipboard's image as PNG bytes, or none when it holds no image.
  QCoro::Task<std::optional<QByteArray>> readImage();
  // The clipboard's HTML fragment, or none when it holds no HTML.
  QCoro::Task<std::optional<QString>> readHtml();
  // Puts the fragment (as HTML) and its plain-text alternative together.
  QCoro::Task<void> writeHtml(QString fragment, QString text);

  // The CF_HTML envelope of a fragment: a 105-byte header whose offsets count
  // bytes of the envelope's UTF-8 form, then the document holding the fragment.
  static QString windowsHtml(const QString& fragment);
  // The fragment of the clipboard's HTML data: by the header's fragment offsets
  // when they are sound, else between the fragment comments; data that is no
  // envelope is plain HTML and comes back unchanged.
  static std::optional<QString> htmlFragment(const QByteArray& clipboardHtml);

 private:
  // Coroutines of this class use only their locals after an await, so the
  // object may go while a call is under way.
  engine::MethodChannel _channel;
};

}  // namespace quorvel
