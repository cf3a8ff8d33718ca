# Pupils in schools: a score per pupil with an intercept and a slope of
# socio-economic status (ses) that vary over the schools, a fixed effect of
# gender, and the school's size in the means of the intercept and the slope.
# No school-level outcome (nY2 = 0) and one kind of record (nYC = 0).
name = pupils
nW2 = 1
nZR = 1
nDR = 1
nZC = 0
nDC = 0
nY2 = 0
nYC = 0
xbetaR_layout = full
