# A test profile that differs from both shipped profiles in every count:
# two level-2 covariates, two z- and three d-covariates of kind R, two z- and
# two d-covariates of kind C; the data files have names of their own.
name = test_mixed
nW2 = 2
nZR = 2
nDR = 3
nZC = 2      # kind C
nDC = 2
xbetaR_layout = full
file_L2 = mixed_units.txt
file_L1R = mixed_R.txt
file_L1C = mixed_C.txt
