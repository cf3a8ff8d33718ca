# No level-2 outcome, two outcomes per kind-R record with correlated
# errors, one per kind-C record.
name = test_gen_two_outcomes
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 1
nY2 = 0
nYR = 2
xbetaR_layout = full
