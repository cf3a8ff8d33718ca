# The fit of mlfs --profile pupils.profile beside lme4's of the same model.
# Run in this folder after mlfs: Rscript compare_lme4.R
# Exits 1 when the two differ by more than the tolerance of mlfs's loop.
pupils <- read.table("pupilsL1R.dat", col.names = c("school", "score", "ses", "girl"),
                     na.strings = ".")
schools <- read.table("pupilsL2.dat", col.names = c("school", "size"))
d <- merge(pupils, schools, by = "school")
m <- lme4::lmer(score ~ girl + size * ses + (1 + ses | school), data = d, REML = FALSE)
alp <- scan("pupils.alp", quiet = TRUE)
v2 <- matrix(scan("pupils.v2", quiet = TRUE), 2, byrow = TRUE)
sg <- scan("pupils.sgRR", quiet = TRUE)
out <- readLines("pupils.out")
logl <- as.numeric(sub("^newlogl: ([-0-9.]+),.*", "\\1", grep("^newlogl:", out, value = TRUE)))
f <- lme4::fixef(m)
V <- as.matrix(lme4::VarCorr(m)$school)
both <- rbind(
  "girl" = c(alp[1], f["girl"]),
  "intercept ~ 1" = c(alp[2], f["(Intercept)"]),
  "intercept ~ size" = c(alp[3], f["size"]),
  "ses slope ~ 1" = c(alp[4], f["ses"]),
  "ses slope ~ size" = c(alp[5], f["size:ses"]),
  "v2 intercept" = c(v2[1, 1], V[1, 1]),
  "v2 intercept, slope" = c(v2[1, 2], V[1, 2]),
  "v2 slope" = c(v2[2, 2], V[2, 2]),
  "sgRR" = c(sg, sigma(m)^2),
  "log-likelihood" = c(logl, as.numeric(logLik(m))))
colnames(both) <- c("mlfs", "lme4")
print(round(both, 6))
gap <- abs(logl - as.numeric(logLik(m)))
cat(sprintf("\nlog-likelihoods differ by %.2g\n", gap))
quit(status = if (gap < 1e-4) 0 else 1)
