// A file with no name in the temporary folder: the spool of a pipe, a
// capture's decoded image, a merged image on its way to a stream. Nothing
// is left behind by a crash or a signal, as the file never keeps a name.
#pragma once

namespace d88 {

// $TMPDIR, or /tmp where it names no folder.
const char* TemporaryFolder();

// A descriptor open for reading and writing on a new file of the
// temporary folder that has no name: O_TMPFILE where the system has it,
// else a name made by mkstemp and removed at once, the catchable signals
// held meanwhile. -1, with errno set, where none can be made.
int OpenUnnamedFile();

}  // namespace d88
