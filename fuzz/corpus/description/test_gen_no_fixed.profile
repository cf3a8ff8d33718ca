# No level-2 outcome, one kind of record, no fixed covariates: the
# ordinary random-coefficient model.
name = test_gen_no_fixed
nW2 = 1
nZR = 1
nDR = 0
nZC = 0
nDC = 0
nY2 = 0
nYC = 0
xbetaR_layout = full
