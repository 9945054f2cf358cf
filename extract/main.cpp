#include "console/exitstatus.h"
#include "extract/extractcommand.h"
#include "output/outputfile.h"

namespace {

// The run's output files, in static storage: their stream buffer is large.
kalmido::OutputFiles g_outputs;

}  // namespace

int main(int argc, char** argv) {
  const int status = RunTool(argc, argv, g_outputs);
  // The renames of the run last only once their folder is on the disk.
  return g_outputs.SyncOutputFolder() ? status
                                      : kalmido::WorseStatus(status, kalmido::kExitOutputFailed);
}
