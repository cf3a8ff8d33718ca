// The fuzz build's stand-in for ending the process: fatal_exit() throws this
// instead, so that one process can try input after input.
#pragma once

struct FatalExit {
    int status;  // the exit status the program would have ended with
};
