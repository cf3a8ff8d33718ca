// The simulator's one way out on an error: the message on standard error,
// exit status 1.
#pragma once

#include <string>

[[noreturn]] void fail(const std::string& message);
