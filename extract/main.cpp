#include "console/exitstatus.h"
#include "extract/extractcommand.h"
#include "output/outputfile.h"

int main(int argc, char** argv) {
  const int status = RunTool(argc, argv);
  // The renames of the run last only once their folder is on the disk.
  return kalmido::SyncOutputFolder() ? status
                                     : kalmido::WorseStatus(status, kalmido::kExitOutputFailed);
}
