/*
 * Passes the arguments after the program name to Run and returns its exit code.
 */
#include <iostream>

#include "ctl.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return v860::ctl::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
