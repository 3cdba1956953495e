#pragma once

// Test access to the stand-in application code (test_app.cpp), which the
// build puts at <testAppFolder()>/data/app.so.

#include <QLibrary>
#include <QString>

#include "engine/app_start.h"

namespace quorvel::test {

// The folder that holds data/app.so of the stand-in application. Defined in
// test_app_folder.cpp alone, so the build folder's absolute path reaches one
// object file and the tests' other objects stay the same in every checkout.
QString testAppFolder();

class TestApp {
 public:
  TestApp() : _library(testAppFolder() + QStringLiteral("/data/app.so")) { _library.load(); }

  [[nodiscard]] const engine::AppStart* lastStart() {
    return resolve<const engine::AppStart* (*)()>("quorvel_test_app_last_start")();
  }
  [[nodiscard]] int startCount() { return resolve<int (*)()>("quorvel_test_app_start_count")(); }
  void setExitCode(int code) { resolve<void (*)(int)>("quorvel_test_app_set_exit_code")(code); }

 private:
  template <class Function>
  Function resolve(const char* name) {
    return reinterpret_cast<Function>(_library.resolve(name));
  }
  QLibrary _library;
};

}  // namespace quorvel::test
