/*
 * Starts the replacement program, handing RunReplacement every argument, argv[0] included.
 */
#include <string>
#include <vector>

#include "upgrader4/Replacement.h"

int main(int argc, char** argv) {
  return kestrum::replacement::RunReplacement(std::vector<std::string>(argv, argv + argc));
}
