/*
 * Hands the command-line arguments to runtimeMain and returns its result as the exit status.
 */
#include "host/runtime_main.h"

int main(int argc, char** argv) { return host::runtimeMain(argc, argv); }
