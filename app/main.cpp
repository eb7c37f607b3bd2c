// SPDX-License-Identifier: MIT
#include "run_mode.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Output whose reader has gone (tickwise -c | head -n 1) is passed over
    // where it is written; the rest of the events are still alerted.
    std::signal(SIGPIPE, SIG_IGN);
    return tw::runTickWise(argc, argv);
}
