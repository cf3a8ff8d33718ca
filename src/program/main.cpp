#include "program/estimator.h"

int main() { return run_estimator(); }
