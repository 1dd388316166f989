/*
 * Passes the arguments after the program name to run; argc 0 gives an empty list.
 */
#include <string_view>
#include <vector>

#include "app/startup/startup.hpp"

int main(int argc, char** argv)
{
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return tavrelle::run(arguments);
}
