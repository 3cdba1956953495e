/*
 * Keeps the script and the record together in one embedding object, to which the controllers hold
 * a reference. The engine and its messenger write to that same log, so the order of handler
 * removals and destructions can be compared across objects.
 */
#pragma once

// A test engine behind the Win32 embedding interface: it records what the
// host asks of it, and can be told to fail making the engine or the view,
// report a DPI, or take window messages.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/win32/win32_embedding.h"

namespace quorvel::test {

// A direct messenger that notes every handler removal in the log.
class RecordingMessenger final : public engine::BinaryMessenger {
 public:
  explicit RecordingMessenger(std::vector<std::string>& log) : _log(log) {}
  void send(const std::string& channel, engine::MessageBytes message, engine::BinaryReply reply) override {
    _inner.send(channel, std::move(message), std::move(reply));
  }
  HandlerId setMessageHandler(const std::string& channel, engine::BinaryMessageHandler handler) override {
    return _inner.setMessageHandler(channel, std::move(handler));
  }
  void removeMessageHandler(const std::string& channel, HandlerId id) override {
    // Written before the inner call and whether or not a handler was registered, so it records the
    // request and not its outcome.
    _log.push_back("removed " + channel);
    _inner.removeMessageHandler(channel, id);
  }
  [[nodiscard]] bool hasHandler(const std::string& channel) const { return _inner.hasHandler(channel); }

 private:
  std::vector<std::string>& _log;
  engine::DirectMessenger _inner;
};

class FakeEngine final : public engine::win32::Engine {
 public:
  FakeEngine(HWND view, std::vector<std::string>& log)
      : _log(log), _messenger(log), _registry(_messenger, view) {}
  // The destructor body runs before the members are destroyed, so this entry comes ahead of any
  // removal logged while the registry goes away.
  ~FakeEngine() override { _log.push_back("engine destroyed"); }

  // Returns the concrete type, so a test can call hasHandler without a cast.
  RecordingMessenger& messenger() override { return _messenger; }
  engine::PluginRegistry& pluginRegistry() override { return _registry; }
  void reloadSystemFonts() override { ++fontReloads; }

  int fontReloads = 0;

 private:
  std::vector<std::string>& _log;
  // Must stay declared before the registry: members are built in declaration order, and the
  // registry's constructor is given this messenger.
  RecordingMessenger _messenger;
  engine::PluginRegistry _registry;
};

class FakeEmbedding;

class FakeViewController final : public engine::win32::ViewController {
 public:
  FakeViewController(FakeEmbedding& owner, int width, int height);
  ~FakeViewController() override;

  FakeEngine* engine() override { return _engine.get(); }
  engine::win32::View* view() override;
  void forceRedraw() override;
  std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                  LPARAM lparam) override;

  int redraws = 0;

 private:
  // Complete only in the source file, so the constructor, the destructor and view() have to be
  // defined there as well.
  class ChildView;
  FakeEmbedding& _owner;
  std::unique_ptr<ChildView> _view;
  std::unique_ptr<FakeEngine> _engine;
};

class FakeEmbedding final : public engine::win32::Embedding {
 public:
  std::unique_ptr<engine::win32::ViewController> createViewController(
      int width, int height, const engine::win32::EngineProject& project) override;
  UINT dpiForMonitor(HMONITOR monitor) override {
    monitorsAsked.push_back(monitor);
    return dpi;
  }
  void resyncOutputStreams() override { ++resyncs; }

  // What the test sets.
  UINT dpi = 96;
  // Both flags are read while a controller is constructed; changing them later does not affect a
  // controller that exists.
  bool makeEngine = true;
  bool makeView = true;
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> windowProc;
  std::function<void(FakeViewController&)> onRedraw;

  // What the host did.
  std::vector<std::string> log;
  std::vector<HMONITOR> monitorsAsked;
  int controllersMade = 0;
  int resyncs = 0;
  int lastWidth = 0;
  int lastHeight = 0;
  engine::win32::EngineProject lastProject;
  // Not owned. It names the newest controller and becomes null when that one ends, even if an
  // older one is still alive.
  FakeViewController* current = nullptr;
};

}  // namespace quorvel::test
