/*
 * Hands the command line to Execute; main returns 0 once that returns.
 */
#include "commands/root.h"

int main(int argc, char** argv) { tavori::commands::Execute(argc, argv); }
