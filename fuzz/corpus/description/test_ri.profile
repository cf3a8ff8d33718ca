# A test profile with random intercepts only: no z-covariate of either kind.
name = test_ri
nW2 = 2
nZR = 0
nDR = 2
nZC = 0
nDC = 1
xbetaR_layout = full
