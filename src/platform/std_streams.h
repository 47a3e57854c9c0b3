#pragma once
// Descriptors 0, 1 and 2. One that is closed when the run starts would go to the first file the
// run opens, and the FailureReport or a console line would then be written into that file.

// Opens each closed one of the three on /dev/null: 0 for reading, 1 and 2 for writing. Called
// before anything else.
void OpenClosedStandardStreams();
