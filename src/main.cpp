/*
 * Hands the command line to qv::run and returns its exit code.
 */
#include "startup.h"

int main(int argc, char** argv) {
  return qv::run(argc, argv);
}
