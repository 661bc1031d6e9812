// The program's entry: the executable's folder becomes the current folder,
// the console is chosen, and the converter starts on a thread of its own.
#pragma once

namespace host {

// Does not return while the program runs; the process ends from the
// housekeeping thread or after a critical error.
int runtimeMain(int argc, char** argv);

// The program thread: runs the converter, which never returns.
void converterThreadEntry();

}  // namespace host
