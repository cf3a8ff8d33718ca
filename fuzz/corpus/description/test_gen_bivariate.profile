# Two outcomes per record of one kind, correlated errors, a random
# intercept for each outcome and no level-2 covariates.
name = test_gen_bivariate
nW2 = 0
nZR = 0
nDR = 1
nZC = 0
nDC = 0
nY2 = 0
nYR = 2
nYC = 0
xbetaR_layout = full
