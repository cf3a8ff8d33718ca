# A test profile without level-2 covariates: X2 is the constant alone.
name = test_now2
nW2 = 0
nZR = 1
nDR = 2
nZC = 2
nDC = 1
xbetaR_layout = full
