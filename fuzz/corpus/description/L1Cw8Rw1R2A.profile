# The profile L1Cw8Rw1R2A (program mlfs_w): seven level-2 covariates; kind R
# with one z- and five d-covariates, kind C with three z- and eight
# d-covariates. The kind-R intercept's mean takes the constant and w1..w4,
# the kind-R slope's mean a single constant.
name = L1Cw8Rw1R2A
nW2 = 7
nZR = 1
nDR = 5
nZC = 3
nDC = 8
xbetaR_layout = first_five_and_constant
file_L2 = L2wA.dat
file_L1R = L1Rw1.dat
file_L1C = L1Cw8.dat
