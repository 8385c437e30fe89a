/*
 * Passes the arguments, minus the program's name, to run with the standard streams.
 */
#include "quorvant_cli/cli.hpp"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return quorvant_cli::run(args, std::cin, std::cout, std::cerr);
}
