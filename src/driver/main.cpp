/*
 * Hands the whole run to run_estimator and returns its status.
 */
#include "driver/estimator.h"

int main() { return run_estimator(); }
