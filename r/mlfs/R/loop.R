# The loop of a fit: "newton" (SQUAREM cycles as a warm start, then bounded
# Newton steps on the scale of the covariances' Cholesky factors), "squarem"
# (SQUAREM cycles) or "none" (scoring passes); MLFS_ACCEL of the programs,
# accelerate 2, 1 or 0 of the library.
loops <- c(newton = 2L, squarem = 1L, none = 0L)

# The loop asked for: `loop`, or the deprecated logical `accelerate` (TRUE
# the SQUAREM cycles, FALSE the scoring passes) when that is given instead.
# `loop_given` says whether the caller gave `loop`.
check_loop <- function(loop, accelerate, loop_given) {
  if (!is.null(accelerate)) {
    if (!is.logical(accelerate) || length(accelerate) != 1L || is.na(accelerate))
      stop("accelerate must be TRUE or FALSE; it is deprecated: give loop = \"squarem\" ",
           "(accelerate = TRUE) or loop = \"none\" (accelerate = FALSE) instead", call. = FALSE)
    if (loop_given)
      stop("give loop or accelerate, not both; accelerate is deprecated: accelerate = TRUE ",
           "is loop = \"squarem\", accelerate = FALSE is loop = \"none\"", call. = FALSE)
    return(if (accelerate) "squarem" else "none")
  }
  if (!loop_given) return("newton")
  if (!is.character(loop) || length(loop) != 1L || is.na(loop) || !loop %in% names(loops))
    stop("loop must be \"newton\" (SQUAREM cycles, then Newton steps: the default), ",
         "\"squarem\" (SQUAREM cycles) or \"none\" (scoring passes)", call. = FALSE)
  loop
}

# The loop of a fit object. Fits made before `loop` existed kept only
# `accelerated`: TRUE or the SQUAREM counts for the SQUAREM cycles, FALSE or
# NULL for the scoring passes.
loop_of <- function(x) {
  if (!is.null(x$loop)) x$loop
  else if (is.null(x$accelerated) || isFALSE(x$accelerated)) "none" else "squarem"
}

plural <- function(n, one, many = paste0(one, "s")) paste(n, if (n == 1L) one else many)

# What print() and summary() say of the loop of a fit, as lines: its name,
# what it ran and, when the Newton finish ended with a singular v2, its rank.
# `cycles` (a profile run: c(cycles, fallbacks) of the SQUAREM cycles) and
# `variable` (MLFS_ACCEL) are shown when given.
loop_lines <- function(x, d2, cycles = NULL, variable = FALSE) {
  loop <- loop_of(x)
  env <- if (variable) paste0(" (MLFS_ACCEL=", loop, ")") else ""
  counted <- if (!is.null(cycles))
    sprintf("%d cycles, %d fallbacks", cycles[["cycles"]], cycles[["fallbacks"]])
  line <- switch(loop,
    none = paste0("Loop: none, scoring passes", env),
    squarem = paste0("Loop: squarem, accelerated loop", env,
                     if (!is.null(counted)) paste0(": ", counted)),
    newton = {
      n <- if (is.null(x$newton_iterations)) 0L else x$newton_iterations
      paste0("Loop: newton, Newton finish", env, ": ",
             plural(x$passes - n, "pass", "passes"),
             if (!is.null(counted)) paste0(" (", counted, ")"),
             if (n == 0L) ", no Newton iteration needed"
             else paste0(" and ", plural(n, "Newton iteration")),
             if (!is.null(x$projected_gradient) && !is.na(x$projected_gradient))
               sprintf("; projected gradient %.3g", x$projected_gradient))
    })
  rank <- x$v2_rank
  c(strwrap(line, width = 80L, exdent = 6L), if (!is.null(rank) && !is.na(rank) && rank < d2)
    sprintf("v2 has rank %d of %d at the maximum: it is singular there (a boundary fit)", rank, d2))
}
