/*
 * Drives the platform through real Qt events on a shown window and compares what comes out with
 * recorded lists. The fixture owns the window, the share service and the lists; make() builds a
 * platform over them with a host that records opened addresses, and drop() plays a drag that ends
 * on the window. Each test keeps its platform in a local variable, so it is destroyed before the
 * fixture's members it refers to.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWidget>

#include "services/share_service.h"
#include "test_support.h"
#include "ui/platform/linux_mobile_platform.h"

namespace quorvel {
namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only, not the
// calling test. The file is closed when the function returns, so its bytes are written before the
// test goes on.
void writeSharedFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The platform takes ownership of its host, so the addresses go to a list the fixture owns, where
// the test can still read them. The other facilities give fixed answers.
class RecordingHostFacilities final : public MobileHostFacilities {
 public:
  explicit RecordingHostFacilities(QList<QUrl>& opened) : _opened(opened) {}
  bool openBrowser(const QUrl& address) override {
    _opened.append(address);
    return true;
  }
  void copyText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QByteArray, QStringList, QString) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<QString>> pickImage() override { co_return std::nullopt; }
  QCoro::Task<QString> applicationVersion() override { co_return QStringLiteral("0.1.0"); }

 private:
  QList<QUrl>& _opened;
};

class LinuxMobilePlatformTest : public ::testing::Test {
 protected:
  LinuxMobilePlatformTest() {
    window.resize(390, 844);
    window.show();
    QObject::connect(&share, &ShareService::shared,
                     [this](const PendingCapture& capture) { shared.append(capture); });
  }

  std::unique_ptr<LinuxMobilePlatform> make(QStringList arguments = {}) {
    // The signal is connected after construction, so states holds later changes only and never the
    // state the platform began with.
    auto platform = std::make_unique<LinuxMobilePlatform>(std::make_unique<RecordingHostFacilities>(opened),
                                                          &window, share, std::move(arguments));
    QObject::connect(platform.get(), &MobilePlatform::lifecycleChanged,
                     [this](MobileLifecycle state) { states.append(state); });
    return platform;
  }

  // Drops `data` (taken) on the window; answers whether the drop was taken.
  bool drop(QMimeData* data) {
    const QPoint at(20, 20);
    // sendEvent returns after the platform's filter has run, so both events are finished with the
    // data before it is deleted below.
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Sent even when the enter was refused, which a real drag would not do, so the drop's own
    // check is exercised too.
    QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dropped);
    delete data;
    return enter.isAccepted() && dropped.isAccepted();
  }

  QWidget window;
  ShareService share;
  // What the share service gave out, in order; captures still waiting in the platform do not
  // appear.
  QList<PendingCapture> shared;
  QList<QUrl> opened;
  QList<MobileLifecycle> states;
};

TEST_F(LinuxMobilePlatformTest, TheLifecycleFollowsTheApplicationAndTheWindow) {
  auto platform = make();
  EXPECT_EQ(platform->lifecycle(), MobileLifecycle::resumed);

  window.showMinimized();
  // No event loop runs in between, so both states must have been signalled by the time
  // showMinimized returns.
  EXPECT_EQ(states, (QList<MobileLifecycle>{MobileLifecycle::hidden, MobileLifecycle::paused}));
  // Another program taking the focus does not wake a minimised window.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_EQ(platform->lifecycle(), MobileLifecycle::paused);
  window.showNormal();
  EXPECT_EQ(states.last(), MobileLifecycle::resumed);
  // Hidden, paused and resumed make three: the inactive signal sent while minimised added nothing.
  EXPECT_EQ(states.size(), 3);

  states.clear();
  // With the window restored, inactive now counts. Five signals give four states, since moveTo
  // drops the repeated one.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);  // the same state once
  emit qApp->applicationStateChanged(Qt::ApplicationHidden);
  emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(states, (QList<MobileLifecycle>{MobileLifecycle::inactive, MobileLifecycle::hidden,
                                            MobileLifecycle::paused, MobileLifecycle::resumed}));

  // Leaving minimises the window, which pauses the application.
  platform->leave();
  EXPECT_TRUE(window.isMinimized());
  EXPECT_EQ(platform->lifecycle(), MobileLifecycle::paused);
}

TEST_F(LinuxMobilePlatformTest, TheStartsShareArgumentArrivesOnceSharingStarts) {
  QTemporaryDir folder;
  const QString pdf = folder.filePath(QStringLiteral("paper.pdf"));
  writeSharedFile(pdf, QByteArray("%PDF-1.4 body"));

  // Each case pairs the arguments with the capture expected. The file case expects the path
  // unchanged, because making an absolute path absolute leaves it as it is.
  const QList<std::pair<QStringList, std::optional<PendingCapture>>> cases{
      {{QStringLiteral("--share"), pdf}, PendingCapture{QString(), pdf}},
      {{QStringLiteral("--share"), QStringLiteral("10.1000/xyz")},
       PendingCapture{QStringLiteral("10.1000/xyz"), {}}},
      // A path that does not exist is text, for the capture form to judge.
      {{QStringLiteral("--share"), folder.filePath(QStringLiteral("gone.pdf"))},
       PendingCapture{folder.filePath(QStringLiteral("gone.pdf")), {}}},
      {{QStringLiteral("--share")}, std::nullopt},
      {{QStringLiteral("--share"), QStringLiteral("  ")}, std::nullopt},
      {{QStringLiteral("--background")}, std::nullopt},
  };
  // The arguments are added to the failure message, since all the cases share one expectation.
  for (const auto& [arguments, capture] : cases)
    EXPECT_EQ(LinuxMobilePlatform::startShare(arguments), capture) << arguments.join(' ').toStdString();

  auto platform = make({QStringLiteral("--share"), pdf});
  // Gives a delivery posted to the event loop the chance to show itself before the list is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(shared.isEmpty());  // nobody listens yet
  // Called twice on purpose: the second call must not deliver the start's file again, so one
  // capture is expected below.
  platform->startSharing();
  platform->startSharing();
  EXPECT_EQ(shared, (QList<PendingCapture>{PendingCapture{QString(), pdf}}));
}

TEST_F(LinuxMobilePlatformTest, FilesAndTextDroppedOnTheWindowAreShared) {
  QTemporaryDir folder;
  const QString first = folder.filePath(QStringLiteral("a.pdf"));
  const QString second = folder.filePath(QStringLiteral("b.pdf"));
  writeSharedFile(first, QByteArray("%PDF-1.4"));
  writeSharedFile(second, QByteArray("%PDF-1.4"));
  auto platform = make();

  // Before sharing starts a drop waits for it.
  auto* text = new QMimeData;
  text->setText(QStringLiteral("arXiv:2101.00001"));
  // The drop is taken although nothing arrives yet: acceptance depends on usable content, not on
  // whether sharing has started.
  EXPECT_TRUE(drop(text));
  EXPECT_TRUE(shared.isEmpty());
  platform->startSharing();
  EXPECT_EQ(shared, (QList<PendingCapture>{PendingCapture{QStringLiteral("arXiv:2101.00001"), {}}}));

  shared.clear();
  auto* files = new QMimeData;
  // Three addresses give two captures: the missing file is left out without spoiling the drop for
  // the others.
  files->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second),
                  QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.pdf")))});
  EXPECT_TRUE(drop(files));
  EXPECT_EQ(shared,
            (QList<PendingCapture>{PendingCapture{QString(), first}, PendingCapture{QString(), second}}));

  // Nothing usable: the drop is refused and nothing is shared.
  shared.clear();
  auto* empty = new QMimeData;
  empty->setData(QStringLiteral("application/octet-stream"), QByteArray("x"));
  EXPECT_FALSE(drop(empty));
  auto* folderOnly = new QMimeData;
  // The folder exists but is not a file, so its address gives no capture and the drop is refused.
  folderOnly->setUrls({QUrl::fromLocalFile(folder.path())});
  EXPECT_FALSE(drop(folderOnly));
  EXPECT_TRUE(shared.isEmpty());

  // A closed share service delivers nothing further.
  share.dispose();
  auto* late = new QMimeData;
  late->setText(QStringLiteral("late"));
  // The answer is not checked, because the platform still takes the drop and passes it on; it is
  // the closed service that must stay silent.
  drop(late);
  EXPECT_TRUE(shared.isEmpty());
}

TEST_F(LinuxMobilePlatformTest, OnlyWebAddressesReachTheHostsBrowserAndTheDeviceFacilitiesAreAbsent) {
  auto platform = make();
  // True here is the recording host's own answer, handed back by openWeb.
  EXPECT_TRUE(platform->openWeb(QUrl(QStringLiteral("https://quorvel.example/signup"))));
  EXPECT_FALSE(platform->openWeb(QUrl(QStringLiteral("file:///home/ada/.bashrc"))));
  EXPECT_FALSE(platform->openWeb(QUrl(QStringLiteral("vscode://open"))));
  // A false answer alone could also come from the host; the list shows that the two refused
  // addresses never got that far.
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://quorvel.example/signup"))});
  EXPECT_FALSE(test::await(platform->biometricsSupported()));
  EXPECT_FALSE(test::await(platform->authenticate(QStringLiteral("Unlock Quorvel"))));
  EXPECT_EQ(platform->safeInsets(), QMarginsF());
  EXPECT_EQ(test::await(platform->applicationVersion()), QStringLiteral("0.1.0"));
  platform->selectionHaptic();  // nothing to feel, nothing to fail
}

}  // namespace
}  // namespace quorvel
