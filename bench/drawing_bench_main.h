#pragma once

// The body of main() for a benchmark program that draws: an offscreen
// application with the shipped fonts and icons (the program defines
// QUORVEL_ASSETS_DIR), then every benchmark it registers.

#include <QApplication>

#include <benchmark/benchmark.h>

#include "design/assets.h"

namespace quorvel {

inline int runDrawingBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
  registerQuorvelFonts();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace quorvel
