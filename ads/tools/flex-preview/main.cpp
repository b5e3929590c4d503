/*
 * Passes the command-line arguments, minus the program name, to FlexPreview::run.
 */
#include "FlexPreview.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return FlexPreview::run(arguments, std::cout, std::cerr);
}
