# Two level-2 outcomes, two outcomes per kind-R record, one per kind-C
# record; designs of their own for the coefficients and the outcomes.
name = test_gen_two_level2
nW2 = 2
nZR = 1
nDR = 1
nZC = 1
nDC = 1
nY2 = 2
nYR = 2
xbetaR = 1 w1 | 1 | 1 w2 | 1
xbetaY = 1 w1 w2 | 1 w1
