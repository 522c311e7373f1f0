/*
 * Entry point that runs the PLUMEX2 program sequence and returns its status.
 */
#include "driver/main_sequence.hpp"

int main() { return plumex::runProgram(plumex::PLUMEX2); }
