# Two outcomes per kind-R record, one per kind-C record, two level-2
# outcomes; the slope of z1 of each kind-R outcome, the kind-C intercept
# and the second level-2 outcome have a mean of 0 (no element of alpha).
name = test_gen_zero_mean
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 1
nY2 = 2
nYR = 2
xbetaR = 1 w1 | 0 | 1 | 0
xbetaC = 0
xbetaY = 1 w1 | 0
