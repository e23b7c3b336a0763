#pragma once

// Runs the benchmarks named on the command line, with the growth lines after the console report.
// Returns non-zero when a benchmark's own check failed, so that `make bench` stops on it.
int runBenchmarks(int& argc, char** argv);
