/*
 * Hands the process arguments to RunInfo and exits with its status.
 */
#include "tool/info.h"

int main(int argc, char** argv) { return RunInfo(argc, argv); }
