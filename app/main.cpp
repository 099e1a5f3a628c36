/*
 * Passes the arguments to programEntry, whose result becomes the exit status.
 */
#include "app/program.h"

int main(int argc, char** argv) { return quorrin::programEntry(argc, argv); }
