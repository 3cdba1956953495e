#pragma once

// Marks on the way from exec to the first frame, read by the cold-start
// benchmark (bench/cold_start.sh) to say where the time goes. With
// QUORVEL_STARTUP_TRACE set in the environment, each mark writes one line,
// "quorvel-startup <phase> <wall-clock microseconds>", to standard error;
// without it a mark costs a flag read.

namespace quorvel::engine {

void markStartup(const char* phase);

}  // namespace quorvel::engine
