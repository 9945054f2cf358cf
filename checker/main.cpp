/*
 * Hands the command line to RunInfo and returns its result as the exit status.
 */
#include "checker/infocommand.h"

int main(int argc, char** argv) { return RunInfo(argc, argv); }
