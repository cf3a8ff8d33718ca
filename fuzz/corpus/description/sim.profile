# The profile sim (program mlfs_sim): one level-2 covariate, one z- and one
# d-covariate per record of either kind; the data files take their default
# names simL2.dat, simL1R.dat and simL1C.dat.
name = sim
nW2 = 1
nZR = 1
nDR = 1
nZC = 1
nDC = 1
xbetaR_layout = full
