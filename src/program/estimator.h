#pragma once

// The whole run in the current directory: start-up, scoring passes while the
// log-likelihood rises by more than 1e-6, close-down. Returns 0; every fatal
// condition ends the program with status 1 on the way.
int run_estimator();
