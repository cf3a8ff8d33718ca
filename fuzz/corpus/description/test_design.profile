# A test profile with level-2 designs of its own: each kind-R coefficient on
# its own level-2 covariates (the slope of z2 without a constant), the kind-C
# slope on the constant alone, and the level-2 outcome on 1 and w2 only.
name = test_design
nW2 = 3
nZR = 2
nDR = 2
nZC = 1
nDC = 1
xbetaR = 1 w1 w3 | 1 | w2
xbetaC = 1 w1 w2 w3 | 1
xbetaY = 1 w2
