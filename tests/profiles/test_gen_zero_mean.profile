# Two outcomes per kind-R record, one per kind-C record, one level-2
# outcome; the slope of z1 of each kind-R outcome and the kind-C intercept
# have a mean of 0 (no element of alpha).
name = test_gen_zero_mean
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 1
nYR = 2
xbetaR = 1 w1 | 0 | 1 | 0
xbetaC = 0
