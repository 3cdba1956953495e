// The block editor over a local mixed document, for looking at it by hand:
//   quorvel_plain_editor [--dark] [--width W] [--height H] [--read-only] [--find Q]
//                        [--ghost TEXT] [--collaborator] [--scroll Y] [--grab out.png]
// Spelling goes through the host program's Hunspell handler on a direct
// messenger, as the running host answers it. With --grab it waits for the
// spell checks, saves the window and quits (QT_QPA_PLATFORM=offscreen or
// xvfb-run without a display).

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "engine/core/binary_messenger.h"
#include "engine/core/plugin_registrar.h"
#include "host/common/plugin_registration.h"
#include "host/linux/spell_check_handler.h"

using namespace quorvel;

namespace {

// One JSON array whose elements become the top-level blocks. It holds cases worth looking at:
// lists three levels deep, an ordered list starting at 3, a table row with two cells under three
// headers, and the misspelt "efect" for the spell checker. One image has the fileId that the
// loader in main knows, the other has only a path. The last block must stay a paragraph, because
// --ghost puts its suggestion at the end of it.
const char* kDocument = R"json([
 {"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Sparse attention in long-document models"}]},
 {"type":"paragraph","content":[
   {"type":"text","text":"Recent work shows that "},
   {"type":"text","text":"sparse attention","marks":[{"type":"bold"}]},
   {"type":"text","text":" keeps quality while cutting cost "},
   {"type":"citation","attrs":{"label":"Child 2019","paperIds":"12, 15,","keys":"child2019"}},
   {"type":"text","text":". We compare "},
   {"type":"text","text":"three","marks":[{"type":"italic"}]},
   {"type":"text","text":" patterns and measure their efect on recall, using "},
   {"type":"text","text":"block_size","marks":[{"type":"code"}]},
   {"type":"text","text":" as the main knob "},
   {"type":"citation","attrs":{"label":"Zaheer 2020","paperIds":"31"}},
   {"type":"text","text":"."}]},
 {"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Patterns"}]},
 {"type":"bulletList","content":[
   {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Sliding windows over neighbouring tokens"}]},
     {"type":"bulletList","content":[
       {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"fixed width"}]},
         {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"third level"}]}]}]}]},
       {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"dilated"}]}]}]}]},
   {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Global tokens that "},
     {"type":"text","text":"see everything","marks":[{"type":"writingComment","attrs":{"id":"c1"}}]}]}]}]},
 {"type":"orderedList","attrs":{"start":3},"content":[
   {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Random links, see "},
     {"type":"text","text":"the appendix","marks":[{"type":"link","attrs":{"href":"https://example.org"}}]}]}]},
   {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"Learned routing"}]}]}]},
 {"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"Attention is a budget: spend it where the signal is."}]}]},
 {"type":"codeBlock","attrs":{"language":"python"},"content":[{"type":"text","text":"def window(i, w):\n    return range(max(0, i - w), i + w + 1)"}]},
 {"type":"table","attrs":{"caption":"Table 1. Recall at 16k tokens"},"content":[
   {"type":"tableRow","content":[
     {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Pattern"}]}]},
     {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Recall"}]}]},
     {"type":"tableHeader","content":[{"type":"paragraph","content":[{"type":"text","text":"Cost"}]}]}]},
   {"type":"tableRow","content":[
     {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Window"}]}]},
     {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"0.81"}]}]}]},
   {"type":"tableRow","content":[
     {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"Global + window"}]}]},
     {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"0.93"}]}]},
     {"type":"tableCell","content":[{"type":"paragraph","content":[{"type":"text","text":"1.4×"}]}]}]}]},
 {"type":"horizontalRule"},
 {"type":"writingImage","attrs":{"fileId":"fig1","alt":"Recall by context length","caption":"Figure 1. Recall falls slowly with length.","width":70}},
 {"type":"writingImage","attrs":{"path":"figures/missing.png","width":40,"align":"left"}},
 {"type":"paragraph","content":[{"type":"text","text":"A closing paragraph, with a hard break"},{"type":"hardBreak"},{"type":"text","text":"inside it."}]}
])json";

// A figure drawn here: the editor only ever gets images through its loader.
QByteArray figure(bool dark) {
  QImage image(640, 300, QImage::Format_ARGB32);
  image.fill(dark ? QColor(0x24, 0x23, 0x22) : QColor(0xF6, 0xF5, 0xF4));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x00, 0x79, 0xA2), 4));
  QPolygonF line;
  // Thirteen points on a parabola. The last is at x = 40 + 12 * 48 = 616 and y = 60 + 144 * 1.3 =
  // 247.2, just inside the axes, which end at 620 and 260. As y grows downwards, the curve falls.
  for (int i = 0; i <= 12; ++i) line << QPointF(40 + i * 48, 60 + i * i * 1.3);
  painter.drawPolyline(line);
  painter.setPen(QPen(dark ? QColor(0x88, 0x88, 0x88) : QColor(0x99, 0x99, 0x99), 1));
  painter.drawLine(40, 260, 620, 260);
  painter.drawLine(40, 30, 40, 260);
  // Painting has to be finished before the image is encoded below.
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Passes blocks, edits, selections and copies on to a local host that it owns, and adds what a
// shared document would have: collaborators' cursors. The remaining answers are fixed.
class DemoHost final : public PlainEditorHost {
 public:
  explicit DemoHost(std::unique_ptr<PlainLocalHost> local) : _local(std::move(local)) {}
  [[nodiscard]] const QList<Json>& blocks() const override { return _local->blocks(); }
  [[nodiscard]] PlainActive active() const override { return _local->active(); }
  // Stays true even with --read-only, which reaches the editor through its options instead.
  [[nodiscard]] bool editable() const override { return true; }
  // Paste compares generations before and after each wait to notice a change of document. The demo
  // keeps one document for its whole run, so a constant will do.
  [[nodiscard]] qint64 generation() const override { return 0; }
  [[nodiscard]] QList<RemoteCursor> cursors() const override { return remote; }
  std::optional<PlainChangeResult> edit(const Change& change) override { return _local->edit(change); }
  std::optional<PlainSelection> select(const PlainSelection& s) override { return _local->select(s); }
  std::optional<PlainClip> copy(qint64 from, qint64 to) override { return _local->copy(from, to); }
  void reportSelection(const std::optional<PlainSelection>&) override {}
  // Filled by main before the editor is built; nothing here tells the editor about a later change.
  QList<RemoteCursor> remote;

 private:
  std::unique_ptr<PlainLocalHost> _local;
};

}  // namespace

int main(int argc, char** argv) {
  // Has to exist before any widget, font or clipboard use.
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("the dark theme"));
  const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("window width"), QStringLiteral("w"),
                                 QStringLiteral("900"));
  const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("window height"),
                                  QStringLiteral("h"), QStringLiteral("1500"));
  const QCommandLineOption readOnly(QStringLiteral("read-only"), QStringLiteral("nothing editable"));
  const QCommandLineOption find(QStringLiteral("find"), QStringLiteral("search for a text"),
                                QStringLiteral("q"));
  const QCommandLineOption ghost(QStringLiteral("ghost"),
                                 QStringLiteral("a suggestion after the last paragraph"),
                                 QStringLiteral("text"));
  const QCommandLineOption collaborator(QStringLiteral("collaborator"),
                                        QStringLiteral("a collaborator's caret"));
  const QCommandLineOption scroll(QStringLiteral("scroll"), QStringLiteral("scroll position"),
                                  QStringLiteral("y"));
  const QCommandLineOption select(QStringLiteral("select"),
                                  QStringLiteral("a selection as anchor:head, or node:pos"),
                                  QStringLiteral("range"));
  const QCommandLineOption grab(QStringLiteral("grab"), QStringLiteral("save a screenshot and quit"),
                                QStringLiteral("png"));
  // Only width and height have defaults; the other options with a value are looked at only when
  // set.
  parser.addOptions({dark, width, height, readOnly, find, ghost, collaborator, scroll, select, grab});
  parser.addHelpOption();
  // Ends the program by itself on --help or an unknown option, so the code below sees only valid
  // option names.
  parser.process(app);

  setAssetsDirectory(QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  registerQuorvelFonts();
  applyApplicationTheme(buildDesktopTheme(parser.isSet(dark) ? Brightness::dark : Brightness::light, {}));

  // Declared ahead of the spelling handler, the plug-in registry and the editor, so it is
  // destroyed after them.
  engine::DirectMessenger messenger;
  SpellCheckHandler spelling(messenger);
  nativePlainSpellChecker().setMessenger(&messenger);

  QFile bundle(QStringLiteral(QUORVEL_DEMO_ASSETS_DIR "/js/yjs_bridge.js"));
  // The bundle's path is fixed when the demo is built. Without the script there is no bridge to
  // open the document with, so the demo stops with exit code 1.
  if (!bundle.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "the collaboration bundle is missing: build the yjs_bundle target\n");
    return 1;
  }
  const auto bridge = YjsBridge::fromSource(QString::fromUtf8(bundle.readAll()));
  QList<Json> blocks;
  for (const Json& block : Json::parse(kDocument)) blocks << block;
  // The adapter takes over the local host. It is declared before the editor, which keeps a pointer
  // to it, and so outlives the editor.
  DemoHost host(std::make_unique<PlainLocalHost>(
      PlainLocalDocument::open(bridge, QStringLiteral("demo"), blocks), [] {}));
  if (parser.isSet(collaborator)) {
    RemoteCursor ada;
    ada.clientId = 7;
    ada.name = QStringLiteral("Ada Lovelace");
    ada.color = QStringLiteral("#C2410C");
    // Anchor and head differ, so decorationsFor gives both a highlight from 60 to 75 and a caret
    // at 75. Equal values would give the caret alone.
    ada.anchor = 60;
    ada.head = 75;
    host.remote << ada;
  }
  // Also declared before the editor, which is given its address.
  PlainEditorController controller;
  PlainEditorOptions options;
  options.readOnly = parser.isSet(readOnly);
  const bool darkFigure = parser.isSet(dark);
  options.loadImage = [darkFigure](Json attrs) -> QCoro::Task<std::optional<QByteArray>> {
    // The default "" covers images without a fileId. In the sample document the image with only a
    // path therefore gets no bytes, which shows how the editor treats a picture it cannot load.
    if (attrs.value("fileId", "") != "fig1") co_return std::nullopt;
    co_return figure(darkFigure);
  };
  options.onEdited = [] {};
  // The clipboard plug-in on the demo's messenger, read as the app reads it,
  // so pasting HTML here does what it does in the app.
  engine::PluginRegistry plugins(messenger, nullptr);
  RegisterAllPlugins(plugins);
  // With a reader set, paste tries the clipboard's HTML first and falls back to plain text when
  // that yields no nodes. The messenger is captured by reference, so it must outlive the editor.
  options.readClipboardHtml = [&messenger] { return readClipboardHtmlThrough(&messenger); };
  // The options are moved away here, so they have to be complete by this line.
  PlainEditor editor(&host, &controller, std::move(options));
  editor.resize(parser.value(width).toInt(), parser.value(height).toInt());
  editor.setWindowTitle(QStringLiteral("Plain editor"));
  editor.show();
  // A widget has keyboard focus only while its window is active, so the window is shown and
  // activated before setFocus.
  QApplication::setActiveWindow(&editor);
  editor.setFocus();
  if (parser.isSet(find)) controller.find(parser.value(find));
  // The ghost needs the caret at a place of its own, so --ghost wins over --select when both are
  // given.
  if (parser.isSet(ghost)) {
    controller.goToBlock(int(blocks.size()));
    // The end of the closing paragraph takes up the last position, so size() - 1 is the end of its
    // text, the kind of place where setGhost accepts a suggestion.
    editor.setSelection(PlainSelection::caret(editor.layout().size() - 1));
    controller.setGhost(parser.value(ghost));
  } else if (parser.isSet(select)) {
    // "10:25" gives anchor 10 and head 25, and "25:10" the same range backwards. A missing or
    // unreadable number counts as 0, so "10" alone selects from 10 back to 0.
    const QStringList parts = parser.value(select).split(QChar(':'));
    if (parts.value(0) == QLatin1String("node")) {
      // "node:N": the Nth atom (rule or image) of the document.
      const auto& atoms = editor.layout().atoms();
      // N counts from 0, and a number too large picks the last atom. The clamp needs at least one
      // atom, which the rule and the images in the sample document provide.
      const qint64 index = std::clamp<qint64>(parts.value(1).toLongLong(), 0, atoms.size() - 1);
      // An atom takes up one position, so its selection runs from pos to pos + 1.
      editor.setSelection(PlainSelection{QStringLiteral("node"), atoms[index].pos, atoms[index].pos + 1});
    } else
      editor.setSelection(PlainSelection::text(parts.value(0).toLongLong(), parts.value(1).toLongLong()));
  } else {
    // Position 30 lies inside the first heading, whose text is 40 characters long.
    editor.setSelection(PlainSelection::caret(30));
  }
  if (parser.isSet(scroll)) {
    // A scroll bar cuts values down to its current range, so a position set before the content is
    // laid out could be lost. The short delay lets the event loop run first.
    QTimer::singleShot(50, &editor, [&editor, y = parser.value(scroll).toInt()] {
      editor.verticalScrollBar()->setValue(y);
    });
  }
  if (parser.isSet(grab)) {
    const QString out = parser.value(grab);
    // A fixed wait rather than a signal that the checks are done. It is longer than the 50 ms of
    // --scroll, so the picture shows the scrolled view. The program quits even if saving fails,
    // and the failure shows only on stderr.
    QTimer::singleShot(900, &app, [&editor, out] {
      if (!editor.grab().save(out)) std::fprintf(stderr, "could not save %s\n", qPrintable(out));
      QApplication::quit();
    });
  }
  return app.exec();
}
