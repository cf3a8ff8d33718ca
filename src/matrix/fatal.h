// The one way a run ends on a fatal condition: the caller has printed its
// message to standard output; this ends the program with exit status 1.
#pragma once

[[noreturn]] void fatal_exit();
