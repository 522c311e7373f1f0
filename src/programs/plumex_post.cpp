/*
 * Entry point of plumex-post, which runs runPost on the standard streams and returns its status.
 */
#include <iostream>

#include "post/post_command.hpp"

int main(int argc, char** argv) { return plumex::post::runPost(argc, argv, std::cout, std::cerr); }
