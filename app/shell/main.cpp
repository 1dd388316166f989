#include "app/startup/startup.hpp"

int main()
{
    return tavrelle::run();
}
