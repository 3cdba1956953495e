// An answer streaming into the Ask answer view, offscreen at 720 pixels in a
// scroll area: 5,000 words with 200 citation markers arrive as one delta per
// token at 50 tokens a second on the fake clock; halfway the stream connects
// again and resends the whole text; then the "answer" event settles it with
// 200 citations. Each turn of the event loop (the event handled, the view
// rebuilt and the visible part painted) is timed; the longest turn, the 99th
// percentile, the turn of the reconnection and the turn that settles are
// reported. The floor, in the same run: the Markdown view set to the final
// text, laid out at the same width and its first screen painted.
//
// Times are wall-clock; the goal is no turn over 16 ms.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the longest turn 6.8 / 6.6 ms,
// none over 16: met (the icons load from the build's assets folder).

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/sse_event.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/ask/answer_view.h"
#include "features/ask/ask_controller.h"
#include "fixture_service.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/session_host.h"
#include "widgets/markdown_view.h"

namespace quorvel {

// Hands the stream's events to the controller as its stream would.
struct AskControllerProbe {
  static void deliver(AskController& controller, const SseEvent& event) { controller.onStreamEvent(event); }
};

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "answer_stream_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* made = new QApplication(argc, argv);
    // The shipped fonts and icons (the loader's circle among them), so the
    // view is drawn as the program draws it.
    setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
    registerQuorvelFonts();
    return made;
  }();
  return *app;
}

class BenchHost : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

// The tokens of the answer: words with their blanks, a marker every 25
// words, a blank line every 100.
QStringList answerTokens() {
  QStringList tokens;
  const QStringList words{QStringLiteral("multigrid"), QStringLiteral("smooths"), QStringLiteral("the"),
                          QStringLiteral("error"),     QStringLiteral("on"),      QStringLiteral("each"),
                          QStringLiteral("grid"),      QStringLiteral("and"),     QStringLiteral("corrects"),
                          QStringLiteral("it")};
  int marker = 0;
  for (int i = 1; i <= 5000; ++i) {
    tokens << words[i % words.size()] + QLatin1Char(' ');
    if (i % 25 == 0) tokens << QStringLiteral("[") + QString::number(++marker) + QStringLiteral("] ");
    if (i % 100 == 0) tokens << QStringLiteral("\n\n");
  }
  return tokens;
}

SseEvent delta(const QString& text) {
  return SseEvent{
      QStringLiteral("delta"),
      QString::fromStdString(nlohmann::json{{"text", text.toStdString()}, {"retrieved", 240}}.dump())};
}

// Runs the loop until the condition holds (the thread loading over loopback).
bool spin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

struct Turns {
  QList<double> ms;
  double reconnect = 0;
  double settle = 0;
  int rebuilt = 0;
};

// One turn: the event handled, the loop run once (the view rebuilds on its
// next turn) and the visible part painted.
double turn(AskController& ask, const SseEvent& event, QScrollArea& scroll) {
  QElapsedTimer timer;
  timer.start();
  AskControllerProbe::deliver(ask, event);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  scroll.viewport()->repaint();
  return double(timer.nsecsElapsed()) / 1e6;
}

class NoSession final : public SessionHost {
 public:
  [[nodiscard]] bool isOnline() const override { return true; }
  [[nodiscard]] std::optional<QString> signedInUserId() const override { return QStringLiteral("u1"); }
};

Turns stream(int width) {
  test::FixtureService service;
  ApiClient client(QString::fromStdString(service.origin() + "/api/v1"));
  QuorvelApi api(client);
  service.on("GET", "/api/v1/ask/conversations/t",
             test::FixtureReply::json(200, R"({"id": "t", "questions": [{"id": "q1", "text": "How?",
               "answer": {"id": "an1", "status": "writing"}}]})"));
  service.on("GET", "/api/v1/ask/answers/an1/events",
             test::FixtureReply::events({}, test::FixtureReply::End::hold));
  NoSession online;
  ProjectSession session(api, online, std::nullopt, QStringLiteral("p1"));
  BenchHost host;
  AskController ask(api, online, host, session);
  ask.open(QStringLiteral("t"));
  spin([&] { return ask.state().conversation && ask.state().streamingAnswerId; });

  QScrollArea scroll;
  scroll.setWidgetResizable(true);
  scroll.resize(width, 800);
  auto* view = new AnswerView(ask, ask.state().conversation->questions().last(), true, {},
                              AnswerPolicy{true, true, true, {}});
  scroll.setWidget(view);
  scroll.show();
  QCoreApplication::processEvents();

  const QStringList tokens = answerTokens();
  Turns turns;
  QString sent;
  for (int i = 0; i < tokens.size(); ++i) {
    if (i == tokens.size() / 2) {
      // Connected again: the next delta carries the whole text so far.
      turns.ms << turn(ask, SseEvent{QStringLiteral("connected"), QStringLiteral("{}")}, scroll);
      turns.reconnect = turn(ask, delta(sent), scroll);
      turns.ms << turns.reconnect;
    }
    sent += tokens[i];
    turns.ms << turn(ask, delta(tokens[i]), scroll);
    // Follow the end of the text, as a reader watching it would.
    scroll.verticalScrollBar()->setValue(scroll.verticalScrollBar()->maximum());
  }
  nlohmann::json citations = nlohmann::json::array();
  for (int marker = 1; marker <= 200; ++marker) {
    citations.push_back({{"marker", marker},
                         {"paper_id", 2000 + marker % 24},
                         {"paper_title", "A multigrid tutorial"},
                         {"first_author", "Briggs"},
                         {"year", 2000},
                         {"page", marker % 40 + 1},
                         {"score", 0.8}});
  }
  const nlohmann::json answer{{"id", "an1"},
                              {"status", "complete"},
                              {"text", sent.toStdString()},
                              {"citations", citations},
                              {"retrieved_count", 240}};
  turns.settle = turn(
      ask,
      SseEvent{QStringLiteral("answer"), QString::fromStdString(nlohmann::json{{"answer", answer}}.dump())},
      scroll);
  turns.ms << turns.settle;
  turns.rebuilt = view->paragraphRebuilds();
  ask.dispose();
  service.release();
  return turns;
}

void BM_AnswerStream(benchmark::State& state) {
  application();
  applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
  Turns turns;
  for (auto _ : state) turns = stream(720);
  QList<double> sorted = turns.ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["turns"] = double(sorted.size());
  state.counters["max_turn_ms"] = sorted.last();
  state.counters["p99_turn_ms"] = sorted[qsizetype(sorted.size() * 0.99)];
  state.counters["median_turn_ms"] = sorted[sorted.size() / 2];
  state.counters["over_16ms"] =
      double(std::count_if(sorted.begin(), sorted.end(), [](double ms) { return ms > 16; }));
  state.counters["reconnect_ms"] = turns.reconnect;
  state.counters["settle_ms"] = turns.settle;
  state.counters["paragraphs_rebuilt"] = turns.rebuilt;
}
BENCHMARK(BM_AnswerStream)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the final text in the Markdown view, laid out and painted once.
void BM_MarkdownFloor(benchmark::State& state) {
  application();
  QString text = answerTokens().join(QString());
  QImage screen(720, 800, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    auto view = std::make_unique<QuorvelMarkdown>(QString(), QList<NoteLink>{});
    view->setMarkdown(text, {});
    const int height = view->heightForWidth(720);
    view->resize(720, height);
    QPainter painter(&screen);
    view->render(&painter, QPoint(), QRegion(0, 0, 720, 800));
  }
}
BENCHMARK(BM_MarkdownFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvel
