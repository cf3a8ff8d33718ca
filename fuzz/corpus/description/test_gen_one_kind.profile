# No level-2 outcome and one kind of record: a random-coefficient model
# with a level-2 covariate in the coefficients' means.
name = test_gen_one_kind
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 0
nY2 = 0
nYC = 0
xbetaR_layout = full
