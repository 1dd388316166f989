/*
 * Hands over to run(), whose result becomes the exit status.
 */
#include "app/startup.hpp"

int main()
{
    return tavrelle::run();
}
