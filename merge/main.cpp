#include "merge/mergecommand.h"

namespace {

// The run's output files, in static storage: their stream buffer is large.
kalmido::OutputFiles g_outputs;

}  // namespace

int main(int argc, char** argv) { return RunMerge(argc, argv, g_outputs); }
