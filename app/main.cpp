// SPDX-License-Identifier: MIT
#include "run_mode.h"

int main(int argc, char** argv)
{
    return tw::runTickWise(argc, argv);
}
