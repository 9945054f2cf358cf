/*
 * Passes the command line to RunMerge, whose result becomes the exit status.
 */
#include "merge/mergecommand.h"

int main(int argc, char** argv) { return RunMerge(argc, argv); }
